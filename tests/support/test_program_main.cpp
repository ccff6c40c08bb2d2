// The entry point of each test folder's program: `test_<area> <name> [Qt Test arguments]` runs the
// test class of tests/<area>/tst_<name>.cpp in a fresh temporary HOME, offscreen.
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define NIMBREL_TEST_LEAK_CHECK 1
#endif
#endif

namespace {

#ifdef NIMBREL_TEST_LEAK_CHECK
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
#endif

// The leak check stops every thread of the process to read its stack and registers. A thread of
// Qt's that was joined while the application ended can still be unwinding in the C library, and
// stopping it there has crashed the checker. So the check runs here, once the number of threads
// has stayed the same for a moment (at most a second), instead of at exit.
void checkLeaksOnceSettled()
{
#ifdef NIMBREL_TEST_LEAK_CHECK
    QElapsedTimer waited;
    waited.start();
    int count = threadCount();
    QElapsedTimer steady;
    steady.start();
    while (steady.elapsed() < 30 && waited.elapsed() < 1000) {
        QThread::msleep(2);
        const int now = threadCount();
        if (now != count) {
            count = now;
            steady.restart();
        }
    }
    __lsan_do_leak_check();
#endif
}

} // namespace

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
    int status = 0;
    {
        QApplication app(count, args.data());
        QApplication::setApplicationName(QStringLiteral("Nimbrel"));
        app.setAttribute(Qt::AA_Use96Dpi, true);
        status = run(count, args.data());
    }
    checkLeaksOnceSettled();
    return status;
}
