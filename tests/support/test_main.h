#pragma once

// Entry point of every test class:
//
//   class TestJson : public QObject { Q_OBJECT private Q_SLOTS: ... };
//   NIMBREL_TEST_MAIN(TestJson)
//   #include "tst_json.moc"
//
// Before anything else it gives the process a fresh temporary HOME and XDG folders (removed at
// exit), so no test ever touches the real home folder, and runs offscreen.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
// QTest declares a comparison for qfloat16 but leaves the type incomplete; JSON values compared with
// QCOMPARE look at every overload and need it complete.
#include <QFloat16>

#include "core/utils/json.h"

#include <QDateTime>
#include <optional>

// Column types many tests share, declared once (a test program compiles its tests together).
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(nimbrel::Json)

namespace nimbrel::test {

// Points HOME and the XDG folders at a new temporary folder; returns its path.
QString isolateEnvironment();

// Runs one registered test class with Qt Test's arguments; returns its exit code.
using TestRunner = int (*)(int argc, char **argv);
// Records the test of the given source file (tst_<name>.cpp gives <name>); a second test of the
// same name ends the program, as two would otherwise share one name.
bool registerTest(const char *sourceFile, TestRunner run);
// The runner of the named test, or none.
TestRunner registeredTest(const QString &name);
// The names registered, sorted.
QStringList registeredTestNames();

} // namespace nimbrel::test

// Registers the test class with its folder's program (tests/<area>/ is one program, test_<area>);
// the program's first argument names the test, after the file: test_chat chat_list_notifier runs
// tst_chat_list_notifier.cpp. The class is made after the application object, as Qt Test expects.
#define NIMBREL_TEST_MAIN(TestObject)                                                                        \
    [[maybe_unused]] static const bool nimbrelTestRegistered##TestObject =                                   \
        nimbrel::test::registerTest(__FILE__, [](int argc, char **argv) {                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            return QTest::qExec(&tc, argc, argv);                                                            \
        });
