#pragma once

// Entry point of every test executable:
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

namespace nimbrel::test {

// Points HOME and the XDG folders at a new temporary folder; returns its path.
QString isolateEnvironment();

} // namespace nimbrel::test

#define NIMBREL_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        nimbrel::test::isolateEnvironment();                                                                 \
        QApplication app(argc, argv);                                                                        \
        QApplication::setApplicationName(QStringLiteral("Nimbrel"));                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
