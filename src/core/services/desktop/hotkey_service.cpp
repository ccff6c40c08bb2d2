/*
 * Registers a fixed table of key combinations with the platform's GlobalHotkeys and routes each
 * press to a callback member of the service. initialize() first clears the registrations, then
 * awaits registerHotkey() for one table row after another, which files the name under m_registered
 * or m_failed. Both are coroutines, so after a co_await they check that the service still exists
 * before they touch its members.
 */
#include "core/services/desktop/hotkey_service.h"

#include "core/platform/global_hotkeys.h"
#include "core/platform/plugin_registry.h"
#include "core/utils/log.h"

#include <QPointer>
#include <QUuid>

namespace nimbrel {
namespace {

constexpr auto kHotkeyServiceArea = u"Hotkey";

} // namespace

HotkeyService &HotkeyService::instance()
{
    static HotkeyService *service = new HotkeyService;
    return *service;
}

HotkeyService::HotkeyService(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<bool> HotkeyService::initialize()
{
    // A call made while the first is still awaiting gets false here, since m_initialized is set
    // last; that false means not yet, not failed.
    if (m_initialized || m_initializing) {
        co_return m_initialized;
    }
    auto *hotkeys = platform().find<GlobalHotkeys>();
    if (!hotkeys) {
        log(kHotkeyServiceArea,
            QStringLiteral("Failed to initialize: ") + notAvailableError(Component::GlobalHotkeys));
        co_return false;
    }
    // Set before the first co_await so that a second call cannot start a parallel run, and after
    // the lookup so that a missing facility leaves a later call free to try again.
    m_initializing = true;
    const QPointer<HotkeyService> alive(this);
    auto unregisterAllTask = hotkeys->unregisterAll();
    const NativeResult cleared = co_await unregisterAllTask;
    if (!alive) {
        co_return false;
    }
    if (!cleared) {
        m_initializing = false;
        log(kHotkeyServiceArea, QStringLiteral("Failed to initialize: ") + cleared.error());
        co_return false;
    }

    // Each press reads its slot then, so callbacks set later need no new registration.
    const QList<std::tuple<QString, QKeyCombination, Callback HotkeyService::*>> table = {
        {QStringLiteral("new_chat"), Qt::CTRL | Qt::Key_N, &HotkeyService::onNewChat},
        {QStringLiteral("search"), Qt::CTRL | Qt::Key_K, &HotkeyService::onSearch},
        {QStringLiteral("settings"), Qt::CTRL | Qt::Key_Comma, &HotkeyService::onSettings},
        {QStringLiteral("next_chat"), Qt::CTRL | Qt::Key_Down, &HotkeyService::onNextChat},
        {QStringLiteral("prev_chat"), Qt::CTRL | Qt::Key_Up, &HotkeyService::onPrevChat},
        {QStringLiteral("close_chat"), Qt::CTRL | Qt::Key_W, &HotkeyService::onCloseChat},
    };
    for (const auto &[name, keys, slot] : table) {
        // Named, not a temporary inside the co_await: GCC 12 destroys such a closure twice.
        const Callback action = [alive, slot] {
            // An empty std::function throws when called, so a press with no callback set must stop
            // here.
            if (alive && (*alive).*slot) {
                ((*alive).*slot)();
            }
        };
        auto registerHotkeyTask = registerHotkey(name, keys, action);
        co_await registerHotkeyTask;
        if (!alive) {
            co_return false;
        }
    }

    m_initializing = false;
    m_initialized = true;
    log(kHotkeyServiceArea, QStringLiteral("Registered %1 hotkeys").arg(m_registered.size()));
    co_return true;
}

// The name is a reference into the caller's table; it stays valid because initialize() awaits this
// task before it moves on.
QCoro::Task<> HotkeyService::registerHotkey(const QString &name, QKeyCombination keys, Callback action)
{
    auto *hotkeys = platform().find<GlobalHotkeys>();
    const Hotkey hotkey{QUuid::createUuid().toString(QUuid::WithoutBraces), keys};
    const QPointer<HotkeyService> alive(this);
    // Starts as a failure, so a missing facility ends in the same logging and m_failed branch as a
    // refused registration.
    NativeResult registered = NativeResult::failure(notAvailableError(Component::GlobalHotkeys));
    if (hotkeys) {
        const Callback onKeyDown = [name, action = std::move(action)] {
            log(kHotkeyServiceArea, QStringLiteral("Triggered: ") + name);
            action();
        };
        auto registerHotkeyTask = hotkeys->registerHotkey(hotkey, onKeyDown);
        registered = co_await registerHotkeyTask;
    }
    if (!alive) {
        co_return;
    }
    if (registered) {
        m_registered.insert(name, keys);
        m_failed.remove(name);
    } else {
        log(kHotkeyServiceArea, QStringLiteral("Failed to register %1: %2").arg(name, registered.error()));
        m_failed.insert(name);
    }
}

} // namespace nimbrel
