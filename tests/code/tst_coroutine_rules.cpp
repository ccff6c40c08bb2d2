#include "support/source_tree.h"
#include "support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

// The code base's rule for coroutines: the operand of co_await is a named value (a task, future or
// pending result held in a local or member), never a call. A temporary that shares a
// full-expression with co_await is destroyed twice by some compilers (GCC 12 among them), which
// freed the body of a large reply while it was still being parsed. Naming the awaited value first
// keeps every such temporary out of the suspension.

using namespace Qt::StringLiterals;

namespace {

// co_await followed by a name (`task`, `it->result`, `*pending`, `std::move(request)`), and what
// comes right after it: a call or a brace makes the operand a temporary.
const QRegularExpression kAwait(
    u"(?<!operator )\\bco_await\\s+(std::move\\(\\s*[\\w.\\->*\\[\\]]+\\s*\\)|\\*?[\\w:]+(?:(?:\\.|->)[\\w]+|\\[[\\w]*\\])*)(\\s*[({<])?"_s);

struct Violation {
    QString where;
    QString line;
};

QList<Violation> violationsIn(const QString &path, const QString &label)
{
    QList<Violation> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        found.append({label, u"cannot be read"_s});
        return found;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString code = lines[i];
        if (const qsizetype comment = code.indexOf(u"//"_s); comment >= 0) {
            code.truncate(comment);
        }
        for (const QRegularExpressionMatch &m : kAwait.globalMatch(code)) {
            if (m.hasCaptured(2)) {
                found.append({u"%1:%2"_s.arg(label).arg(i + 1), lines[i].trimmed()});
            }
        }
        // co_await at the end of a line: its operand starts on the next one.
        if (code.trimmed().endsWith(u"co_await"_s)) {
            found.append({u"%1:%2"_s.arg(label).arg(i + 1), lines[i].trimmed()});
        }
    }
    return found;
}

} // namespace

class TestCoroutineRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detectsAwaitedTemporaries_data();
    void detectsAwaitedTemporaries();
    void noAwaitedTemporaryInTheSources();
};

void TestCoroutineRules::detectsAwaitedTemporaries_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("violation");
    QTest::newRow("named task") << u"const auto r = co_await task;"_s << false;
    QTest::newRow("member") << u"co_await it->result;"_s << false;
    QTest::newRow("moved name") << u"co_await std::move(request);"_s << false;
    QTest::newRow("dereferenced") << u"co_await *pending;"_s << false;
    QTest::newRow("comment") << u"// co_await api.get(path);"_s << false;
    QTest::newRow("operator") << u"auto operator co_await() const noexcept;"_s << false;
    QTest::newRow("call") << u"co_await api.get(path);"_s << true;
    QTest::newRow("free call") << u"co_return co_await finish(std::move(outcome), verb, path);"_s << true;
    QTest::newRow("closure") << u"parsed = co_await QtConcurrent::run([body] { return 1; });"_s << true;
    QTest::newRow("template call") << u"co_await api.get<User>(path, {}, &User::fromJson);"_s << true;
    QTest::newRow("in a condition") << u"if (!co_await prefs->setBool(key, true)) {"_s << true;
    QTest::newRow("braced") << u"co_await Awaitable{value};"_s << true;
}

void TestCoroutineRules::detectsAwaitedTemporaries()
{
    QFETCH(QString, code);
    QFETCH(bool, violation);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sample.cpp"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(code.toUtf8());
    file.close();
    QCOMPARE(!violationsIn(path, u"sample.cpp"_s).isEmpty(), violation);
}

void TestCoroutineRules::noAwaitedTemporaryInTheSources()
{
    QStringList report;
    int scanned = 0;
    for (const QString &folder : {u"src"_s, u"host"_s, u"tools"_s, u"tests"_s, u"bench"_s}) {
        const QString root = nimbrel::test::sourcePath(folder);
        QVERIFY2(!root.isEmpty(), qPrintable(folder));
        QDirIterator it(root, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(u"/tst_coroutine_rules.cpp"_s)) {
                continue;
            }
            ++scanned;
            for (const Violation &v : violationsIn(path, folder + path.mid(root.size()))) {
                report << v.where + u": "_s + v.line;
            }
        }
    }
    QVERIFY(scanned > 100);
    QVERIFY2(report.isEmpty(), qPrintable(u"\n"_s + report.join(u'\n')));
}

NIMBREL_TEST_MAIN(TestCoroutineRules)
#include "tst_coroutine_rules.moc"
