/*
 * Keeps a table of test runners by name and moves the process into a throwaway home. The table
 * fills during static initialisation, before main looks a runner up; isolateEnvironment() then has
 * to run before the application object is made, so that Qt starts with the new folders and
 * platform.
 */
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdlib>

namespace nimbrel::test {
namespace {

QString g_root;

// A function-local static is built on first use, so registrations from other source files work in
// whatever order their statics are initialised.
QHash<QString, TestRunner> &registry()
{
    static QHash<QString, TestRunner> tests;
    return tests;
}

void removeRoot()
{
    if (!g_root.isEmpty()) {
        QDir(g_root).removeRecursively();
    }
}

} // namespace

QString isolateEnvironment()
{
    // mkdtemp writes the real name over the X's in this buffer, which is why the path is read back
    // from it afterwards.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/nimbrel-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        qFatal("cannot create a temporary home for the test");
    }
    g_root = QString::fromLocal8Bit(pattern);
    const QByteArray root = pattern;
    for (const char *sub : {"home", "config", "data", "cache", "state"}) {
        QDir().mkpath(g_root + QLatin1Char('/') + QLatin1String(sub));
    }
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::atexit(removeRoot);
    return g_root;
}

bool registerTest(const char *sourceFile, TestRunner run)
{
    QString name = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName();
    if (name.startsWith(QLatin1String("tst_"))) {
        name.remove(0, 4);
    }
    if (registry().contains(name)) {
        qFatal("two tests are named %s", qPrintable(name));
    }
    registry().insert(name, run);
    return true;
}

TestRunner registeredTest(const QString &name)
{
    return registry().value(name);
}

QStringList registeredTestNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

} // namespace nimbrel::test
