/*
 * Keeps the contact list in step with the local store, the server and live socket events. A load
 * paints the stored records into an empty list, fetches the server's list, publishes it and writes
 * it back; a silent refresh on a loaded list skips the painting. Changes reach watchers through
 * setState with a whole list, so the event handlers edit a copy and publish that. The coroutines
 * can outlast the notifier, so where members are needed after an await, a QPointer to it is tested
 * first.
 */
#include "features/contacts/providers/contact_list_provider.h"

#include "core/avatar/avatar_identity.h"
#include "core/services/api/api_client.h"
#include "core/services/api/api_path.h"
#include "core/services/api/models/wire_reader.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/storage/local_db_provider.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/clock.h"
#include "core/utils/local_time.h"
#include "core/utils/log.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kContactListProviderArea = u"Contact";
// One load or silent refresh starts per this time at most.
constexpr auto kContactListProviderLoadThrottle = 500ms;

const QString kUserStatusEvent = u"user_status"_s;
const QString kUserProfileEvent = u"user_profile"_s;

// Turns a contact into a store record marked as a contact at the given list position. Records are
// rewritten at each caching, so createdAt tells when the list was last cached, not when the
// contact was made. A contact without a username is saved with an empty text and comes back from
// contactOf with an empty username set, so it no longer equals the server's entry.
storage::UserModel userModelOf(const ContactItem &contact, qint64 sortOrder, const QDateTime &now)
{
    storage::UserModel record(Qt::Uninitialized);
    record.id = contact.id;
    record.uuid = contact.uuid;
    record.username = contact.username.value_or(QString());
    record.nickname = contact.name;
    record.avatar = contact.avatar;
    record.phone = contact.phone;
    record.bio = contact.bio;
    record.isOnline = contact.isOnline;
    record.lastSeen = contact.lastSeen;
    record.nicknameColor = contact.nicknameColor;
    record.emojiAvatar = contact.emojiAvatar;
    record.sortOrder = sortOrder;
    record.isContact = true;
    record.isBlocked = false;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

// Fills the gaps a record may have: without a uuid the id stands in, and without a nickname the
// username becomes the name. A record with id "42", username "ann" and neither uuid nor nickname
// gives uuid "42" and name "ann".
ContactItem contactOf(const storage::UserModel &record)
{
    ContactItem c;
    c.id = record.id;
    c.uuid = record.uuid ? record.uuid : std::optional<QString>(record.id);
    c.name = record.nickname ? *record.nickname : record.username;
    c.username = record.username;
    c.avatar = record.avatar;
    c.phone = record.phone;
    c.bio = record.bio;
    c.isOnline = record.isOnline;
    if (record.lastSeen) {
        c.lastSeen = toDisplayTime(*record.lastSeen);
    }
    c.emojiAvatar = record.emojiAvatar;
    c.nicknameColor = record.nicknameColor;
    return c;
}

// The user a presence or profile event is about; none when the frame names nobody.
std::optional<QString> eventUserId(const Json &frame)
{
    // Callers use find() on the frame only after an id came back, so this check covers them too.
    if (!frame.is_object()) {
        return std::nullopt;
    }
    std::optional<QString> id = wire::optAnyText(frame, "user_id");
    // An empty id counts as none; otherwise it would match a contact whose id or uuid is empty.
    if (id && id->isEmpty()) {
        return std::nullopt;
    }
    return id;
}

} // namespace

ContactListNotifier::ContactListNotifier(Ref &ref)
    : m_api(ref.watch(apiClientProvider))
    , m_db(ref.read(localDbProvider))
{
    // Only the dependency is wanted here; the returned value goes unused.
    ref.watch(accountSessionProvider);
    m_ws = &ref.read(webSocketServiceProvider);
    WSHandlerRegistry &events = m_ws->registry();
    // Both handlers capture this, so they must be unregistered before the notifier goes; the ids
    // are kept for that.
    m_statusHandlerId = events.registerHandler(kUserStatusEvent, [this](const Json &f) { onUserStatus(f); });
    m_profileHandlerId =
        events.registerHandler(kUserProfileEvent, [this](const Json &f) { onUserProfile(f); });
    ref.onDispose([this] { dispose(); });
}

ContactListNotifier::~ContactListNotifier()
{
    dispose();
}

// Called from onDispose and from the destructor. Clearing m_ws makes a second call do nothing, and
// because m_ws is a QPointer, a socket service destroyed earlier is skipped as well.
void ContactListNotifier::dispose()
{
    if (m_ws) {
        m_ws->registry().unregisterHandler(m_statusHandlerId);
        m_ws->registry().unregisterHandler(m_profileHandlerId);
    }
    m_ws = nullptr;
}

// Claims the right to start a load and records the time if granted. After a start at 1000 ms, a
// call at 1499 is refused and one at 1500 passes. A refused call leaves the stamp alone, so
// repeated calls cannot push the next load back. The monotonic clock keeps changes of the system
// time out of this.
bool ContactListNotifier::passThrottle()
{
    const qint64 now = clock().monotonicMs();
    if (m_lastLoadStartedAt && now - *m_lastLoadStartedAt < kContactListProviderLoadThrottle.count()) {
        return false;
    }
    m_lastLoadStartedAt = now;
    return true;
}

QCoro::Task<> ContactListNotifier::initialize()
{
    if (!m_loaded) {
        QCoro::Task<> loading = loadFromServer();
        co_await loading;
    }
}

QCoro::Task<> ContactListNotifier::loadFromServer()
{
    if (isDisposed() || !passThrottle()) {
        co_return;
    }
    const QPointer<ContactListNotifier> self(this);
    if (state().isEmpty()) {
        QCoro::Task<> painting = loadContactListFromCache();
        co_await painting;
        // The read may have outlived the notifier. self is tested first because isDisposed() is
        // itself a member call.
        if (!self || isDisposed()) {
            co_return;
        }
    }
    QCoro::Task<std::optional<QList<ContactItem>>> fetching = fetchList(u"Load from server"_s);
    const std::optional<QList<ContactItem>> contacts = co_await fetching;
    // No list means the fetch failed, which is already logged; the painted list stays on show.
    if (!self || isDisposed() || !contacts) {
        co_return;
    }
    // An equal list changes nothing: the screens watching it do not rebuild.
    setState(*contacts);
    m_loaded = true;
    // After this await only the local list is used, so self needs no further test.
    QCoro::Task<> caching = cacheContacts(*contacts);
    co_await caching;
    QStringList avatars;
    for (const ContactItem &contact : *contacts) {
        if (contact.avatar && !contact.avatar->isEmpty()) {
            avatars.append(*contact.avatar);
        }
    }
    AvatarCacheManager::prefetchUrls(avatars);
}

QCoro::Task<> ContactListNotifier::silentRefresh()
{
    if (isDisposed() || !passThrottle()) {
        co_return;
    }
    if (!m_loaded) {
        // The passThrottle() above has just stamped the time, so loadFromServer() would be refused
        // by its own check without this reset.
        m_lastLoadStartedAt.reset();
        QCoro::Task<> loading = loadFromServer();
        co_await loading;
        co_return;
    }
    const QPointer<ContactListNotifier> self(this);
    QCoro::Task<std::optional<QList<ContactItem>>> fetching = fetchList(u"Silent refresh"_s);
    const std::optional<QList<ContactItem>> contacts = co_await fetching;
    if (!self || isDisposed() || !contacts) {
        co_return;
    }
    // An equal list changes nothing: the screens watching it do not rebuild.
    setState(*contacts);
    QCoro::Task<> caching = cacheContacts(*contacts);
    co_await caching;
}

QCoro::Task<> ContactListNotifier::forceRefresh()
{
    if (isDisposed()) {
        co_return;
    }
    // Clearing the stamp lets the next check pass, and that check stamps the time anew. An
    // ordinary load within the following 500 ms is therefore still refused.
    m_lastLoadStartedAt.reset();
    QCoro::Task<> refreshing = silentRefresh();
    co_await refreshing;
}

// Returns whether the server accepted the removal, not whether the list changed. No request is
// sent when no path can be built from the id or the notifier is disposed.
QCoro::Task<bool> ContactListNotifier::removeContact(QString id)
{
    const std::optional<QString> path = apiPath(u"/contact/%1"_s, {id});
    if (!path || isDisposed()) {
        co_return false;
    }
    const QPointer<ContactListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api.del(*path);
    const ApiResponse<Json> reply = co_await request;
    if (!reply.isSuccess()) {
        log(kContactListProviderArea, u"Remove contact failed: "_s + reply.message.value_or(QString()));
        co_return false;
    }
    // The server has already removed the contact, so a notifier that is gone by now only skips the
    // list update and the result is still true.
    if (self && !isDisposed()) {
        QList<ContactItem> kept;
        for (const ContactItem &contact : state()) {
            if (!contact.isNamedBy(id)) {
                kept.append(contact);
            }
        }
        setState(std::move(kept));
    }
    co_return true;
}

void ContactListNotifier::reset()
{
    setState({});
    m_loaded = false;
}

// Callers must tell the two outcomes apart: none means keep the current list, while an empty list
// is a valid answer that replaces it.
QCoro::Task<std::optional<QList<ContactItem>>> ContactListNotifier::fetchList(QString what)
{
    const QPointer<ContactListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_api.get(u"/contact/list"_s);
    const ApiResponse<Json> reply = co_await request;
    if (!self || isDisposed()) {
        co_return std::nullopt;
    }
    if (!reply.isSuccess() || !reply.data) {
        log(kContactListProviderArea, what + u" failed: "_s + reply.message.value_or(QString()));
        co_return std::nullopt;
    }
    if (!reply.data->is_object()) {
        log(kContactListProviderArea, what + u" failed: \"data\" is not an object"_s);
        co_return std::nullopt;
    }
    QList<ContactItem> contacts;
    const auto list = reply.data->find("list");
    // A missing or null "list" is read as having no contacts, not as a failure.
    if (list == reply.data->end() || list->is_null()) {
        co_return contacts;
    }
    QString error;
    // When the list cannot be read the whole reply is dropped, so a partial list never replaces
    // the shown one or the stored one.
    const std::optional<QList<ContactItem>> read = wire::readList<ContactItem>(*list, &error);
    if (!read) {
        log(kContactListProviderArea, what + u" failed: "_s + error);
        co_return std::nullopt;
    }
    co_return *read;
}

// Replaces the stored contacts with this list. Each record's index becomes its sortOrder, which is
// how the server's order survives until the next start. After the write only locals are touched,
// so this coroutine needs no QPointer.
QCoro::Task<> ContactListNotifier::cacheContacts(QList<ContactItem> contacts)
{
    storage::LocalDatabase *db = m_db.get();
    if (!db) {
        co_return;
    }
    const QDateTime now = clock().now();
    QList<storage::UserModel> records;
    records.reserve(contacts.size());
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        records.append(userModelOf(contacts[i], i, now));
    }
    // Capturing records by reference works because the coroutine frame holds them until the write
    // below has been awaited.
    std::function<void(storage::WriteTxn &)> body = [&records](storage::WriteTxn &txn) {
        // Deleting first drops contacts that are no longer on the server's list; putAll alone
        // would leave them behind. Both steps share one transaction, so the store is not left with
        // the old contacts deleted and the new ones unwritten.
        txn.userModels().deleteWhere(storage::UserModelQuery().isContactEqualTo(true));
        txn.userModels().putAll(records);
    };
    QCoro::Task<storage::StoreStatus> writing = db->writeTxn(std::move(body));
    const storage::StoreStatus status = co_await writing;
    if (!status.ok() && !storage::isToldByTheStore(status)) {
        log(kContactListProviderArea, u"Failed to cache contacts: "_s + status.error());
    }
}

// Publishes the stored contacts and marks the list as loaded, so a later initialize() does not
// start another load even if the server could not be reached. An empty store or a failed read
// changes neither the list nor the flag.
QCoro::Task<> ContactListNotifier::loadContactListFromCache()
{
    storage::LocalDatabase *db = m_db.get();
    if (!db) {
        co_return;
    }
    const QPointer<ContactListNotifier> self(this);
    QCoro::Task<storage::StoreResult<QList<storage::UserModel>>> reading =
        db->userModels().query().isContactEqualTo(true).findAll();
    const storage::StoreResult<QList<storage::UserModel>> stored = co_await reading;
    if (!self || isDisposed()) {
        co_return;
    }
    if (!stored.ok()) {
        log(kContactListProviderArea, u"Failed to load from cache: "_s + stored.error());
        co_return;
    }
    // A list that arrived from the server first stays.
    if (stored.value().isEmpty() || !state().isEmpty()) {
        co_return;
    }
    QList<storage::UserModel> records = stored.value();
    // Positions 2, none and 0 come out as 0, 2, none, since a missing one counts as
    // kUnsortedOrder. The stable sort keeps records with equal positions in the order the store
    // returned them.
    std::stable_sort(records.begin(), records.end(),
                     [](const storage::UserModel &a, const storage::UserModel &b) {
                         return a.sortOrder.value_or(kUnsortedOrder) < b.sortOrder.value_or(kUnsortedOrder);
                     });
    QList<ContactItem> contacts;
    contacts.reserve(records.size());
    for (const storage::UserModel &record : records) {
        ContactItem contact = contactOf(record);
        // Stored records do not pass through ContactItem::fromJson, which registers identities for
        // server entries, so it is done here.
        AvatarIdentity::registerIdentity(contact.id, contact.uuid, contact.nicknameColor);
        contacts.append(std::move(contact));
    }
    setState(std::move(contacts));
    m_loaded = true;
}

void ContactListNotifier::onUserStatus(const Json &frame)
{
    const std::optional<QString> userId = eventUserId(frame);
    if (isDisposed() || !userId) {
        return;
    }
    const auto flag = frame.find("is_online");
    // A missing or non-boolean "is_online" counts as offline.
    const bool online = flag != frame.end() && flag->is_boolean() && flag->get<bool>();
    const QDateTime now = toDisplayTime(clock().now());
    QList<ContactItem> next = state();
    for (ContactItem &contact : next) {
        if (contact.isNamedBy(*userId)) {
            contact.isOnline = online;
            // Going offline stamps the local clock's time as last seen; coming online keeps the
            // earlier value.
            if (!online) {
                contact.lastSeen = now;
            }
        }
    }
    setState(std::move(next));
}

void ContactListNotifier::onUserProfile(const Json &frame)
{
    const std::optional<QString> userId = eventUserId(frame);
    if (isDisposed() || !userId) {
        return;
    }
    ContactItemChanges changes;
    // "name" is consulted only when "nickname" gives no text at all. A nickname that is present
    // but empty blocks that fallback and leaves the contact's name unchanged.
    std::optional<QString> name = wire::optAnyText(frame, "nickname");
    if (!name) {
        name = wire::optAnyText(frame, "name");
    }
    if (name && !name->isEmpty()) {
        changes.name = name;
    }
    changes.username = wire::optAnyText(frame, "username");
    changes.bio = wire::optAnyText(frame, "bio");
    changes.nicknameColor = wire::optAnyText(frame, "nickname_color");
    changes.emojiAvatar = wire::optAnyText(frame, "emoji_avatar");
    const auto avatar = frame.find("avatar");
    // Only a string changes the avatar; null or another type leaves the field unset, and copyWith
    // then keeps the current one.
    if (avatar != frame.end() && avatar->is_string()) {
        changes.avatar = wire::mediaReference(QString::fromStdString(avatar->get<std::string>()));
    }
    QList<ContactItem> next = state();
    for (ContactItem &contact : next) {
        if (contact.isNamedBy(*userId)) {
            contact = contact.copyWith(changes);
        }
    }
    setState(std::move(next));
}

const Provider<ContactListNotifier>
    contactListProvider([](Ref &ref) { return std::make_unique<ContactListNotifier>(ref); }, "contactList");

} // namespace nimbrel
