/*
 * Registers the application's platform services over a temporary folder and checks the registry's
 * rules on order, uniqueness and lookup. Asking by component returns whatever is registered, even
 * a placeholder, while find() by type returns only a service that is available. The last test
 * concerns the launcher's static check of addresses and needs no registry.
 */
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/platform/preference_store.h>
#include <core/platform/system_services.h>
#include <register_plugins.h>

#include <QSet>

using namespace Qt::StringLiterals;
using namespace nimbrel;

class TestPluginRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registersAllComponentsOnceInOrder();
    void refusesASecondRegistration();
    void findsOnlyAvailableServices();
    void missingServiceIsNotAvailable();
    void launcherAcceptsOnlySafeSchemes_data();
    void launcherAcceptsOnlySafeSchemes();
};

void TestPluginRegistry::registersAllComponentsOnceInOrder()
{
    QTemporaryDir root;
    PluginRegistry registry;
    host::registerGeneratedPlugins(registry, AppDirectories::under(root.path()));

    const QList<Component> order = registry.registrationOrder();
    // The number of components is repeated in this file, so adding one means changing the other
    // checks for 30 too.
    QCOMPARE(order.size(), 30);
    for (int i = 0; i < order.size(); ++i) {
        // The enum values start at 1 and have no gaps: the service at index 0 has value 1, the
        // last one 30. Registration must follow the enum's order.
        QCOMPARE(int(order[i]), i + 1);
        QCOMPARE(registry.service(order[i])->component(), order[i]);
    }
    QSet<QString> keys;
    for (Component c : order) {
        keys.insert(componentKey(c));
    }
    // A set drops duplicates, so 30 entries mean that no two components share a key.
    QCOMPARE(keys.size(), 30);
    // Components the application never calls are registered all the same.
    QVERIFY(registry.service(Component::EmojiPicker));
    QVERIFY(registry.service(Component::LocalAuthentication));
    // Registering also has to create the temporary folder below the given root.
    QVERIFY(QDir(root.path() + u"/tmp"_s).exists());
}

void TestPluginRegistry::refusesASecondRegistration()
{
    QTemporaryDir root;
    PluginRegistry registry;
    host::registerGeneratedPlugins(registry, AppDirectories::under(root.path()));
    NativeService *first = registry.service(Component::Tray);
    // The component is taken already, so the newcomer is turned down and the count stays.
    QVERIFY(!registry.registerService(std::make_unique<UnavailableService>(Component::Tray)));
    QCOMPARE(registry.size(), 30);
    // The same pointer as before: a refused registration must not replace a service that callers
    // may already hold.
    QCOMPARE(registry.service(Component::Tray), first);
}

void TestPluginRegistry::findsOnlyAvailableServices()
{
    QTemporaryDir root;
    PluginRegistry registry;
    host::registerGeneratedPlugins(registry, AppDirectories::under(root.path()));
    QVERIFY(registry.find<PreferenceStore>());
    QVERIFY(registry.find<PackageInfoService>());
    QVERIFY(registry.find<DeviceInfoService>());
    QVERIFY(registry.find<ScreenInfoService>());
    QVERIFY(registry.find<ConnectivityService>());
    QVERIFY(registry.find<UrlLauncherService>());
    QCOMPARE(registry.find<PackageInfoService>()->version(), u"1.0.0"_s);
    QCOMPARE(registry.find<DeviceInfoService>()->platform(), u"linux"_s);
}

void TestPluginRegistry::missingServiceIsNotAvailable()
{
    PluginRegistry registry;
    // Nothing is registered yet, and find() answers with null instead of failing.
    QVERIFY(registry.find<PreferenceStore>() == nullptr);
    registry.registerService(std::make_unique<UnavailableService>(Component::PreferenceStore));
    // The placeholder is there when asked for by component, but find() below passes over it, so
    // callers need only the null check.
    QVERIFY(registry.service(Component::PreferenceStore));
    QVERIFY(registry.find<PreferenceStore>() == nullptr);
    QVERIFY(notAvailableError(Component::PreferenceStore).contains(u"not available"_s));
}

void TestPluginRegistry::launcherAcceptsOnlySafeSchemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("launchable");
    // Web addresses need a host; mail, phone and sms addresses have none and are accepted without
    // it.
    QTest::newRow("https") << u"https://example.org/a?b=1"_s << true;
    QTest::newRow("http") << u"http://example.org"_s << true;
    QTest::newRow("mail") << u"mailto:ann@example.org"_s << true;
    QTest::newRow("phone") << u"tel:+123456"_s << true;
    QTest::newRow("sms") << u"sms:+123456"_s << true;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("custom scheme") << u"steam://run/1"_s << false;
    // An allowed scheme is not enough: three slashes leave the host empty.
    QTest::newRow("http without host") << u"http:///path"_s << false;
}

void TestPluginRegistry::launcherAcceptsOnlySafeSchemes()
{
    QFETCH(QString, url);
    QFETCH(bool, launchable);
    QCOMPARE(UrlLauncherService::isLaunchable(QUrl(url)), launchable);
}

NIMBREL_TEST_MAIN(TestPluginRegistry)
#include "tst_plugin_registry.moc"
