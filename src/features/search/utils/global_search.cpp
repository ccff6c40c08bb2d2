/*
 * Matches a typed text against chats and contacts in memory, and against message text in the local
 * store. Names go through SearchNameIndex, which keeps the pinyin readings of names it has seen,
 * so a search over the same names does not convert them again. Messages take two steps:
 * searchStoredMessages fetches the records, then messageHitsOf joins them with the chat list. The
 * last functions work out the highlight, time and chat type of a hit.
 */
#include "features/search/utils/global_search.h"

#include "core/services/storage/local_database.h"
#include "core/services/storage/models/message_model.h"
#include "core/services/storage/models/message_model_query.h"
#include "core/utils/local_time.h"
#include "core/utils/log.h"
#include "core/utils/pinyin.h"
#include "features/chat/providers/chat_list_provider.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kGlobalSearchLogArea = u"Chat";

// An empty query is contained in every text, so a caller has to deal with it before matching.
bool globalSearchHolds(const QString &text, const QString &query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

bool globalSearchHolds(const std::optional<QString> &text, const QString &query)
{
    return text && globalSearchHolds(*text, query);
}

} // namespace

// The cache is keyed by the name itself, so a renamed chat simply gets a new entry. The result
// refers into the cache; nameMatches is done with it before the next name is looked up.
const SearchNameIndex::Readings &SearchNameIndex::readingsOf(const QString &name)
{
    const auto found = m_readings.constFind(name);
    if (found != m_readings.cend()) {
        return *found;
    }
    Readings readings;
    const bool readable =
        std::any_of(name.cbegin(), name.cend(), [](QChar c) { return !pinyinOf(c.unicode()).isEmpty(); });
    // A name without any pinyin character is stored with empty readings, which spares the scan
    // next time and tells nameMatches to stop at the literal comparison.
    if (readable) {
        readings.full = fullPinyin(name);
        readings.initials = shortPinyin(name);
    }
    return *m_readings.insert(name, std::move(readings));
}

bool SearchNameIndex::nameMatches(const QString &name, const QString &query)
{
    if (globalSearchHolds(name, query)) {
        return true;
    }
    const Readings &readings = readingsOf(name);
    return !readings.full.isEmpty() &&
           (globalSearchHolds(readings.full, query) || globalSearchHolds(readings.initials, query));
}

QList<ChatItem> SearchNameIndex::matchChats(const QList<ChatItem> &rows, const QString &query)
{
    QList<ChatItem> matches;
    for (const ChatItem &row : rows) {
        // The limit is tested before matching, so the first kMaxMatches matches in list order are
        // kept and no further names are converted.
        if (matches.size() == kMaxMatches) {
            break;
        }
        if (nameMatches(row.name, query)) {
            matches.append(row);
        }
    }
    return matches;
}

QList<ContactItem> SearchNameIndex::matchContacts(const QList<ContactItem> &contacts, const QString &query)
{
    QList<ContactItem> matches;
    for (const ContactItem &contact : contacts) {
        if (matches.size() == kMaxMatches) {
            break;
        }
        // The name comes last because it may need its pinyin built; a hit in the username or bio
        // avoids that.
        if (globalSearchHolds(contact.username, query) || globalSearchHolds(contact.bio, query) ||
            nameMatches(contact.name, query)) {
            matches.append(contact);
        }
    }
    return matches;
}

// The query is taken by value because the coroutine can outlive the caller's string. A missing
// store and a failed query both give an empty list, and only the log tells them apart from no
// match.
QCoro::Task<QList<storage::MessageModel>> searchStoredMessages(storage::LocalDatabase *db, QString query)
{
    if (!db) {
        log(kGlobalSearchLogArea, u"message search: the local store is not open"_s);
        co_return {};
    }
    // Sorting comes with the limit so that the newest matches are the ones kept.
    auto finding = db->messageModels()
                       .query()
                       .contentContains(query)
                       .sortByCreatedAtDesc()
                       .limit(kMaxMessageHits)
                       .findAll();
    storage::StoreResult<QList<storage::MessageModel>> found = co_await finding;
    if (!found.ok()) {
        log(kGlobalSearchLogArea, u"message search failed: "_s + found.error());
        co_return {};
    }
    co_return std::move(found).value();
}

QList<MessageSearchHit> messageHitsOf(const QList<storage::MessageModel> &records, const ChatListState &chats)
{
    // The pointers refer to rows inside chats and are used only during this call; the hits copy
    // what they need.
    QHash<QString, const ChatItem *> rowsById;
    for (const QList<ChatItem> *section : {&chats.pinnedChats, &chats.regularChats}) {
        for (const ChatItem &row : *section) {
            rowsById.insert(row.id, &row);
        }
    }
    QList<MessageSearchHit> hits;
    hits.reserve(records.size());
    for (const storage::MessageModel &record : records) {
        MessageSearchHit hit;
        hit.chatId = record.chatId;
        hit.messageId = record.id;
        hit.seq = record.seq;
        hit.text = record.content;
        hit.senderId = record.senderId;
        hit.senderName = record.senderName;
        hit.createdAt = record.createdAt;
        // A message whose chat is not in the list still becomes a hit, with no chat name, avatar
        // or type set here.
        if (const ChatItem *row = rowsById.value(record.chatId)) {
            hit.chatName = row->name;
            hit.chatAvatar = row->avatar.value_or(QString());
            hit.chatType = row->type;
        }
        hits.append(std::move(hit));
    }
    return hits;
}

// Finds the first occurrence only: "hello" in "Say Hello" gives start 4 and length 5. A name
// matched by its pinyin alone has nothing to highlight.
std::optional<TextRange> highlightRange(const QString &text, const QString &query)
{
    if (query.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0) {
        return std::nullopt;
    }
    return TextRange{at, query.size()};
}

QString searchHitTimeText(const QDateTime &createdAt, const QDateTime &now)
{
    if (!createdAt.isValid()) {
        return {};
    }
    const QDateTime local = toDisplayTime(createdAt);
    // Both times are converted first, so "today" means the same day on the displayed clock. Other
    // days give month/day without padding or year, such as 3/5 for 5 March.
    if (local.date() == toDisplayTime(now).date()) {
        return local.toString(u"HH:mm"_s);
    }
    return u"%1/%2"_s.arg(local.date().month()).arg(local.date().day());
}

ChatType hitChatType(const MessageSearchHit &hit)
{
    // Hits whose chat was not found in messageHitsOf have no type and are treated as private
    // chats.
    return hit.chatType.value_or(ChatType::Private);
}

} // namespace nimbrel
