#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QKeyCombination>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace nimbrel {

// The application's six keyboard shortcuts (Ctrl, the Command key on macOS): new chat, search,
// settings, next and previous conversation, close conversation. A press runs the callback set at
// that moment; the home fills the callbacks while it is shown and clears them when it goes.
class HotkeyService : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    // The process-wide instance.
    static HotkeyService &instance();

    explicit HotkeyService(QObject *parent = nullptr);

    // Registers the six shortcuts; a second call after it has run does nothing. A shortcut that
    // cannot be registered is logged and listed in failedHotkeys(); the others still work. False
    // when the shortcut facility itself failed.
    QCoro::Task<bool> initialize();
    bool isInitialized() const { return m_initialized; }

    // Registered shortcuts by name ("new_chat", "search", ...), and the names that failed.
    const QHash<QString, QKeyCombination> &registeredHotkeys() const { return m_registered; }
    const QSet<QString> &failedHotkeys() const { return m_failed; }

    Callback onNewChat;
    Callback onSearch;
    Callback onSettings;
    Callback onNextChat;
    Callback onPrevChat;
    Callback onCloseChat;

private:
    QCoro::Task<> registerHotkey(const QString &name, QKeyCombination keys, Callback action);

    QHash<QString, QKeyCombination> m_registered;
    QSet<QString> m_failed;
    bool m_initialized = false;
    bool m_initializing = false;
};

// The one HotkeyService of the process, as code reaches it.
inline const Provider<HotkeyService> hotkeyServiceProvider(Borrowed<HotkeyService>{&HotkeyService::instance},
                                                           "hotkeyService");

} // namespace nimbrel
