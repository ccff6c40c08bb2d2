/*
 * Keeps one chat's messages as a list running newest first, fed from the local store and from
 * server pages, and derives from it a map by message id and a selection of one message. The first
 * load merges stored rows, then lays the newest server page over them; older pages come from the
 * store first and from the server when the store falls short. m_hasMore and m_nextBeforeSeq carry
 * the paging position from call to call, and the shape that setList records decides how the next
 * merge is done. After a wait, coroutines check through a QPointer that the notifier still exists
 * before touching its members again.
 */
#include "features/chat/providers/message_list_provider.h"

#include "core/utils/json.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_config.h"
#include "core/services/api/auth_service.h"
#include "core/services/api/chat_service.h"
#include "core/services/api/websocket_provider.h"
#include "core/services/chat_image_cache_manager.h"
#include "core/services/storage/local_db_provider.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/log.h"
#include "core/utils/owned_delay.h"
#include "features/chat/providers/message_history_run.h"
#include "features/chat/providers/message_list_order.h"
#include "features/chat/providers/message_store_mapping.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kMessageListProviderArea = u"Message";
constexpr QStringView kProviderArea = u"MessageProvider";

using storage::LocalDatabase;
using storage::MessageModel;
using storage::MessageModelQuery;
using storage::WriteTxn;

// Gives null when there is no platform, so callers must test the result before reading or writing
// preferences.
PreferenceStore *messageListProviderPreferences()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

QString messageListProviderErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Goes by time alone, unlike compareMessages, which puts confirmed messages in order of sequence
// number. Messages with equal times keep their order in the reply. cursorAfter relies on this
// order when it takes the last item as the oldest, and loadMessages when it takes the first as the
// newest.
void sortMessagesNewestFirst(QList<MessageItem> &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const MessageItem &a, const MessageItem &b) { return a->createdAt > b->createdAt; });
}

// The smallest sequence number above 0 among the messages of a reply.
std::optional<qint64> smallestSeq(const QList<wire::Message> &messages)
{
    std::optional<qint64> smallest;
    for (const wire::Message &m : messages) {
        if (m.seq > 0 && (!smallest || m.seq < *smallest)) {
            smallest = m.seq;
        }
    }
    return smallest;
}

// The smallest sequence number above 0 among the items.
std::optional<qint64> oldestSeqOf(const QList<MessageItem> &items)
{
    std::optional<qint64> oldest;
    for (const MessageItem &item : items) {
        if (item->seq > 0 && (!oldest || item->seq < *oldest)) {
            oldest = item->seq;
        }
    }
    return oldest;
}

// The page-to-page cursor after a server page: its smallest sequence number, else the sequence
// number of its oldest item; none for an empty page.
std::optional<qint64> cursorAfter(const QList<wire::Message> &reply, const QList<MessageItem> &sorted)
{
    // The number comes from the reply, not from the items, because itemsOf leaves out messages the
    // user deleted. If a page runs from 70 down to 21 and 21 was deleted, the cursor is still 21,
    // so the next request does not cover the same ground again.
    if (const std::optional<qint64> smallest = smallestSeq(reply)) {
        return smallest;
    }
    if (sorted.isEmpty()) {
        return std::nullopt;
    }
    return sorted.last()->seq;
}

// The address of a picture to warm up: "/uploads..." on the API origin, another relative address on
// the origin after a "/", anything else unchanged. The origin keeps the scheme of the configured host
// (https, or http on a loopback host given for development and tests).
QString prefetchAddress(const QString &address)
{
    if (address.startsWith(u"/uploads")) {
        return ApiConfig::apiOrigin() + address;
    }
    if (!address.startsWith(u"http") && !address.startsWith(u'/')) {
        return ApiConfig::apiOrigin() + u'/' + address;
    }
    // A path such as "/other/a.jpg" ends up here as it came; prefetchMediaThumbnails then passes
    // over it, since it does not start with "http".
    return address;
}

// A video is warmed up through its thumbnail, so the video itself is not fetched. Other types give
// none, which the caller skips in the same way as an empty address.
std::optional<QString> messageListProviderPictureOf(const MessageItem &item)
{
    if (item->type == MessageItemType::Image) {
        return item->mediaUrl;
    }
    if (item->type == MessageItemType::Video) {
        return item->thumbnail;
    }
    return std::nullopt;
}

} // namespace

MessageListNotifier::MessageListNotifier(Ref &ref, QString chatId)
    : m_ref(ref)
    , m_chatId(std::move(chatId))
    , m_chatService(&ref.watch(chatServiceProvider))
    , m_webSocket(&ref.watch(webSocketServiceProvider))
{
    ref.watch(accountSessionProvider);
    // The id and name are copied once, when the notifier is made. itemsOf hands the id to each
    // conversion of a server message, so it has to be set before the first load.
    if (const std::optional<User> &user = ref.read(authServiceProvider).state().user) {
        m_currentUserId = user->uuid;
        m_currentUserName = user->nickname.isEmpty() ? user->username : user->nickname;
    }
    // An own message still in Sending holds the provider alive. mounted() is tested first so that
    // hasPendingSends does not read the state of a notifier that is already unmounted.
    ref.keepAliveWhile([this] { return mounted() && hasPendingSends(); });
    registerHandlers();
    ref.onDispose([this] { unregisterHandlers(); });
}

MessageListNotifier::~MessageListNotifier() = default;

// The shape is recorded before the state changes, because a watcher may start a merge from inside
// the change and mergeKeepingRun would then read the flag. Pass Settled only for a list that is in
// order and has no two entries sharing a key: mergeIntoSettled relies on both and does not check
// them for the entries it leaves alone.
void MessageListNotifier::setList(QList<MessageItem> next, ListShape shape)
{
    m_listSettled = shape == ListShape::Settled;
    setState(std::move(next));
}

// Cuts the list down to its newest `count` entries and makes the rest loadable again. The count
// must be at least 1, as the last kept entry is looked at. Nothing happens while an older page is
// loading, since that page is about to be attached below the present end of the list.
void MessageListNotifier::releaseOlderThan(qsizetype count)
{
    if (!mounted() || m_isLoadingMore || state().size() <= count) {
        return;
    }
    QList<MessageItem> kept = state().mid(0, count);
    // The list runs unconfirmed copies first: none of them is among the released.
    if (!kept.last().isConfirmed()) {
        return;
    }
    // The cursor moves up to the kept messages before the list changes: a watcher may ask for the
    // next older page from inside the change, and that page must start right below them.
    m_hasMore = true;
    m_nextBeforeSeq = oldestSeqOf(kept);
    setList(std::move(kept), currentShape());
}

bool MessageListNotifier::hasPendingSends() const
{
    return std::any_of(state().cbegin(), state().cend(), [](const MessageItem &item) {
        return item->isMe && item->status == MessageStatus::Sending;
    });
}

bool MessageListNotifier::contains(const QString &messageId) const
{
    return std::any_of(state().cbegin(), state().cend(),
                       [&messageId](const MessageItem &item) { return item->id == messageId; });
}

bool MessageListNotifier::holdsCopyOf(const MessageItem &item) const
{
    return std::any_of(state().cbegin(), state().cend(),
                       [&item](const MessageItem &listed) { return listed.sharesKeyWith(item); });
}

std::optional<qint64> MessageListNotifier::oldestLoadedSeq() const
{
    return oldestSeqOf(state());
}

// Looks at the whole list instead of its last entry, because list order is not time order:
// unconfirmed entries come first and confirmed ones go by sequence number. An empty list gives an
// invalid date, so loadOlder asks the store only when the list has entries.
QDateTime MessageListNotifier::oldestLoadedCreatedAt() const
{
    QDateTime oldest;
    for (const MessageItem &item : state()) {
        if (!oldest.isValid() || item->createdAt < oldest) {
            oldest = item->createdAt;
        }
    }
    return oldest;
}

// The items go behind the list in the merge, so their copies win over listed ones unless that
// would replace a confirmed copy with an unconfirmed one. Passing 1 as the covered number means
// that nothing is cut from the result.
void MessageListNotifier::mergeAfterList(const QList<MessageItem> &items)
{
    mergeKeepingRun(items, 1);
}

// Merges the items behind the list and, when coveredDownTo is above 1, keeps only the part that
// unbrokenRun returns. The caller vouches that the messages from coveredDownTo upwards are known
// without a gap. The result is the number of messages held out, which loadMessages uses to decide
// whether a hole needs filling.
qsizetype MessageListNotifier::mergeKeepingRun(const QList<MessageItem> &items, qint64 coveredDownTo)
{
    QList<MessageItem> merged;
    ListShape shape = ListShape::Unknown;
    if (m_listSettled) {
        SettledMerge settled = mergeIntoSettled(state(), items);
        merged = std::move(settled.items);
        shape = settled.settled ? ListShape::Settled : ListShape::Unknown;
    } else {
        // The shape stays Unknown here because a full merge can still leave a shared key. With
        // entries "a" and "b" listed, an item with id "a" and client id "b" is merged into the
        // first entry, which then shares "b" with the second.
        merged = reconcileMessages(state() + items);
    }
    if (coveredDownTo <= 1) {
        setList(std::move(merged), shape);
        return 0;
    }
    // Leaving messages out of a list keeps its order and keys apart: a settled list stays settled.
    UnbrokenRun run = unbrokenRun(merged, coveredDownTo);
    setList(std::move(run.items), shape);
    return run.dropped;
}

// Keeps the first row of each id and the order of the rows. Both callers query by time, latest
// first, so the latest copy is the one kept. The result can be shorter than the input, which
// loadMoreFromLocal allows for in its counts.
QList<MessageItem> MessageListNotifier::itemsOfRows(const QList<MessageModel> &rows)
{
    QSet<QString> seen;
    QList<MessageItem> items;
    items.reserve(rows.size());
    for (const MessageModel &row : rows) {
        if (!seen.contains(row.id)) {
            seen.insert(row.id);
            items.append(messageModelToItem(row));
        }
    }
    return items;
}

// Offers each entry with this id to `change`, which returns a replacement or none to leave the
// entry alone, and returns the replaced entries. The list keeps its recorded shape, so a
// replacement must not move the entry in list order or give it a key that another entry holds.
// When nothing was replaced, the state is not set and watchers hear nothing.
QList<MessageItem>
MessageListNotifier::changeItems(const QString &msgId,
                                 const std::function<std::optional<MessageItem>(const MessageItem &)> &change)
{
    // Qt lists share their data until written to: the loop below detaches this copy, so the
    // current state stays as it is until setList.
    QList<MessageItem> next = state();
    QList<MessageItem> changed;
    for (MessageItem &item : next) {
        if (item->id != msgId) {
            continue;
        }
        if (std::optional<MessageItem> replaced = change(item)) {
            item = std::move(*replaced);
            changed.append(item);
        }
    }
    if (!changed.isEmpty()) {
        setList(std::move(next), currentShape());
    }
    return changed;
}

// The mark only rises. After a newest page that ends at 120, an older page with 40 to 69 leaves it
// at 120.
void MessageListNotifier::noteStreamed(const QList<wire::Message> &messages)
{
    for (const wire::Message &message : messages) {
        m_streamSeq = std::max(m_streamSeq, message.seq);
    }
}

QList<MessageItem> MessageListNotifier::itemsOf(const QList<wire::Message> &messages,
                                                const QSet<QString> &deleted) const
{
    QList<MessageItem> items;
    items.reserve(messages.size());
    for (const wire::Message &message : messages) {
        MessageItem item = MessageItem::fromApiMessage(message, m_currentUserId);
        if (!deleted.contains(item->id)) {
            items.append(std::move(item));
        }
    }
    sortMessagesNewestFirst(items);
    return items;
}

// --- loading ------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::initialize()
{
    // Set before loading starts, because loadMessages looks at it when the page has arrived and
    // reports the newest message as read only for an active list.
    m_isActive = true;
    auto load = loadMessages();
    co_await load;
}

QCoro::Task<> MessageListNotifier::loadMessages()
{
    if (!mounted()) {
        co_return;
    }
    const QPointer<MessageListNotifier> self(this);
    // Each call takes a new number. If a second load starts while the first still waits for its
    // page, the first finds a different number afterwards and drops its reply, so an old page
    // cannot set the cursor and m_hasMore of the newer load.
    const quint64 generation = ++m_loadGeneration;
    try {
        // All three start before any is awaited.
        auto local = loadFromLocal();
        const QSet<QString> deleted = deletedMessageIds();
        auto page = m_chatService->getMessages(m_chatId);
        // The stored rows are awaited first and merged inside loadFromLocal, so they can show
        // while the request is still under way. It also puts the page later in the merge, where
        // the server's copies win over the stored ones.
        const qsizetype localHeldOut = co_await local;
        const ApiResponse<QList<wire::Message>> reply = co_await page;
        if (!self || !mounted() || generation != m_loadGeneration) {
            co_return;
        }
        // A failed request leaves the stored rows in the list and the paging fields as they were.
        if (!reply.isSuccess() || !reply.data) {
            co_return;
        }
        noteStreamed(*reply.data);
        const QList<MessageItem> items = itemsOf(*reply.data, deleted);
        // The newest page holds everything from its smallest number up; a short page, the whole
        // history.
        const bool wholeHistory = reply.data->size() < kPageSize;
        // A full page numbered from 90 down to 41 vouches for everything from 41 up, so stored
        // messages that do not join on below 41 are held out. A full page without any number above
        // 0 gives 1, and then nothing is held out.
        const qint64 covered = wholeHistory ? 1 : smallestSeq(*reply.data).value_or(1);
        const qsizetype pageHeldOut = mergeKeepingRun(items, covered);
        // A short page is the whole history: nothing stored lies past it.
        const qsizetype heldOut = wholeHistory ? 0 : localHeldOut + pageHeldOut;
        m_hasMore = !wholeHistory;
        m_nextBeforeSeq = cursorAfter(*reply.data, items);
        // A page answered late (while the peer kept sending and the list let its older part go)
        // may not reach the list any more: the next older page goes on from the list's own oldest
        // message, or the ones between would never show.
        if (const std::optional<qint64> oldest = oldestLoadedSeq();
            oldest && m_nextBeforeSeq && *oldest > *m_nextBeforeSeq) {
            // With 150 as the oldest number in the list and 51 as the smallest in the page, the
            // next request goes below 150 instead of below 51.
            m_nextBeforeSeq = oldest;
        }
        spawn(kMessageListProviderArea, saveLater(items));
        spawn(kMessageListProviderArea, prefetchMediaThumbnails(items.mid(0, kPrefetchItems)));
        if (m_isActive && !items.isEmpty()) {
            spawn(kMessageListProviderArea, reportReadLater(items.first()->seq));
        }
        if (heldOut > 0) {
            log(kMessageListProviderArea,
                u"Stored messages of %1 end in a hole: filling it from the server"_s.arg(m_chatId));
            auto fill = fillHole(generation);
            co_await fill;
        }
    } catch (const std::exception &e) {
        log(kMessageListProviderArea, u"loadMessages error: "_s + messageListProviderErrorText(e));
    }
}

// Loads older pages until the list joins up with the stored messages. FromServer means that no
// stored row could be attached yet, so the hole is still open and another round follows. The loop
// also ends when a newer load has started, when a page brings nothing, or after kHoleFillMaxPages
// rounds; what is then still missing comes with later calls of loadOlder.
QCoro::Task<> MessageListNotifier::fillHole(quint64 generation)
{
    const QPointer<MessageListNotifier> self(this);
    for (int round = 0; round < kHoleFillMaxPages; ++round) {
        if (!self || !mounted() || generation != m_loadGeneration || !m_hasMore) {
            co_return;
        }
        auto older = loadOlder();
        const OlderPage page = co_await older;
        // The run reached the stored messages (or nothing more came): the hole is filled.
        if (page != OlderPage::FromServer) {
            co_return;
        }
    }
}

// Merges the first stored rows of the chat and returns how many messages were held out because of
// a hole. A store that is not open, a failed read and an empty result all give 0, so loadMessages
// carries on with the server page in each case. With no numbered message in the list yet,
// kNothingCovered takes the place of the oldest loaded number.
QCoro::Task<qsizetype> MessageListNotifier::loadFromLocal()
{
    LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        co_return 0;
    }
    const QPointer<MessageListNotifier> self(this);
    auto read = db->messageModels()
                    .query()
                    .chatIdEqualTo(m_chatId)
                    .sortByCreatedAtDesc()
                    .limit(kLocalFirstPageSize)
                    .findAll();
    const storage::StoreResult<QList<MessageModel>> rows = co_await read;
    if (!self || !mounted()) {
        co_return 0;
    }
    if (!rows.ok()) {
        log(kMessageListProviderArea, u"Failed to load from local: "_s + rows.error());
        co_return 0;
    }
    if (rows.value().isEmpty()) {
        co_return 0;
    }
    // What the list already holds is unbroken; a stored row past a hole below it waits for the
    // server to fill the hole.
    co_return mergeKeepingRun(itemsOfRows(rows.value()), oldestLoadedSeq().value_or(kNothingCovered));
}

QCoro::Task<> MessageListNotifier::loadMoreMessages()
{
    auto older = loadOlder();
    co_await older;
}

// Extends the list downwards by one step, from the store and, if that is not enough, from the
// server. The result is FromStore as soon as a stored row was attached, even if the server was
// asked as well, and FromServer only when no stored row fitted and the reply held messages.
// Otherwise it is Nothing: another call is running, the history has ended, the request failed or
// the notifier is gone.
QCoro::Task<MessageListNotifier::OlderPage> MessageListNotifier::loadOlder()
{
    if (!mounted() || m_isLoadingMore || !m_hasMore) {
        co_return OlderPage::Nothing;
    }
    const QPointer<MessageListNotifier> self(this);
    m_isLoadingMore = true;
    // Clears the flag on each way out from here on, exceptions included; if it stayed set, no
    // older page could load again. The pointer is tested because the coroutine may finish after
    // the notifier is gone. The early return above comes before the guard, so a refused call does
    // not clear the flag of the one that is running.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->m_isLoadingMore = false;
        }
    });
    OlderPage source = OlderPage::Nothing;
    try {
        if (!state().isEmpty()) {
            auto local = loadMoreFromLocal(oldestLoadedCreatedAt());
            const StoredPage stored = co_await local;
            if (!self || !mounted()) {
                co_return OlderPage::Nothing;
            }
            if (stored.taken > 0) {
                source = OlderPage::FromStore;
                if (const std::optional<qint64> oldest = oldestLoadedSeq()) {
                    // If stored rows took the list from 41 down to 31, a server request in this
                    // same call asks for what lies below 31 and does not fetch those rows again.
                    m_nextBeforeSeq = oldest;
                }
            }
            // A full stored page that continues the list: the server is spared. A hole among the
            // stored rows, or too few of them, and the server is asked from the oldest loaded on.
            if (stored.read >= kPageSize && stored.taken == stored.read) {
                co_return source;
            }
        }
        auto page = m_chatService->getMessages(m_chatId, m_nextBeforeSeq);
        const ApiResponse<QList<wire::Message>> reply = co_await page;
        if (!self || !mounted() || !reply.isSuccess()) {
            co_return self ? source : OlderPage::Nothing;
        }
        if (!reply.data) {
            // A successful reply without data is taken as the end of the history.
            m_hasMore = false;
            co_return source;
        }
        noteStreamed(*reply.data);
        // The deleted ids are read after the wait, so a message whose id was added while the
        // request was under way is left out.
        const QList<MessageItem> items = itemsOf(*reply.data, deletedMessageIds());
        mergeAfterList(items);
        m_hasMore = reply.data->size() >= kPageSize;
        // A page without messages gives no cursor, and the previous one stays in place.
        if (const std::optional<qint64> cursor = cursorAfter(*reply.data, items)) {
            m_nextBeforeSeq = cursor;
        }
        spawn(kMessageListProviderArea, saveMessagesToLocal(items));
        if (source == OlderPage::Nothing && !reply.data->isEmpty()) {
            source = OlderPage::FromServer;
        }
    } catch (const std::exception &e) {
        log(kMessageListProviderArea,
            u"loadMoreMessages failed (will retry on next scroll): "_s + messageListProviderErrorText(e));
    }
    co_return source;
}

// Reads one stored page older than `before` and attaches only the rows that continue the list. The
// two counts let loadOlder judge the page: `read` tells whether the store had a full page, and
// `taken` below `read` tells that part of it lies past a hole. Every failure gives zero counts,
// which sends loadOlder to the server.
QCoro::Task<MessageListNotifier::StoredPage> MessageListNotifier::loadMoreFromLocal(QDateTime before)
{
    LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        co_return StoredPage{};
    }
    const QPointer<MessageListNotifier> self(this);
    auto read = db->messageModels()
                    .query()
                    .chatIdEqualTo(m_chatId)
                    .createdAtLessThan(before)
                    .sortByCreatedAtDesc()
                    .limit(kPageSize)
                    .findAll();
    const storage::StoreResult<QList<MessageModel>> rows = co_await read;
    if (!self || !mounted()) {
        co_return StoredPage{};
    }
    if (!rows.ok()) {
        log(kMessageListProviderArea, u"loadMoreFromLocal error: "_s + rows.error());
        co_return StoredPage{};
    }
    if (rows.value().isEmpty()) {
        co_return StoredPage{};
    }
    const QList<MessageItem> items = itemsOfRows(rows.value());
    const QList<MessageItem> run = continuingRun(items, oldestLoadedSeq());
    if (!run.isEmpty()) {
        mergeAfterList(run);
    }
    // Repeated ids count as read and as taken when their first copy was.
    const int readCount = int(rows.value().size());
    // With 50 rows of which one repeats an id, there are 49 items. If the run takes all 49, the
    // count given is 50, equal to the rows read; 49 would look like a hole and cost a needless
    // server request.
    const int taken = run.size() == items.size() ? readCount : int(run.size());
    co_return StoredPage{readCount, taken};
}

// Loads older pages until the message is in the list and returns whether it is. With a known
// sequence number the search can stop early: if the list reaches down to 120 and message 150 is
// not in it, older pages cannot bring it. Without one it goes on until the history ends or
// kEnsureLoadedMaxRounds is reached.
QCoro::Task<bool> MessageListNotifier::ensureMessageLoaded(QString messageId, std::optional<qint64> seq)
{
    if (contains(messageId)) {
        co_return true;
    }
    const QPointer<MessageListNotifier> self(this);
    for (int round = 0; round < kEnsureLoadedMaxRounds && mounted(); ++round) {
        if (seq && *seq > 0) {
            // Loaded down to its sequence number: it would be here if it still existed.
            if (const std::optional<qint64> oldest = oldestLoadedSeq(); oldest && *oldest <= *seq) {
                break;
            }
        }
        const qsizetype before = state().size();
        auto more = loadMoreMessages();
        co_await more;
        if (!self) {
            co_return false;
        }
        if (contains(messageId)) {
            co_return true;
        }
        // An unchanged size alone does not end the search: a page may hold nothing but deleted
        // messages while older ones remain, and a failed request may succeed in the next round.
        if (state().size() == before && !m_hasMore) {
            break;
        }
    }
    co_return contains(messageId);
}

// --- deleting for the user ----------------------------------------------------------------------

QSet<QString> MessageListNotifier::deletedMessageIds()
{
    if (m_deletedIds) {
        return *m_deletedIds;
    }
    const PreferenceStore *prefs = messageListProviderPreferences();
    const QString key = kDeletedIdsKeyPrefix.toString() + m_chatId;
    if (!prefs) {
        log(kProviderArea,
            u"Failed to read the deleted message ids: "_s + notAvailableError(Component::PreferenceStore));
        return {};
    }
    const PrefRead<QStringList> stored = prefs->getStringList(key);
    if (stored.wrongType) {
        log(kProviderArea, u"Failed to read the deleted message ids: \""_s + key + u"\" is not a list"_s);
        return {};
    }
    const QStringList ids = stored.valueOr({});
    m_deletedIds = QSet<QString>(ids.cbegin(), ids.cend());
    return *m_deletedIds;
}

QCoro::Task<> MessageListNotifier::addToDeletedMessages(QString messageId)
{
    // The set in memory changes first, so the message stays filtered out here even if the write
    // below fails. A set that was never read is not started here: deletedMessageIds would take one
    // holding just this id as complete and ignore the stored ones.
    if (m_deletedIds) {
        m_deletedIds->insert(messageId);
    }
    PreferenceStore *prefs = messageListProviderPreferences();
    const QString key = kDeletedIdsKeyPrefix.toString() + m_chatId;
    if (!prefs) {
        log(kProviderArea,
            u"Failed to remember a deleted message id: "_s + notAvailableError(Component::PreferenceStore));
        co_return;
    }
    const PrefRead<QStringList> stored = prefs->getStringList(key);
    // A value that is not a list is left as it is, not overwritten with a new list.
    if (stored.wrongType) {
        log(kProviderArea, u"Failed to remember a deleted message id: \""_s + key + u"\" is not a list"_s);
        co_return;
    }
    QStringList ids = stored.valueOr({});
    if (ids.contains(messageId)) {
        co_return;
    }
    ids.append(messageId);
    auto write = prefs->setStringList(key, ids);
    if (!co_await write) {
        log(kProviderArea,
            u"Failed to remember a deleted message id: the preference store refused the write"_s);
    }
}

// Removes the message from the list, remembers its id, erases the stored row and then tells the
// server, in that order. The remembered id is what keeps it away if a later server page still
// contains it. False does not mean that the message is back: when the server refuses or cannot be
// reached, the local removal stands. If the notifier goes away during the local steps, the server
// is not called.
QCoro::Task<bool> MessageListNotifier::deleteMessage(QString messageId)
{
    if (!mounted() || messageId.isEmpty()) {
        co_return false;
    }
    const QPointer<MessageListNotifier> self(this);
    QList<MessageItem> kept = state();
    kept.removeIf([&messageId](const MessageItem &item) { return item->id == messageId; });
    setList(std::move(kept), currentShape());

    auto remember = addToDeletedMessages(messageId);
    co_await remember;
    if (!self || !mounted()) {
        co_return false;
    }
    if (LocalDatabase *db = m_ref.read(localDbProvider).get()) {
        const auto body = [&messageId](WriteTxn &txn) {
            txn.messageModels().deleteWhere(MessageModelQuery().idEqualTo(messageId));
        };
        auto erase = db->writeTxn(body);
        const storage::StoreStatus erased = co_await erase;
        if (!erased.ok() && !storage::isToldByTheStore(erased)) {
            log(kProviderArea, u"Failed to delete the stored message: "_s + erased.error());
        }
        if (!self || !mounted()) {
            co_return false;
        }
    }
    try {
        auto call = m_chatService->deleteMessageForMe(m_chatId, messageId);
        const ApiResponse<Json> reply = co_await call;
        if (!reply.isSuccess()) {
            log(kProviderArea,
                u"The server did not delete the message: "_s + reply.message.value_or(QString()));
            co_return false;
        }
        co_return true;
    } catch (const std::exception &e) {
        log(kProviderArea,
            u"Deleting the message on the server failed: "_s + messageListProviderErrorText(e));
        co_return false;
    }
}

// --- storing --------------------------------------------------------------------------------------

QCoro::Task<> MessageListNotifier::saveMessagesToLocal(QList<MessageItem> items)
{
    QList<MessageModel> models;
    models.reserve(items.size());
    for (const MessageItem &item : std::as_const(items)) {
        // Items that isStorable turns down are skipped, and if none remain, no transaction is
        // opened.
        if (isStorable(item)) {
            models.append(buildMessageModel(item));
        }
    }
    if (models.isEmpty()) {
        co_return;
    }
    LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        log(kMessageListProviderArea, u"Save to local cache failed: the local store is not open"_s);
        co_return;
    }
    // The body refers to `models` instead of copying it. Both are locals of the coroutine, so they
    // live on in its frame while the write is awaited.
    const auto body = [&models](WriteTxn &txn) { txn.messageModels().putAll(std::move(models)); };
    auto write = db->writeTxn(body);
    const storage::StoreStatus written = co_await write;
    if (!written.ok() && !storage::isToldByTheStore(written)) {
        log(kMessageListProviderArea, u"Save to local cache failed: "_s + written.error());
    }
}

// Stores the new version of a message whose id may have changed, for instance from "tmp1" to
// "m42". Removing the old row and putting the new one share a single transaction, so the message
// is not left under both ids. If the item is not storable, a changed id still removes the old row
// and nothing is put in its place.
QCoro::Task<> MessageListNotifier::persistMessageUpdate(QString oldId, MessageItem item)
{
    LocalDatabase *db = m_ref.read(localDbProvider).get();
    if (!db) {
        log(kMessageListProviderArea, u"Persist message update failed: the local store is not open"_s);
        co_return;
    }
    const bool store = isStorable(item);
    const auto body = [&oldId, &item, store](WriteTxn &txn) {
        if (oldId != item->id) {
            txn.messageModels().deleteWhere(MessageModelQuery().idEqualTo(oldId));
        }
        if (store) {
            txn.messageModels().put(buildMessageModel(item));
        }
    };
    auto write = db->writeTxn(body);
    const storage::StoreStatus written = co_await write;
    if (!written.ok() && !storage::isToldByTheStore(written)) {
        log(kMessageListProviderArea, u"Persist message update failed: "_s + written.error());
    }
}

QCoro::Task<> MessageListNotifier::saveLater(QList<MessageItem> items)
{
    const QPointer<MessageListNotifier> self(this);
    auto wait = ownedDelay(kSaveDelay, this);
    co_await wait;
    // The check has to follow the delay, since saveMessagesToLocal reads the store through m_ref.
    // If the notifier has gone by then, the page is not saved.
    if (!self || !mounted()) {
        co_return;
    }
    auto save = saveMessagesToLocal(std::move(items));
    co_await save;
}

// --- reporting read and warming up --------------------------------------------------------------

void MessageListNotifier::reportRead(qint64 seq)
{
    // A report reads "up to": the reports of a burst of arrivals go as one, with the highest
    // number, at most one per interval.
    if (m_pendingReadSeq) {
        // A timer is already running for the pending report, so raising the number is enough: 40
        // pending, followed by 43 and 41, goes out as one report for 43.
        m_pendingReadSeq = std::max(*m_pendingReadSeq, seq);
        return;
    }
    m_pendingReadSeq = seq;
    Millis wait{0};
    if (m_lastReadReportMs) {
        const qint64 since = clock().monotonicMs() - *m_lastReadReportMs;
        const qint64 interval = std::chrono::duration_cast<Millis>(kReadReportInterval).count();
        // With an interval of 2000 ms and the last report 500 ms ago, the wait is 1500 ms; after
        // 3000 ms the difference is negative and becomes 0. The monotonic clock keeps a change of
        // the system time from stretching or skipping the wait.
        wait = Millis(std::max<qint64>(0, interval - since));
    }
    Timer::singleShot(wait, this, [this] { sendPendingReadReport(); });
}

void MessageListNotifier::sendPendingReadReport()
{
    // The pending number is taken out before sending, so the next call of reportRead starts a
    // timer of its own.
    const std::optional<qint64> upTo = std::exchange(m_pendingReadSeq, std::nullopt);
    if (upTo && mounted()) {
        m_lastReadReportMs = clock().monotonicMs();
        // Nobody waits for the answer: a lost report is made good by the next one.
        spawn(kMessageListProviderArea, m_chatService->markAsRead(m_chatId, *upTo));
    }
}

QCoro::Task<> MessageListNotifier::reportReadLater(qint64 seq)
{
    const QPointer<MessageListNotifier> self(this);
    auto wait = ownedDelay(kReadReportDelay, this);
    co_await wait;
    if (self && mounted()) {
        reportRead(seq);
    }
}

QCoro::Task<> MessageListNotifier::prefetchMediaThumbnails(QList<MessageItem> items)
{
    const QPointer<MessageListNotifier> self(this);
    auto wait = ownedDelay(kPrefetchDelay, this);
    co_await wait;
    // Counts pictures that were obtained. A failed one does not use up the limit, and it moves
    // straight on to the next item without the pause.
    int requested = 0;
    for (const MessageItem &item : std::as_const(items)) {
        // Tested at the top of each round, this covers the delay before the loop as well as the
        // fetch and the pause of the round before.
        if (!self || !mounted() || requested >= kPrefetchMaxPictures) {
            co_return;
        }
        const std::optional<QString> picture = messageListProviderPictureOf(item);
        if (!picture || picture->isEmpty()) {
            continue;
        }
        const QString address = prefetchAddress(*picture);
        if (!address.startsWith(u"http")) {
            continue;
        }
        try {
            auto fetch = m_ref.read(chatImageCacheProvider).getSingleFile(address);
            const std::optional<CachedFile> file = co_await fetch;
            if (!file) {
                log(kMessageListProviderArea,
                    u"Failed to prefetch image: "_s + address + u" could not be fetched"_s);
                continue;
            }
        } catch (const std::exception &e) {
            log(kMessageListProviderArea, u"Failed to prefetch image: "_s + messageListProviderErrorText(e));
            continue;
        }
        ++requested;
        // The owner is passed as `self`, because the notifier may have gone during the fetch. The
        // next round's check then ends the loop before any member is used.
        auto spacing = ownedDelay(kPrefetchSpacing, self);
        co_await spacing;
    }
}

// --- selections ---------------------------------------------------------------------------------

MessageMapNotifier::MessageMapNotifier(Ref &ref, const QString &chatId)
{
    // Firing at once, with no previous list, makes follow build the map during construction. The
    // state is a plain counter that moves on when the map changes; listeners take it as a signal
    // and look up their entry with find.
    ref.listen(
        messageListProvider(chatId),
        [this](const std::optional<QList<MessageItem>> &previous, const QList<MessageItem> &next) {
            follow(previous, next);
        },
        FireImmediately::Yes);
}

std::optional<MessageItem> MessageMapNotifier::find(const QString &id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? std::nullopt : std::optional<MessageItem>(*it);
}

void MessageMapNotifier::rebuild(const QList<MessageItem> &items)
{
    m_byId.clear();
    m_byId.reserve(items.size());
    for (const MessageItem &item : items) {
        // A later entry with the same id replaces the earlier one, so the last in list order
        // stays. follow has to keep to this rule, or the map would depend on the way it was
        // brought up to date.
        m_byId.insert(item->id, item);
    }
    setState(state() + 1);
}

void MessageMapNotifier::follow(const std::optional<QList<MessageItem>> &previous,
                                const QList<MessageItem> &next)
{
    if (!previous) {
        rebuild(next);
        return;
    }
    // Most changes add or replace a few entries and leave the rest as they were: only the entries
    // between the unchanged front and back need looking at.
    const QList<MessageItem> &before = *previous;
    qsizetype front = 0;
    while (front < before.size() && front < next.size() && before[front].isSameValue(next[front])) {
        ++front;
    }
    qsizetype back = 0;
    // The back may not reach into the front, or an entry would be counted twice. From [A, A] to
    // [A, A, A] the front is 2 and the back stays 0, which leaves one added entry. From [A, B, C]
    // to [A, X, B, C] the front is 1 and the back 2, again with one added.
    while (back < before.size() - front && back < next.size() - front &&
           before[before.size() - 1 - back].isSameValue(next[next.size() - 1 - back])) {
        ++back;
    }
    const qsizetype removed = before.size() - front - back;
    const qsizetype added = next.size() - front - back;
    // Each touched entry costs a search through the new list below, so beyond this limit the map
    // is built anew.
    if (removed + added > kMaxUpdatedEntries) {
        rebuild(next);
        return;
    }
    QList<MessageItem> touched;
    // Old and new entries are both looked at: the old ones find ids that have left the list, the
    // new ones find ids that were added or changed. An id in both groups is handled twice, and the
    // second time finds the map already up to date.
    for (qsizetype i = front; i < front + removed; ++i) {
        touched.append(before[i]);
    }
    for (qsizetype i = front; i < front + added; ++i) {
        touched.append(next[i]);
    }
    bool changed = false;
    for (const MessageItem &item : std::as_const(touched)) {
        // The last item of that id in list order, as building the map anew gives.
        const auto last = std::find_if(next.crbegin(), next.crend(), [&item](const MessageItem &listed) {
            return listed.idHash() == item.idHash() && listed->id == item->id;
        });
        if (last == next.crend()) {
            // The removal stands on the left because || stops at the first true: with `changed` in
            // front, ids after the first change would stay in the map.
            changed = m_byId.remove(item->id) || changed;
            continue;
        }
        const auto it = m_byId.find(item->id);
        if (it == m_byId.end()) {
            m_byId.insert(item->id, *last);
            changed = true;
        } else if (!it->isSameValue(*last)) {
            *it = *last;
            changed = true;
        }
    }
    // The counter moves only when an entry really changed, so a list change that leaves the map
    // the same does not wake its listeners.
    if (changed) {
        setState(state() + 1);
    }
}

// Follows one message by chat id and message id, the two parts of the key. The listener gets just
// the map's counter, so it fetches the map notifier from the container and asks it for the entry.
// The state is empty when there is no such notifier or the id is not in the list. The key is
// captured by value, since the listener outlives the constructor's argument.
MessageByIdNotifier::MessageByIdNotifier(Ref &ref, const MessageKey &key)
{
    ProviderContainer *container = &ref.container();
    ref.listen(
        messageMapProvider(key.first),
        [this, container, key](quint64) {
            const MessageMapNotifier *map = container->find(messageMapProvider(key.first));
            setState(map ? map->find(key.second) : std::nullopt);
        },
        FireImmediately::Yes);
}

} // namespace nimbrel
