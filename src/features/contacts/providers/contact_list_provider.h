#pragma once

// The signed-in user's contacts, in the server's order. The list shows what the local store kept at
// once, is replaced by the server's list, written back to the store (as user records marked as
// contacts, in list order) and kept current by the "user_status" and "user_profile" events.
//
//   ContactListNotifier &contacts = container.read(contactListProvider);
//   spawn(u"Contact", contacts.initialize());           // the contacts screen, once shown
//   spawn(u"Contact", contacts.forceRefresh());         // a friendship was made
//   const bool removed = co_await removing;             // removing = contacts.removeContact(id)
//
// Loads and silent refreshes share one throttle (one per 500 ms); forceRefresh() bypasses it.
// Nothing here throws or shows anything: failures are logged and leave the list as it was.

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/contacts/providers/contact_item.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace nimbrel {

class ApiClient;
class LocalDbHandle;
class Ref;
class WebSocketService;

class ContactListNotifier : public Notifier<QList<ContactItem>> {
    Q_OBJECT
public:
    // A stored contact without a position sorts after every other.
    static constexpr qint64 kUnsortedOrder = qint64(1) << 30;

    explicit ContactListNotifier(Ref &ref);
    ~ContactListNotifier() override;

    // loadFromServer() unless a list was loaded already.
    QCoro::Task<> initialize();
    // Paints the stored contacts when the list is empty, then replaces them with the server's list
    // and prefetches the avatars.
    QCoro::Task<> loadFromServer();
    // Re-reads the server's list without the stored one; a full load while nothing was loaded.
    QCoro::Task<> silentRefresh();
    // silentRefresh() without the throttle.
    QCoro::Task<> forceRefresh();
    // Ends the friendship on the server; on success every contact named by that id or uuid goes.
    QCoro::Task<bool> removeContact(QString id);
    // Back to the empty list; the next initialize() loads again.
    void reset();

    bool isLoaded() const { return m_loaded; }

private:
    bool passThrottle();
    QCoro::Task<> loadContactListFromCache();
    // Reads the server's list; none when the reply failed (logged with `what`).
    QCoro::Task<std::optional<QList<ContactItem>>> fetchList(QString what);
    QCoro::Task<> cacheContacts(QList<ContactItem> contacts);
    void onUserStatus(const Json &frame);
    void onUserProfile(const Json &frame);
    void dispose();

    ApiClient &m_api;
    LocalDbHandle &m_db;
    QPointer<WebSocketService> m_ws;
    bool m_loaded = false;
    QString m_statusHandlerId;
    QString m_profileHandlerId;
    std::optional<qint64> m_lastLoadStartedAt; // monotonic ms
};

extern const Provider<ContactListNotifier> contactListProvider;

} // namespace nimbrel
