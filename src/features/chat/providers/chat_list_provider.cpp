/*
 * Keeps the conversation list in two sections, pinned and regular, and carries changes between the
 * screen state, the server and the local store. A full load shows stored rows first if none are
 * listed, then applies the server's page; a silent refresh only replaces rows. Toggles and
 * deletion change the rows first, ask the server after, and undo the change on refusal. Store
 * writes pass through one queue, so they land in the order they joined it. Coroutines hold a
 * QPointer to the notifier and check it after a wait before they touch its state. A second holder
 * keeps the rows by id, so a watcher of one conversation is updated only when its id is named as
 * changed.
 */
#include "features/chat/providers/chat_list_provider.h"

#include "core/utils/json.h"

#include "core/avatar/avatar_identity.h"
#include "core/i18n/app_localizations.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/models/wire_reader.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/avatar_cache_manager.h"
#include "core/services/storage/local_db_provider.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "features/chat/providers/chat_row_mapping.h"
#include "shared/navigation/desktop_state.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kChatListProviderArea = u"Chat";
// One full load or silent refresh starts per this time at most.
constexpr auto kChatListProviderLoadThrottle = 500ms;
constexpr auto kAvatarPrefetchDelay = 300ms;
// A zero timeout still goes through the event loop, so the work starts only after the code now
// running has returned.
constexpr auto kAfterCurrentStep = 0ms;

// A row without a last message sorts as if it had one at the start of 1970, local time.
const qint64 kNoTimeSortKey = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();

// Gives milliseconds since the epoch, so rows compare as plain integers. In a zone that was two
// hours ahead of UTC in 1970 the fallback key is -7200000, which puts undated rows below any row
// with a later time.
qint64 sortKey(const ChatItem &row)
{
    return row.lastMessageTime ? row.lastMessageTime->toMSecsSinceEpoch() : kNoTimeSortKey;
}

// Drops each row with this id and keeps the order of the others. An unknown id gives a new list
// with the same rows.
QList<ChatItem> withoutId(const QList<ChatItem> &rows, const QString &chatId)
{
    QList<ChatItem> out;
    out.reserve(rows.size());
    for (const ChatItem &row : rows) {
        if (row.id != chatId) {
            out.append(row);
        }
    }
    return out;
}

// Position of the first row with this id, or -1 when there is none. Callers test for a negative
// result before they use it as an index.
qsizetype chatListProviderIndexOfId(const QList<ChatItem> &rows, const QString &chatId)
{
    const auto it =
        std::find_if(rows.cbegin(), rows.cend(), [&](const ChatItem &r) { return r.id == chatId; });
    return it == rows.cend() ? -1 : qsizetype(it - rows.cbegin());
}

// The row followed by the rows of other ids.
QList<ChatItem> headedBy(const ChatItem &row, const QList<ChatItem> &rows)
{
    QList<ChatItem> out;
    out.reserve(rows.size() + 1);
    out.append(row);
    // The old copy is skipped, so moving a row to the top cannot list it twice.
    for (const ChatItem &listed : rows) {
        if (listed.id != row.id) {
            out.append(listed);
        }
    }
    return out;
}

// Used by the state's equality. It compares rows with isIdenticalTo, while hasListChanges uses the
// row's own equality, so the two tests can give different answers for the same lists.
bool sameRows(const QList<ChatItem> &a, const QList<ChatItem> &b)
{
    // Copies of a QList share one buffer until one of them is written. Same buffer and same length
    // therefore mean the same rows, with no need to walk them.
    if (a.constData() == b.constData() && a.size() == b.size()) {
        return true;
    }
    // With both end iterators given, lists of different lengths compare as unequal instead of
    // being read past the end.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ChatItem &x, const ChatItem &y) { return x.isIdenticalTo(y); });
}

// A text that is present but empty still wins; the fallback is used only when there is no text at
// all.
QString chatListProviderTextOr(const std::optional<QString> &text, const QString &fallback)
{
    return text ? *text : fallback;
}

// For requests whose failure changes nothing on screen. Both arguments are taken by value, so the
// running request and its label live in the coroutine's frame until the reply is there.
template <typename T>
QCoro::Task<> chatListProviderLogFailure(QCoro::Task<ApiResponse<T>> request, QString what)
{
    const ApiResponse<T> reply = co_await request;
    if (!reply.isSuccess()) {
        log(kChatListProviderArea, what + u" failed: "_s + reply.message.value_or(QString()));
    }
}

// What changed in the rows by id: the ids a list update added, changed or removed.
struct ChatMapUpdate {
    QSet<QString> changed;
    quint64 revision = 0;
    // Only the revision counts. Two updates in a row that both name the same conversation are
    // still different states, so the second is not mistaken for a repeat of the first.
    bool operator==(const ChatMapUpdate &other) const { return revision == other.revision; }
};

// The rows of the conversation list by id (the regular row wins over a pinned one of the same id),
// kept up to date row by row: an update walks the list once, replaces only the rows that differ and
// names them, so each row's holder looks up only its own row when it changed.
class ChatMapNotifier : public Notifier<ChatMapUpdate> {
public:
    void follow(const ChatListState &list)
    {
        const quint64 walk = state().revision + 1;
        QSet<QString> changed;
        qsizetype distinct = 0;
        for (const QList<ChatItem> *section : {&list.pinnedChats, &list.regularChats}) {
            for (const ChatItem &row : *section) {
                auto it = m_rows.find(row.id);
                if (it == m_rows.end()) {
                    m_rows.insert(row.id, Entry{row, walk});
                    ++distinct;
                    changed.insert(row.id);
                    continue;
                }
                if (it->seen != walk) {
                    it->seen = walk;
                    ++distinct;
                }
                // A row identical to the stored one is not named, so a list update that only flips
                // a loading flag does not by itself name any row.
                if (!it->row.isIdenticalTo(row)) {
                    it->row = row;
                    changed.insert(row.id);
                }
            }
        }
        if (distinct != m_rows.size()) {
            for (auto it = m_rows.begin(); it != m_rows.end();) {
                if (it->seen != walk) {
                    changed.insert(it.key());
                    it = m_rows.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (!changed.isEmpty()) {
            setState(ChatMapUpdate{.changed = std::move(changed), .revision = walk});
        }
    }

    // Returns a copy, or nullopt for an id the map does not hold.
    std::optional<ChatItem> row(const QString &id) const
    {
        const auto it = m_rows.constFind(id);
        return it == m_rows.cend() ? std::nullopt : std::optional<ChatItem>(it->row);
    }

private:
    struct Entry {
        ChatItem row;
        quint64 seen = 0; // the update that last walked past the row
    };
    QHash<QString, Entry> m_rows;
};

const Provider<ChatMapNotifier> chatMapProvider(
    [](Ref &ref) {
        ref.watch(chatListProvider);
        auto holder = std::make_unique<ChatMapNotifier>();
        // Moving the unique_ptr out on return does not move the object it owns, so the pointer
        // kept by the listener stays good.
        ChatMapNotifier *raw = holder.get();
        // The current list is followed at once and not just at its next change, because
        // chatByIdProvider reads its first row from the map as soon as it has it.
        ref.listen(
            chatListProvider, [raw](const ChatListState &state) { raw->follow(state); },
            FireImmediately::Yes);
        return holder;
    },
    "chatMap");

} // namespace

// --- state ---------------------------------------------------------------------------------------

ChatListState ChatListState::copyWith(const ChatListChanges &c) const
{
    ChatListState next = *this;
    next.pinnedChats = c.pinnedChats.value_or(pinnedChats);
    next.regularChats = c.regularChats.value_or(regularChats);
    next.isLoading = c.isLoading.value_or(isLoading);
    next.isSilentLoading = c.isSilentLoading.value_or(isSilentLoading);
    // Taken as it is, without falling back to the old value: a change that does not name an error
    // clears it. After a failed load, the next setState that only sets isLoading also removes the
    // message.
    next.error = c.error;
    next.isInitialized = c.isInitialized.value_or(isInitialized);
    next.hasMore = c.hasMore.value_or(hasMore);
    next.isLoadingMore = c.isLoadingMore.value_or(isLoadingMore);
    next.isStoreRead = c.isStoreRead.value_or(isStoreRead);
    return next;
}

bool ChatListState::isKnownEmpty() const
{
    // Two empty sections alone may just mean that nothing was read yet. Once the store step is
    // over, an account without conversations counts as empty even while the server request still
    // runs.
    return pinnedChats.isEmpty() && regularChats.isEmpty() && (isStoreRead || isInitialized);
}

QList<ChatItem> ChatListState::allChats() const
{
    // A new list with the pinned rows first, each section in its own order.
    return pinnedChats + regularChats;
}

bool ChatListState::operator==(const ChatListState &o) const
{
    // The flags come first because they are cheap: the rows are walked only when all of them
    // match.
    return isLoading == o.isLoading && isSilentLoading == o.isSilentLoading && error == o.error &&
           isInitialized == o.isInitialized && hasMore == o.hasMore && isLoadingMore == o.isLoadingMore &&
           isStoreRead == o.isStoreRead && sameRows(pinnedChats, o.pinnedChats) &&
           sameRows(regularChats, o.regularChats);
}

void sortNewestFirst(QList<ChatItem> &rows)
{
    // The sort is stable, so rows with the same key keep the order they came in. Keys 100, 300
    // (a), 300 (b) become 300 (a), 300 (b), 100. With an unstable sort, equal rows could swap
    // places on each refresh and look like a change.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ChatItem &a, const ChatItem &b) { return sortKey(a) > sortKey(b); });
}

// --- holder --------------------------------------------------------------------------------------

ChatListNotifier::ChatListNotifier(Ref &ref)
    : m_ref(ref)
    , m_chats(ref.watch(chatServiceProvider))
{
    // Watched for the dependency alone; the value is not used here.
    ref.watch(accountSessionProvider);
    m_ws = &ref.read(webSocketServiceProvider);
    // The write queue starts with a result that is already complete. Without this the first call
    // of inWriteOrder would wait for a write that does not exist, and all later ones would wait
    // behind it.
    m_lastWrite.complete(true);
    setupWebSocketHandlers();
    ref.onDispose([this] { cleanupHandlers(); });
}

ChatListNotifier::~ChatListNotifier() = default;

bool ChatListNotifier::passThrottle()
{
    // The monotonic clock does not jump when the system time is changed. After a start at 1000 ms,
    // a call at 1499 is refused and one at 1500 passes. A refused call does not move the mark, so
    // repeated calls cannot push the next load back. Full loads and silent refreshes share the
    // mark.
    const qint64 now = clock().monotonicMs();
    if (m_lastLoadStartedAt && now - *m_lastLoadStartedAt < kChatListProviderLoadThrottle.count()) {
        return false;
    }
    m_lastLoadStartedAt = now;
    return true;
}

QCoro::Task<> ChatListNotifier::initialize()
{
    // Does nothing once a load has finished, failed or painted stored rows. A call that comes too
    // soon after another load is dropped by the throttle and not queued.
    if (!state().isInitialized) {
        QCoro::Task<> loading = loadFromServer();
        co_await loading;
    }
}

QCoro::Task<> ChatListNotifier::refresh()
{
    // Loads in full even when the list is initialized, but it is still subject to the throttle.
    QCoro::Task<> loading = loadFromServer();
    co_await loading;
}

QCoro::Task<> ChatListNotifier::loadFromServer()
{
    // Disposal is tested first, so a notifier that is no longer in use does not take the
    // throttle's slot.
    if (isDisposed() || !passThrottle()) {
        co_return;
    }
    const QPointer<ChatListNotifier> self(this);
    setState(state().copyWith({.isLoading = true}));
    // Stored rows are painted only over an empty list. On a later reload they could be older than
    // the rows already shown.
    if (state().pinnedChats.isEmpty() && state().regularChats.isEmpty()) {
        QCoro::Task<> painting = loadChatListFromCache();
        co_await painting;
        if (!self || isDisposed()) {
            co_return;
        }
    }
    // Set also when there is no store, when reading it failed or when it was skipped, since
    // nothing more will come from it in this load. isKnownEmpty depends on this.
    if (!state().isStoreRead) {
        setState(state().copyWith({.isStoreRead = true}));
    }
    // Asks again for all pages loaded so far in one request. With three pages loaded it is 3 *
    // kPageSize; asking for one page would cut the list back under a user who has scrolled down.
    const qint64 pageSize = m_pagesLoaded * kPageSize;
    QCoro::Task<ApiResponse<QList<wire::UserChat>>> request = m_chats.getChatList(pageSize);
    const ApiResponse<QList<wire::UserChat>> reply = co_await request;
    if (!self || isDisposed()) {
        co_return;
    }
    // The rows stay as they are and only the error is shown. isInitialized is set all the same, so
    // initialize() does not load again and later refreshes take the silent path.
    if (!reply.isSuccess() || !reply.data) {
        log(kChatListProviderArea, u"Load chat list failed: "_s + reply.message.value_or(QString()));
        setState(state().copyWith(
            {.isLoading = false, .error = reply.message.value_or(QString()), .isInitialized = true}));
        co_return;
    }
    applyServerList(*reply.data, pageSize, LoadKind::Full);
}

QCoro::Task<> ChatListNotifier::silentRefresh()
{
    if (isDisposed() || !passThrottle()) {
        co_return;
    }
    if (!state().isInitialized) {
        // passThrottle() above has just recorded a start. Without clearing it, loadFromServer()
        // would find the mark a moment old and return without loading.
        m_lastLoadStartedAt.reset();
        QCoro::Task<> loading = loadFromServer();
        co_await loading;
        co_return;
    }
    const QPointer<ChatListNotifier> self(this);
    setState(state().copyWith({.isSilentLoading = true}));
    const qint64 pageSize = m_pagesLoaded * kPageSize;
    QCoro::Task<ApiResponse<QList<wire::UserChat>>> request = m_chats.getChatList(pageSize);
    const ApiResponse<QList<wire::UserChat>> reply = co_await request;
    if (!self || isDisposed()) {
        co_return;
    }
    // A failed silent refresh is only logged: the rows stay and no error is put in the state.
    if (!reply.isSuccess() || !reply.data) {
        log(kChatListProviderArea, u"Silent refresh failed: "_s + reply.message.value_or(QString()));
        setState(state().copyWith({.isSilentLoading = false}));
        co_return;
    }
    applyServerList(*reply.data, pageSize, LoadKind::Silent);
}

QCoro::Task<> ChatListNotifier::loadMoreChats()
{
    const ChatListState &now = state();
    // More pages are asked for only when the last reply was full and no other load runs.
    // m_loadingMore is set before the first wait, so a second scroll event in the meantime stops
    // here.
    if (isDisposed() || m_loadingMore || !now.hasMore || now.isLoading || now.isSilentLoading) {
        co_return;
    }
    m_loadingMore = true;
    // Raised before the refresh, because silentRefresh() works out its page size from it. Going
    // from 1 to 2 makes it ask for 2 * kPageSize rows from the start, and the longer list replaces
    // the shorter one.
    ++m_pagesLoaded;
    setState(state().copyWith({.isLoadingMore = true}));
    // Lets the refresh through even if another load started within the last 500 ms.
    m_lastLoadStartedAt.reset();
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<> refreshing = silentRefresh();
    co_await refreshing;
    if (!self || isDisposed()) {
        co_return;
    }
    m_loadingMore = false;
    setState(state().copyWith({.isLoadingMore = false}));
}

void ChatListNotifier::reset()
{
    if (!isDisposed()) {
        // Only the state returns to its defaults. Stored rows, the number of loaded pages and the
        // throttle mark are not touched.
        setState(ChatListState{});
    }
}

QCoro::Task<> ChatListNotifier::loadChatListFromCache()
{
    storage::LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        co_return;
    }
    const QPointer<ChatListNotifier> self(this);
    // The limit is applied after the sort, so the rows read are the kCachedRows with the newest
    // messages.
    QCoro::Task<storage::StoreResult<QList<storage::ChatModel>>> reading =
        db->chatModels().query().sortByLastMessageTimeDesc().limit(kCachedRows).findAll();
    const storage::StoreResult<QList<storage::ChatModel>> records = co_await reading;
    if (!self || isDisposed()) {
        co_return;
    }
    if (!records.ok()) {
        log(kChatListProviderArea, u"Failed to load chat list from cache: "_s + records.error());
        co_return;
    }
    // Nothing is painted and isInitialized stays as it was, so an empty store is not taken for a
    // finished load.
    if (records.value().isEmpty()) {
        co_return;
    }
    QList<ChatItem> pinned;
    QList<ChatItem> regular;
    QSet<QString> seen;
    for (const storage::ChatModel &record : records.value()) {
        // The first record of an id wins. The records come newest first, so that is the one with
        // the latest message.
        if (seen.contains(record.id)) {
            continue;
        }
        seen.insert(record.id);
        ChatItem row = chatItemFromModel(record);
        (row.isPinned ? pinned : regular).append(std::move(row));
    }
    // Done before the state is set, so the identities are already registered when the new rows are
    // shown.
    registerAvatarIdentities(pinned);
    registerAvatarIdentities(regular);
    // Each section is sorted again here, so stored and server rows follow the same rule, including
    // the one for rows without a time.
    sortNewestFirst(pinned);
    sortNewestFirst(regular);
    // The list counts as initialized from here on, while isLoading stays true until the server has
    // replied.
    setState(state().copyWith(
        {.pinnedChats = std::move(pinned), .regularChats = std::move(regular), .isInitialized = true}));
}

// The shared last step of both kinds of load. It builds the sections, publishes them, subscribes
// to the conversations and schedules the copy to the store.
void ChatListNotifier::applyServerList(const QList<wire::UserChat> &entries, qint64 pageSize, LoadKind kind)
{
    std::optional<QString> myUserId;
    if (const std::optional<User> &me = m_ref.read(authServiceProvider).state().user) {
        myUserId = me->id;
    }
    QList<ChatItem> pinned;
    QList<ChatItem> regular;
    QStringList ids;
    QSet<QString> seen;
    seen.reserve(entries.size());
    const QDateTime now = clock().now();
    for (const wire::UserChat &entry : entries) {
        // Repeats are dropped across both sections, so an id cannot end up pinned and regular at
        // once. The first entry the server sent is kept.
        if (seen.contains(entry.chatId)) {
            continue;
        }
        seen.insert(entry.chatId);
        ids.append(entry.chatId);
        ChatItem row = chatItemFromUserChat(entry, myUserId, now);
        (row.isPinned ? pinned : regular).append(std::move(row));
    }
    registerAvatarIdentities(pinned);
    registerAvatarIdentities(regular);
    sortNewestFirst(pinned);
    sortNewestFirst(regular);

    // Counted before repeats were dropped: a full page means there may be more.
    const bool hasMore = entries.size() >= pageSize;
    // For example, with pageSize 40 and 40 entries, one of them a repeat, 39 rows are listed and
    // hasMore is true. If there are exactly 40 conversations, the next load asks for 80, gets 40
    // and turns it off.
    ChatListChanges changes{.hasMore = hasMore};
    // Each kind clears just its own flag. Only a full load marks the list as initialized, as a
    // silent one runs only after that.
    if (kind == LoadKind::Full) {
        changes.isLoading = false;
        changes.isInitialized = true;
    } else {
        changes.isSilentLoading = false;
    }
    // When nothing counts as changed the sections are left out and copyWith keeps the old lists.
    // These still share their buffers, so sameRows answers without comparing rows.
    if (hasListChanges(pinned, regular)) {
        changes.pinnedChats = pinned;
        changes.regularChats = regular;
    }
    setState(state().copyWith(changes));

    if (!ids.isEmpty() && m_ws) {
        m_ws->subscribeChats(ids);
    }
    // A copy of the rows as the server sent them, so later changes to the state do not alter what
    // is mirrored.
    const QList<ChatItem> rows = pinned + regular;
    const MirrorKind mirror = kind == LoadKind::Full ? MirrorKind::KeepMatching : MirrorKind::ReplaceAll;
    afterCurrentStep([this, rows, mirror] {
        spawn(kChatListProviderArea,
              inWriteOrder([this, rows, mirror] { return mirrorToStore(rows, mirror); }));
    });
    if (kind == LoadKind::Full) {
        QStringList avatars;
        for (const ChatItem &row : rows) {
            if (row.avatar && !row.avatar->isEmpty()) {
                avatars.append(*row.avatar);
            }
        }
        // The callback holds its own list of addresses and reads nothing from the notifier when it
        // fires.
        Timer::singleShot(kAvatarPrefetchDelay, this,
                          [avatars] { AvatarCacheManager::prefetchUrls(avatars); });
    }
}

bool ChatListNotifier::hasListChanges(const QList<ChatItem> &pinned, const QList<ChatItem> &regular) const
{
    // Row equality compares exactly the fields a change counts in, in order.
    return pinned != state().pinnedChats || regular != state().regularChats;
}

void ChatListNotifier::registerAvatarIdentities(const QList<ChatItem> &rows) const
{
    for (const ChatItem &row : rows) {
        // Groups and channels have no single peer, and without a peer id there is nothing to
        // register under.
        if (row.type != ChatType::Private || !row.peerUserId) {
            continue;
        }
        // The same peer id is registered twice, once with the peer's uuid and name colour and once
        // with the conversation's id, so both are tied to one user.
        AvatarIdentity::registerIdentity(*row.peerUserId, row.peerUserUuid, row.nicknameColor);
        AvatarIdentity::registerIdentity(*row.peerUserId, row.id);
    }
}

// --- rows ----------------------------------------------------------------------------------------

std::optional<ChatItem> ChatListNotifier::findChatById(const QString &chatId) const
{
    // The pinned section is searched first. The result is a copy, so callers can keep it across a
    // wait as the row's former value while the list changes.
    for (const QList<ChatItem> *section : {&state().pinnedChats, &state().regularChats}) {
        const qsizetype at = chatListProviderIndexOfId(*section, chatId);
        if (at >= 0) {
            return section->at(at);
        }
    }
    return std::nullopt;
}

void ChatListNotifier::setSections(QList<ChatItem> pinned, QList<ChatItem> regular)
{
    // Both sections go into one state change. A row that moves between them is therefore not seen
    // in both, or in neither, along the way.
    setState(state().copyWith({.pinnedChats = std::move(pinned), .regularChats = std::move(regular)}));
}

void ChatListNotifier::updateChat(const ChatItem &row)
{
    if (isDisposed()) {
        return;
    }
    // Works on copies, and writing to them separates them from the lists in the state. The old
    // state stays whole, so it can still be compared with the new one.
    QList<ChatItem> pinned = state().pinnedChats;
    QList<ChatItem> regular = state().regularChats;
    for (QList<ChatItem> *section : {&pinned, &regular}) {
        for (ChatItem &listed : *section) {
            if (listed.id == row.id) {
                // The row is replaced where it stands. Neither a newer message time nor a
                // different isPinned moves it; moveToTop and togglePin do that.
                listed = row;
            }
        }
    }
    setSections(std::move(pinned), std::move(regular));
    updateChatInCache(row);
}

void ChatListNotifier::removeChat(const QString &chatId)
{
    if (isDisposed()) {
        return;
    }
    // Changes only what is listed. Stored rows and messages stay until wipeStoredChat removes
    // them.
    setSections(withoutId(state().pinnedChats, chatId), withoutId(state().regularChats, chatId));
}

void ChatListNotifier::moveToTop(const ChatItem &row)
{
    if (isDisposed()) {
        return;
    }
    // One pass per section; the section the row is not in stays the same list unless it held the row.
    const QList<ChatItem> &pinned = state().pinnedChats;
    const QList<ChatItem> &regular = state().regularChats;
    // The row's own isPinned picks the section, so this also moves a row whose flag has changed. A
    // row that was not listed is added.
    if (row.isPinned) {
        setSections(headedBy(row, pinned),
                    chatListProviderIndexOfId(regular, row.id) < 0 ? regular : withoutId(regular, row.id));
    } else {
        setSections(chatListProviderIndexOfId(pinned, row.id) < 0 ? pinned : withoutId(pinned, row.id),
                    headedBy(row, regular));
    }
    updateChatInCache(row);
}

void ChatListNotifier::prependRegular(const ChatItem &row)
{
    if (!isDisposed()) {
        // Does not look for a row with the same id, and writes nothing to the store. The pinned
        // section stays above it.
        setSections(state().pinnedChats, QList<ChatItem>{row} + state().regularChats);
    }
}

// Undoes one field after the server has refused a change. If unread went from 3 to 0 and a new
// message text came in before the refusal, the count returns to 3 and the new text stays. A row
// removed meanwhile is not brought back. Because it goes through updateChat, the stored row is
// corrected too.
void ChatListNotifier::rollBackField(const QString &chatId,
                                     const std::function<ChatItem(const ChatItem &)> &restore)
{
    // The row as it is now: whatever else changed on it meanwhile (a new message) stays.
    if (const std::optional<ChatItem> now = findChatById(chatId)) {
        updateChat(restore(*now));
    }
}

// --- local store ---------------------------------------------------------------------------------

void ChatListNotifier::afterCurrentStep(std::function<void()> work)
{
    const QPointer<ChatListNotifier> self(this);
    Timer::singleShot(kAfterCurrentStep, this, [self, work = std::move(work)] {
        // A notifier can be disposed before it is destroyed, so both are tested. This is what lets
        // the callers capture a bare this in their work.
        if (self && !self->isDisposed()) {
            work();
        }
    });
}

QCoro::Task<> ChatListNotifier::inWriteOrder(std::function<QCoro::Task<>()> write)
{
    // Takes the present end of the queue to wait on and puts its own result there before the first
    // wait, so the order of calls is the order of writes. With writes A, B and C, B waits for A's
    // result and C for B's, even if all three were started in the same moment.
    PendingResult<bool> previous = m_lastWrite;
    PendingResult<bool> mine;
    m_lastWrite = mine;
    const QPointer<ChatListNotifier> self(this);
    co_await previous;
    // If the notifier is gone the write is skipped, since it would use the notifier's members.
    if (self) {
        QCoro::Task<> writing = write();
        co_await writing;
    }
    // Completed even when the write was skipped or failed; otherwise each later write in the queue
    // would wait forever.
    mine.complete(true);
}

void ChatListNotifier::updateChatInCache(const ChatItem &row)
{
    // The row is copied now, but takes its place in the write queue only when the timer fires.
    afterCurrentStep(
        [this, row] { spawn(kChatListProviderArea, inWriteOrder([this, row] { return writeRow(row); })); });
}

QCoro::Task<> ChatListNotifier::writeRow(ChatItem row)
{
    storage::LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db || isDisposed()) {
        co_return;
    }
    const storage::ChatModel record = chatModelFromItem(row, clock().now());
    // Captures the record by reference. That holds because the record lives in this coroutine's
    // frame, which stays until the write has been awaited.
    std::function<void(storage::WriteTxn &)> put = [&record](storage::WriteTxn &txn) {
        txn.chatModels().put(record);
    };
    QCoro::Task<storage::StoreStatus> writing = db->writeTxn(std::move(put));
    const storage::StoreStatus status = co_await writing;
    if (!status.ok() && !storage::isToldByTheStore(status)) {
        log(kChatListProviderArea, u"Failed to update chat in cache: "_s + status.error());
    }
}

QCoro::Task<> ChatListNotifier::mirrorToStore(QList<ChatItem> rows, MirrorKind kind)
{
    storage::LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db || isDisposed()) {
        co_return;
    }
    QList<storage::ChatModel> records;
    records.reserve(rows.size());
    const QDateTime now = clock().now();
    for (const ChatItem &row : rows) {
        records.append(chatModelFromItem(row, now));
    }
    std::function<void(storage::WriteTxn &)> body;
    // Declared outside the branch because the transaction body refers to it and runs only after
    // the branch has ended.
    QList<qint64> stale;
    // Two ways to the same set of rows. This one reads the store first and deletes only what the
    // server no longer lists; the other clears the table and fills it again. An empty server list
    // leaves the table empty in both.
    if (kind == MirrorKind::KeepMatching) {
        const QPointer<ChatListNotifier> self(this);
        QCoro::Task<storage::StoreResult<QList<storage::ChatModel>>> reading = db->chatModels().findAll();
        const storage::StoreResult<QList<storage::ChatModel>> stored = co_await reading;
        if (!self || isDisposed()) {
            co_return;
        }
        if (!stored.ok()) {
            log(kChatListProviderArea, u"Failed to cache chat list: "_s + stored.error());
            co_return;
        }
        QSet<QString> kept;
        kept.reserve(rows.size());
        for (const ChatItem &row : rows) {
            kept.insert(row.id);
        }
        // With A, B and C stored and B and D from the server, A and C become stale. They are
        // collected by store key, which is what deleteAll takes here. B is overwritten and D
        // added.
        for (const storage::ChatModel &record : stored.value()) {
            if (!kept.contains(record.id)) {
                stale.append(record.storeId());
            }
        }
        // Deleting and writing share one transaction, so the table is not left with the old rows
        // gone and the new ones missing.
        body = [&stale, &records](storage::WriteTxn &txn) {
            if (!stale.isEmpty()) {
                txn.chatModels().deleteAll(stale);
            }
            txn.chatModels().putAll(records);
        };
    } else {
        body = [&records](storage::WriteTxn &txn) {
            txn.chatModels().clear();
            txn.chatModels().putAll(records);
        };
    }
    // The store may have been closed or replaced while the stored rows were read.
    db = m_ref.read(localDbProvider).get();
    if (!db) {
        co_return;
    }
    QCoro::Task<storage::StoreStatus> writing = db->writeTxn(std::move(body));
    const storage::StoreStatus status = co_await writing;
    if (!status.ok() && !storage::isToldByTheStore(status)) {
        log(kChatListProviderArea, u"Failed to cache chat list: "_s + status.error());
    }
}

QCoro::Task<> ChatListNotifier::wipeStoredChat(QString chatId)
{
    // Waits its turn behind writes already in the queue. If it ran at once, an earlier mirror that
    // still holds this conversation could write it back after the wipe.
    QCoro::Task<> wiping = inWriteOrder([this, chatId] { return wipeNow(chatId); });
    co_await wiping;
}

QCoro::Task<> ChatListNotifier::wipeNow(QString chatId)
{
    storage::LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        co_return;
    }
    // Messages and conversation go in one transaction, so a failure cannot leave messages behind
    // for a conversation that is gone.
    std::function<void(storage::WriteTxn &)> wipe = [&chatId](storage::WriteTxn &txn) {
        txn.messageModels().deleteWhere(storage::MessageModelQuery().chatIdEqualTo(chatId));
        txn.chatModels().deleteWhere(storage::ChatModelQuery().idEqualTo(chatId));
    };
    QCoro::Task<storage::StoreStatus> writing = db->writeTxn(std::move(wipe));
    const storage::StoreStatus status = co_await writing;
    if (!status.ok() && !storage::isToldByTheStore(status)) {
        log(kChatListProviderArea, u"Failed to delete chat from the local store: "_s + status.error());
    }
}

// --- operations on one conversation --------------------------------------------------------------

void ChatListNotifier::markAsRead(const QString &chatId)
{
    const std::optional<ChatItem> row = findChatById(chatId);
    // With nothing unread there is neither a row to change nor a reason to ask the server.
    if (!row || row->unreadCount <= 0 || isDisposed()) {
        return;
    }
    // The count drops at once. It is not restored if the request fails; that is only logged.
    updateChat(row->copyWith({.unreadCount = 0}));
    spawn(kChatListProviderArea, chatListProviderLogFailure(m_chats.markAsRead(chatId), u"Mark as read"_s));
}

void ChatListNotifier::clearActiveChatId(const QString &chatId)
{
    // Clears only if this conversation is still the active one. When B was opened before the
    // screen of A closes, the late call for A leaves B active.
    if (activeChatId == chatId) {
        activeChatId.reset();
    }
}

void ChatListNotifier::updateLastMessage(const QString &chatId, const QString &text, MessageItemType kind)
{
    const std::optional<ChatItem> row = findChatById(chatId);
    if (!row) {
        return;
    }
    // Shows the user's own message in the list, stamped with the local clock, and puts the row at
    // the head of its section. No request is sent here, and an unlisted conversation is ignored.
    moveToTop(row->copyWith({.lastMessage = text,
                             .lastMessageTime = clock().now(),
                             .lastMessageType = kind,
                             .isSentByMe = true}));
}

QCoro::Task<> ChatListNotifier::toggleUnread(QString chatId)
{
    const std::optional<ChatItem> row = findChatById(chatId);
    if (!row || isDisposed()) {
        co_return;
    }
    const qint64 previous = row->unreadCount;
    // Any unread count becomes 0, and 0 becomes 1 as a mark. The old number is kept for the undo,
    // because 5 cannot be worked out again from 0.
    updateChat(row->copyWith({.unreadCount = previous == 0 ? 1 : 0}));
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<qint64>> request = m_chats.toggleUnread(chatId);
    const ApiResponse<qint64> reply = co_await request;
    // On success the row keeps the value set above; the number in the reply is not used.
    if (!self || isDisposed() || reply.isSuccess()) {
        co_return;
    }
    log(kChatListProviderArea, u"Toggle unread failed: "_s + reply.message.value_or(QString()));
    rollBackField(chatId,
                  [previous](const ChatItem &now) { return now.copyWith({.unreadCount = previous}); });
}

QCoro::Task<> ChatListNotifier::toggleMute(QString chatId)
{
    const std::optional<ChatItem> row = findChatById(chatId);
    if (!row || isDisposed()) {
        co_return;
    }
    // Takes the same course as toggleUnread: change the row, ask the server, and restore just this
    // field if it refuses.
    const bool previous = row->isMuted;
    updateChat(row->copyWith({.isMuted = !previous}));
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<bool>> request = m_chats.toggleMuteChat(chatId);
    const ApiResponse<bool> reply = co_await request;
    if (!self || isDisposed() || reply.isSuccess()) {
        co_return;
    }
    log(kChatListProviderArea, u"Toggle mute failed: "_s + reply.message.value_or(QString()));
    rollBackField(chatId, [previous](const ChatItem &now) { return now.copyWith({.isMuted = previous}); });
}

QCoro::Task<> ChatListNotifier::togglePin(QString chatId)
{
    const std::optional<ChatItem> previous = findChatById(chatId);
    if (isDisposed() || !previous) {
        co_return;
    }
    const ChatItem next = previous->copyWith({.isPinned = !previous->isPinned});
    if (next.isPinned) {
        // The row goes to the head of its new section whatever its message time. The next server
        // list that counts as changed puts it in order by time.
        setSections(QList<ChatItem>{next} + state().pinnedChats, withoutId(state().regularChats, chatId));
    } else {
        setSections(withoutId(state().pinnedChats, chatId), QList<ChatItem>{next} + state().regularChats);
    }
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<bool>> request = m_chats.togglePin(chatId);
    const ApiResponse<bool> reply = co_await request;
    if (!self || isDisposed() || reply.isSuccess()) {
        co_return;
    }
    log(kChatListProviderArea, u"Toggle pin failed: "_s + reply.message.value_or(QString()));
    // A conversation dropped meanwhile (deleted, left) does not come back.
    if (!findChatById(chatId)) {
        co_return;
    }
    // Taken out of both sections before it is put back, since a refresh during the request may
    // have moved it. Otherwise it could be listed twice.
    const QList<ChatItem> pinned = withoutId(state().pinnedChats, chatId);
    const QList<ChatItem> regular = withoutId(state().regularChats, chatId);
    if (previous->isPinned) {
        setSections(QList<ChatItem>{*previous} + pinned, regular);
    } else {
        setSections(pinned, QList<ChatItem>{*previous} + regular);
    }
}

QCoro::Task<bool> ChatListNotifier::hideChatFromServer(QString chatId)
{
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.hideChat(chatId);
    const ApiResponse<Json> reply = co_await request;
    // Unlike deleteChat, the row leaves the list only after the server has agreed, so there is
    // nothing to undo. The stored messages are kept.
    if (!self || isDisposed() || !reply.isSuccess()) {
        co_return false;
    }
    removeChat(chatId);
    co_return true;
}

QCoro::Task<bool> ChatListNotifier::deleteChat(QString chatId)
{
    if (isDisposed()) {
        co_return false;
    }
    const std::optional<ChatItem> row = findChatById(chatId);
    // The position must be read before removeChat, as it is needed to put the row back. It is -1
    // only when there is no row, and then it is not used.
    const qsizetype at =
        row ? chatListProviderIndexOfId(row->isPinned ? state().pinnedChats : state().regularChats, chatId)
            : -1;
    removeChat(chatId);

    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.hideChat(chatId);
    const ApiResponse<Json> reply = co_await request;
    if (!self || isDisposed()) {
        co_return false;
    }
    if (!reply.isSuccess()) {
        log(kChatListProviderArea, u"Delete chat failed: "_s + reply.message.value_or(QString()));
        // Back where it stood, unless the conversation came back meanwhile.
        if (row && !findChatById(chatId)) {
            QList<ChatItem> pinned = state().pinnedChats;
            QList<ChatItem> regular = state().regularChats;
            QList<ChatItem> &section = row->isPinned ? pinned : regular;
            // The section may have shrunk during the request. A row that stood at 5 in a section
            // that now has 3 rows goes in at 3, the end, as inserting past the end is not allowed.
            section.insert(std::min(at, section.size()), *row);
            setSections(std::move(pinned), std::move(regular));
        }
        co_return false;
    }
    // The stored messages are wiped only after the server has agreed, so a refused deletion loses
    // nothing.
    QCoro::Task<> wiping = wipeStoredChat(chatId);
    co_await wiping;
    co_return true;
}

void ChatListNotifier::markChatDissolved(const QString &chatId)
{
    if (isDisposed()) {
        return;
    }
    QList<ChatItem> pinned = state().pinnedChats;
    QList<ChatItem> regular = state().regularChats;
    for (QList<ChatItem> *section : {&pinned, &regular}) {
        for (ChatItem &row : *section) {
            if (row.id == chatId) {
                // The conversation stays in its place and is only marked. Nothing is sent to the
                // server or written to the store.
                row = row.copyWith({.isDissolved = true});
            }
        }
    }
    setSections(std::move(pinned), std::move(regular));
}

QCoro::Task<std::optional<ChatItem>>
ChatListNotifier::createPrivateChatFromServer(QString targetUserId, QString name,
                                              std::optional<QString> avatar)
{
    for (const QList<ChatItem> *section : {&state().pinnedChats, &state().regularChats}) {
        for (const ChatItem &row : *section) {
            // An existing private conversation with this user is returned without a request. The
            // caller may pass either the numeric id or the uuid, so both are compared.
            if (row.type == ChatType::Private &&
                (row.peerUserId == targetUserId || row.peerUserUuid == targetUserId)) {
                co_return row;
            }
        }
    }
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<wire::Chat>> request =
        m_chats.createChat(ChatType::Private, {.memberIds = QStringList{targetUserId}});
    const ApiResponse<wire::Chat> reply = co_await request;
    if (!reply.isSuccess() || !reply.data) {
        co_return std::nullopt;
    }
    ChatItem row{.id = reply.data->uuid, .name = name, .avatar = avatar, .createdAt = reply.data->createdAt};
    // A uuid has dashes; a numeric id has none.
    if (targetUserId.contains(u'-')) {
        row.peerUserUuid = targetUserId;
    } else {
        row.peerUserId = targetUserId;
    }
    // The conversation exists on the server by now, so the caller gets its row even if there is no
    // list left to add it to.
    if (!self || isDisposed()) {
        co_return row;
    }
    // The reply may name a conversation that is already listed. Its row is used as it stands,
    // because prependRegular would add a second one.
    if (const std::optional<ChatItem> listed = findChatById(row.id)) {
        row = *listed;
        if (m_ws) {
            m_ws->subscribeChats({row.id});
        }
    } else {
        addCreatedRow(row);
    }
    co_return row;
}

QCoro::Task<std::optional<ChatItem>> ChatListNotifier::createGroupFromServer(QString name,
                                                                             QStringList memberIds,
                                                                             std::optional<QString> avatar,
                                                                             bool isPublic)
{
    // Same as createGroup, but the reason for a refusal is dropped: the caller gets either the row
    // or nullopt.
    QCoro::Task<CreateChatOutcome> creating = createGroup(name, memberIds, avatar, isPublic);
    co_return (co_await creating).chat;
}

QCoro::Task<std::optional<ChatItem>> ChatListNotifier::createChannelFromServer(QString name,
                                                                               QString description,
                                                                               bool isPublic,
                                                                               std::optional<QString> avatar)
{
    QCoro::Task<CreateChatOutcome> creating = createChannel(name, description, isPublic, avatar);
    co_return (co_await creating).chat;
}

QCoro::Task<CreateChatOutcome> ChatListNotifier::createGroup(QString name, QStringList memberIds,
                                                             std::optional<QString> avatar, bool isPublic)
{
    // Passes what the server is asked for together with a half-filled row. createSharedChat
    // completes the row from the reply.
    QCoro::Task<CreateChatOutcome> creating = createSharedChat(
        ChatType::Group, {.name = name, .memberIds = memberIds, .isPublic = isPublic, .avatar = avatar},
        ChatItem{.name = name, .lastMessage = nimbrel::tr(u"ch_group_created"_s), .members = memberIds});
    co_return co_await creating;
}

QCoro::Task<CreateChatOutcome> ChatListNotifier::createChannel(QString name,
                                                               std::optional<QString> description,
                                                               bool isPublic, std::optional<QString> avatar)
{
    // A description of only spaces is sent as none. One with text is sent as typed, including
    // spaces at its ends.
    if (description && description->trimmed().isEmpty()) {
        description.reset();
    }
    // The creator is the one member a new channel has.
    QCoro::Task<CreateChatOutcome> creating = createSharedChat(
        ChatType::Channel, {.name = name, .description = description, .isPublic = isPublic, .avatar = avatar},
        ChatItem{.name = name,
                 .lastMessage = nimbrel::tr(u"ch_channel_created"_s),
                 .members = {u"me"_s},
                 .description = description});
    co_return co_await creating;
}

QCoro::Task<CreateChatOutcome> ChatListNotifier::createSharedChat(ChatType type, ChatCreation creation,
                                                                  ChatItem row)
{
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<wire::Chat>> request = m_chats.createChat(type, creation);
    const ApiResponse<wire::Chat> reply = co_await request;
    if (!reply.isSuccess() || !reply.data) {
        // Only a failed reply with a text counts as a refusal the user can be told about. A
        // success without data also creates no row, but its message is not passed on as a reason.
        const bool hasMessage = !reply.isSuccess() && reply.message && !reply.message->isEmpty();
        co_return CreateChatOutcome{.chat = std::nullopt,
                                    .refusal = hasMessage ? reply.message : std::nullopt};
    }
    row.id = reply.data->uuid;
    // The server's name wins and the typed one is the fallback. The avatar comes from the server
    // alone, so one that was asked for but not returned is not shown.
    row.name = chatListProviderTextOr(reply.data->name, row.name);
    row.avatar = reply.data->avatar;
    row.lastMessageTime = clock().now();
    row.type = type;
    row.createdAt = reply.data->createdAt;
    if (self && !isDisposed()) {
        addCreatedRow(row);
    }
    co_return CreateChatOutcome{.chat = row, .refusal = std::nullopt};
}

void ChatListNotifier::addCreatedRow(const ChatItem &row)
{
    prependRegular(row);
    // applyServerList subscribes only to the ids in a server list. A new conversation has not been
    // in one yet, so it is subscribed here.
    if (m_ws) {
        m_ws->subscribeChats({row.id});
    }
}

QCoro::Task<JoinChatResult> ChatListNotifier::joinChatFromServer(QString chatId)
{
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.joinChat(chatId);
    const ApiResponse<Json> reply = co_await request;
    if (!self || isDisposed()) {
        co_return JoinChatResult{};
    }
    if (!reply.isSuccess()) {
        co_return JoinChatResult{.error = reply.message};
    }
    JoinChatResult result{.success = true};
    // Both fields are optional. A body that is missing or not an object leaves the result as a
    // plain success.
    if (reply.data && reply.data->is_object()) {
        result.requiresApproval = wire::isTrue(*reply.data, "requires_approval");
        const auto message = reply.data->find("message");
        if (message != reply.data->end() && message->is_string()) {
            result.message = QString::fromStdString(message->get<std::string>());
        }
    }
    // The user is not a member yet, so the list stays as it is and the conversation's details are
    // not requested.
    if (result.requiresApproval) {
        co_return result;
    }
    QCoro::Task<ApiResponse<wire::Chat>> details = m_chats.getChat(chatId);
    const ApiResponse<wire::Chat> chat = co_await details;
    if (!self || isDisposed()) {
        co_return result;
    }
    // Shows a first row from the details. If they could not be fetched, the join still counts as a
    // success and the refresh below may bring the row.
    if (chat.isSuccess() && chat.data && !findChatById(chatId)) {
        prependRegular(ChatItem{.id = chat.data->uuid,
                                .name = chatListProviderTextOr(chat.data->name, nimbrel::tr(u"ch_unknown"_s)),
                                .avatar = chat.data->avatar,
                                .lastMessageTime = clock().now(),
                                .type = chat.data->type,
                                .createdAt = chat.data->createdAt});
    }
    // Not awaited, so the caller learns of the join without waiting for the list. The throttle may
    // drop this refresh if a load began less than 500 ms ago.
    spawn(kChatListProviderArea, refresh());
    co_return result;
}

QCoro::Task<LeaveChatResult> ChatListNotifier::leaveChatFromServer(QString chatId)
{
    const QPointer<ChatListNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_chats.leaveChat(chatId);
    const ApiResponse<Json> reply = co_await request;
    if (!self || isDisposed()) {
        co_return LeaveChatResult{};
    }
    if (!reply.isSuccess()) {
        co_return LeaveChatResult{.error = reply.message};
    }
    removeLeftChat(chatId);
    co_return LeaveChatResult{.success = true};
}

void ChatListNotifier::removeLeftChat(const QString &chatId)
{
    if (isDisposed()) {
        return;
    }
    // The row and the open desktop view go at once, while wiping the store and hiding on the
    // server continue in the background.
    removeChat(chatId);
    closeDesktopChat(m_ref.container(), chatId);
    spawn(kChatListProviderArea, forgetLeftChat(chatId));
}

QCoro::Task<> ChatListNotifier::forgetLeftChat(QString chatId)
{
    const QPointer<ChatListNotifier> self(this);
    // The local copy is wiped first and does not depend on the server, so it is gone even when the
    // hide request fails.
    QCoro::Task<> wiping = wipeStoredChat(chatId);
    co_await wiping;
    if (!self || isDisposed()) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> hiding = m_chats.hideChat(chatId);
    const ApiResponse<Json> reply = co_await hiding;
    // No member of the notifier is used after this wait, so it needs no further check that the
    // notifier is still there.
    if (!reply.isSuccess()) {
        log(kChatListProviderArea, u"Hide left chat failed: "_s + reply.message.value_or(QString()));
    }
}

// --- providers -----------------------------------------------------------------------------------

const Provider<ChatListNotifier>
    chatListProvider([](Ref &ref) { return std::make_unique<ChatListNotifier>(ref); }, "chatList");

const FamilyProvider<ChatByIdNotifier, QString> chatByIdProvider(
    [](Ref &ref, const QString &chatId) {
        const ChatMapNotifier &map = ref.watch(chatMapProvider);
        // Starts with the row the map holds now, or with nullopt. If the conversation is listed
        // later, the map names its id as changed and the listener below fills it in.
        auto holder = std::make_unique<ChatByIdNotifier>(map.row(chatId));
        ChatByIdNotifier *raw = holder.get();
        ref.listen(chatMapProvider, [raw, source = &map, chatId](const ChatMapUpdate &update) {
            // Each holder does one lookup in the set of changed ids and stops there if its own is
            // not among them, so one new message does not make the holders of other conversations
            // copy their rows.
            if (update.changed.contains(chatId)) {
                raw->set(source->row(chatId));
            }
        });
        return holder;
    },
    FamilyOptions{.neverRelease = true}, "chatById");

const Provider<ChatEditModeNotifier> chatEditModeProvider(
    [](Ref &ref) {
        // The value is not used; the watch ties edit mode to the account session, and a newly
        // built holder starts with edit mode off.
        ref.watch(accountSessionProvider);
        return std::make_unique<ChatEditModeNotifier>(false);
    },
    "chatEditMode");

} // namespace nimbrel
