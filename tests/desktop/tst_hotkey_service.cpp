#include "support/fake_platform.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/desktop/hotkey_service.h>
#include <core/utils/log.h>

#include <QUuid>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

Q_DECLARE_METATYPE(QKeyCombination)

namespace {

struct Shortcut {
    QString name;
    QKeyCombination keys;
    HotkeyService::Callback HotkeyService::*slot;
};

const QList<Shortcut> kShortcuts = {
    {u"new_chat"_s, Qt::CTRL | Qt::Key_N, &HotkeyService::onNewChat},
    {u"search"_s, Qt::CTRL | Qt::Key_K, &HotkeyService::onSearch},
    {u"settings"_s, Qt::CTRL | Qt::Key_Comma, &HotkeyService::onSettings},
    {u"next_chat"_s, Qt::CTRL | Qt::Key_Down, &HotkeyService::onNextChat},
    {u"prev_chat"_s, Qt::CTRL | Qt::Key_Up, &HotkeyService::onPrevChat},
    {u"close_chat"_s, Qt::CTRL | Qt::Key_W, &HotkeyService::onCloseChat},
};

} // namespace

class TestHotkeyService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void registersSixShortcutsInOrder();
    void eachPressRunsItsCallback();
    void pressReadsTheCallbackOfTheMoment();
    void oneFailureLeavesTheOthers_data();
    void oneFailureLeavesTheOthers();
    void initializesOnce();
    void failedClearingRegistersNothing();

private:
    std::unique_ptr<FakePlatform> m_platform;
    FakeGlobalHotkeys *m_hotkeys = nullptr;
};

void TestHotkeyService::init()
{
    m_platform = std::make_unique<FakePlatform>();
    m_hotkeys = &m_platform->add<FakeGlobalHotkeys>();
}

void TestHotkeyService::cleanup()
{
    m_platform.reset();
}

void TestHotkeyService::registersSixShortcutsInOrder()
{
    m_hotkeys->registrations.append({Hotkey{u"left-over"_s, Qt::CTRL | Qt::Key_Q}, [] {}});
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    HotkeyService service;
    QVERIFY(QCoro::waitFor(service.initialize()));

    QCOMPARE(m_hotkeys->unregisterCalls, 1);
    QCOMPARE(m_hotkeys->registrations.size(), kShortcuts.size());
    QSet<QString> identifiers;
    for (qsizetype i = 0; i < kShortcuts.size(); ++i) {
        QCOMPARE(m_hotkeys->registrations[i].hotkey.keys, kShortcuts[i].keys);
        const QUuid id = QUuid::fromString(m_hotkeys->registrations[i].hotkey.identifier);
        QVERIFY(!id.isNull());
        QCOMPARE(id.version(), QUuid::Random);
        identifiers.insert(id.toString());
        QCOMPARE(service.registeredHotkeys().value(kShortcuts[i].name), kShortcuts[i].keys);
    }
    QCOMPARE(identifiers.size(), kShortcuts.size());
    QVERIFY(service.failedHotkeys().isEmpty());
    QVERIFY(service.isInitialized());
    QCOMPARE(logged.last(), u"[Hotkey] Registered 6 hotkeys"_s);
}

void TestHotkeyService::eachPressRunsItsCallback()
{
    HotkeyService service;
    QStringList ran;
    for (const Shortcut &s : kShortcuts) {
        service.*(s.slot) = [&ran, name = s.name] { ran.append(name); };
    }
    QVERIFY(QCoro::waitFor(service.initialize()));
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    QStringList expected;
    for (const Shortcut &s : kShortcuts) {
        QVERIFY(m_hotkeys->press(s.keys));
        expected.append(s.name);
        QCOMPARE(logged.last(), u"[Hotkey] Triggered: "_s + s.name);
    }
    QCOMPARE(ran, expected);
}

void TestHotkeyService::pressReadsTheCallbackOfTheMoment()
{
    HotkeyService service;
    QVERIFY(QCoro::waitFor(service.initialize()));

    // Before the home is shown nothing is set: a press does nothing.
    QVERIFY(m_hotkeys->press(Qt::CTRL | Qt::Key_K));

    int searches = 0;
    service.onSearch = [&] { ++searches; };
    QVERIFY(m_hotkeys->press(Qt::CTRL | Qt::Key_K));
    QCOMPARE(searches, 1);

    service.onSearch = nullptr;
    QVERIFY(m_hotkeys->press(Qt::CTRL | Qt::Key_K));
    QCOMPARE(searches, 1);
}

void TestHotkeyService::oneFailureLeavesTheOthers_data()
{
    QTest::addColumn<int>("failing");
    for (int i = 0; i < kShortcuts.size(); ++i) {
        QTest::newRow(qPrintable(kShortcuts[i].name)) << i;
    }
}

void TestHotkeyService::oneFailureLeavesTheOthers()
{
    QFETCH(int, failing);
    const Shortcut &broken = kShortcuts[failing];
    m_hotkeys->taken.insert(broken.keys);
    QStringList logged;
    ScopedLogSink sink([&](const QString &line) { logged.append(line); });

    HotkeyService service;
    QStringList ran;
    for (const Shortcut &s : kShortcuts) {
        service.*(s.slot) = [&ran, name = s.name] { ran.append(name); };
    }
    QVERIFY(QCoro::waitFor(service.initialize()));

    QVERIFY(service.isInitialized());
    QCOMPARE(service.failedHotkeys(), QSet<QString>{broken.name});
    QCOMPARE(service.registeredHotkeys().size(), 5);
    QVERIFY(!service.registeredHotkeys().contains(broken.name));
    QVERIFY(logged.contains(u"[Hotkey] Failed to register %1: held by another program"_s.arg(broken.name)));
    QCOMPARE(logged.last(), u"[Hotkey] Registered 5 hotkeys"_s);

    for (const Shortcut &s : kShortcuts) {
        QCOMPARE(m_hotkeys->press(s.keys), s.name != broken.name);
    }
    QCOMPARE(ran.size(), 5);
    QVERIFY(!ran.contains(broken.name));
}

void TestHotkeyService::initializesOnce()
{
    HotkeyService service;
    QVERIFY(QCoro::waitFor(service.initialize()));
    QVERIFY(QCoro::waitFor(service.initialize()));
    QCOMPARE(m_hotkeys->unregisterCalls, 1);
    QCOMPARE(m_hotkeys->registrations.size(), kShortcuts.size());
}

void TestHotkeyService::failedClearingRegistersNothing()
{
    m_hotkeys->unregisterFails = true;
    HotkeyService service;
    QVERIFY(!QCoro::waitFor(service.initialize()));
    QVERIFY(!service.isInitialized());
    QVERIFY(m_hotkeys->registrations.isEmpty());
}

NIMBREL_TEST_MAIN(TestHotkeyService)
#include "tst_hotkey_service.moc"
