/*
 * Tests both outcomes of a failing check: it logs a line and runs the recovery statement, or it
 * ends the process when NIMBREL_FATAL_CHECKS is 1. The first is tried in this process with a log
 * sink listening, the second in a child run of the same executable, since the abort would take the
 * whole test run with it.
 */
#include "support/test_main.h"

#include "core/utils/check.h"
#include "core/utils/log.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// Asks the child run of this executable to fail a check.
constexpr char kChildVariable[] = "NIMBREL_CHECK_TEST_CHILD";

int recoveredValue(int value)
{
    // The second argument is the statement to run when the condition fails, so 0 gives -1 while 1
    // goes on to give 2.
    NIMBREL_CHECK(value > 0, return -1);
    return value * 2;
}

} // namespace

class TestCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void passingCheckRunsOn_data();
    void passingCheckRunsOn();
    void failingCheckLogsAndRecovers();
    void failingCheckAbortsWhenFatal();
    void failInChild();

private:
    QByteArray m_fatal;
};

void TestCheck::init()
{
    // The suite runs with fatal checks; these tests look at the recovering form.
    m_fatal = qgetenv("NIMBREL_FATAL_CHECKS");
    qunsetenv("NIMBREL_FATAL_CHECKS");
}

void TestCheck::cleanup()
{
    qputenv("NIMBREL_FATAL_CHECKS", m_fatal);
}

void TestCheck::passingCheckRunsOn_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("large") << 1000 << 2000;
}

void TestCheck::passingCheckRunsOn()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &line) { lines << line; });
    QCOMPARE(recoveredValue(value), expected);
    QVERIFY(lines.isEmpty());
}

void TestCheck::failingCheckLogsAndRecovers()
{
    QStringList lines;
    nimbrel::ScopedLogSink sink([&](const QString &line) { lines << line; });
    QCOMPARE(recoveredValue(0), -1);
    QCOMPARE(lines.size(), 1);
    const QString line = lines.first();
    QVERIFY2(line.startsWith(u"[Check] "_s), qPrintable(line));
    QVERIFY2(line.contains(u"tst_check.cpp:"_s), qPrintable(line));
    QVERIFY2(line.contains(u"value > 0"_s), qPrintable(line));
}

void TestCheck::failingCheckAbortsWhenFatal()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NIMBREL_FATAL_CHECKS"_s, u"1"_s);
    // Set in the child's copy of the environment alone, so that the parent's own turn at
    // failInChild still skips.
    environment.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Naming failInChild keeps the child from running this test again and starting children of its
    // own. Without Qt Test's crash handler the abort ends the process directly.
    child.start(QCoreApplication::applicationFilePath(),
                {u"check"_s, u"-nocrashhandler"_s, u"failInChild"_s});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(output.contains("[Check] ") && output.contains("value > 0 failed"), output.constData());
}

// Run by failingCheckAbortsWhenFatal in a child process; passes on its own.
void TestCheck::failInChild()
{
    if (qEnvironmentVariableIntValue(kChildVariable) != 1) {
        QSKIP("runs only as the child of failingCheckAbortsWhenFatal");
    }
    // init() has removed the variable in the child as well, so it has to be set again before the
    // check.
    qputenv("NIMBREL_FATAL_CHECKS", "1");
    recoveredValue(0);
    // Getting here ends the child with an ordinary exit, which the parent's comparison with
    // CrashExit rejects.
    QFAIL("a failing check returned with fatal checks on");
}

NIMBREL_TEST_MAIN(TestCheck)
#include "tst_check.moc"
