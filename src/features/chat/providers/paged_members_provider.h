#pragma once

// The members of a group or channel in pages of 50, as the member lists of the profile screens
// show them, with a search by keyword. Released as soon as nobody watches it.
//
//   m_members = container.watch(pagedMembersProvider(chatId), [this] { rebuild(); });
//   PagedMembersNotifier &members = *m_members;
//   spawn(u"Chat", members.loadMore());      // scrolled near the end
//   members.search(text);                    // loads the first page for it 300 ms later
//
// Every first-page load (a search, a refresh) starts a new generation: an answer of an older one,
// first page or next page, is dropped.

#include "core/services/api/models/chat_member.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/utils/clock.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace nimbrel {

class ChatService;
class Ref;

struct PagedMembersChanges {
    std::optional<QList<wire::ChatMember>> members = std::nullopt;
    std::optional<qint64> total = std::nullopt;
    std::optional<bool> hasMore = std::nullopt;
    std::optional<bool> loading = std::nullopt;
    std::optional<bool> loadingMore = std::nullopt;
    std::optional<bool> failed = std::nullopt;
    std::optional<QString> keyword = std::nullopt;
};

struct PagedMembersState {
    QList<wire::ChatMember> members; // in page order
    qint64 total = 0;                // the server's count for the keyword
    bool hasMore = false;            // the server has a further page
    bool loading = true;             // a first page is being loaded
    bool loadingMore = false;        // a next page is being loaded
    bool failed = false;             // the last first page failed while no member was shown
    QString keyword;                 // the search in force, trimmed

    PagedMembersState copyWith(const PagedMembersChanges &changes) const;
    bool operator==(const PagedMembersState &) const = default;
};

class PagedMembersNotifier : public Notifier<PagedMembersState> {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 50;
    static constexpr auto kSearchDelay = std::chrono::milliseconds{300};
    // After a failed next page, no other is asked for during this time.
    static constexpr auto kLoadMoreBackoff = std::chrono::seconds{3};

    PagedMembersNotifier(Ref &ref, QString chatId);

    // The first page for the keyword in force.
    QCoro::Task<> refresh();
    // The next page, unless one is loading, there is none, or the last one failed under 3 s ago.
    QCoro::Task<> loadMore();
    // Loads the first page for the trimmed keyword 300 ms later (a newer search replaces it).
    void search(const QString &keyword);

private:
    ChatService &m_chats;
    QString m_chatId;
    qint64 m_pagesLoaded = 0;
    quint64 m_generation = 0;
    std::optional<qint64> m_loadMoreFailedAt; // monotonic ms
    Timer m_searchTimer;
    QString m_pendingKeyword;
};

extern const FamilyProvider<PagedMembersNotifier, QString> pagedMembersProvider;

} // namespace nimbrel
