// The entry point of each test folder's program: `test_<area> <name> [Qt Test arguments]` runs the
// test class of tests/<area>/tst_<name>.cpp in a fresh temporary HOME, offscreen.
#include "support/test_main.h"

#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const nimbrel::test::TestRunner run = nimbrel::test::registeredTest(name);
    if (!run) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test arguments]\ntests: %s\n", argv[0],
                     qPrintable(nimbrel::test::registeredTestNames().join(QLatin1Char(' '))));
        return 2;
    }
    // The program's name, then what follows the test's name.
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    nimbrel::test::isolateEnvironment();
    QApplication app(count, args.data());
    QApplication::setApplicationName(QStringLiteral("Nimbrel"));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return run(count, args.data());
}
