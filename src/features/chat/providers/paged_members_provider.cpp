/*
 * Loads a conversation's members page by page, with a delayed keyword search. A first-page load
 * replaces the list and raises a generation number; a next-page load only remembers that number.
 * Each compares it after its request and drops an answer that a newer first-page load has
 * overtaken. The keyword lives in the state, so both kinds of load ask for the same search.
 */
#include "features/chat/providers/paged_members_provider.h"

#include "core/services/api/chat_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kPagedMembersProviderArea = u"Chat";

} // namespace

// A field left unset keeps its present value. An empty keyword that is set still counts as a
// change, which is how a search is cleared.
PagedMembersState PagedMembersState::copyWith(const PagedMembersChanges &c) const
{
    PagedMembersState next = *this;
    next.members = c.members.value_or(members);
    next.total = c.total.value_or(total);
    next.hasMore = c.hasMore.value_or(hasMore);
    next.loading = c.loading.value_or(loading);
    next.loadingMore = c.loadingMore.value_or(loadingMore);
    next.failed = c.failed.value_or(failed);
    next.keyword = c.keyword.value_or(keyword);
    return next;
}

PagedMembersNotifier::PagedMembersNotifier(Ref &ref, QString chatId)
    : m_chats(ref.watch(chatServiceProvider))
    , m_chatId(std::move(chatId))
{
    ref.watch(accountSessionProvider);
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &Timer::timeout, this, [this] {
        if (isDisposed()) {
            return;
        }
        // The keyword must be in the state before the load starts, because refresh() reads it from
        // there.
        setState(state().copyWith({.keyword = m_pendingKeyword}));
        spawn(kPagedMembersProviderArea, refresh());
    });
    ref.onDispose([this] { m_searchTimer.stop(); });
    spawn(kPagedMembersProviderArea, refresh());
}

QCoro::Task<> PagedMembersNotifier::refresh()
{
    if (isDisposed()) {
        co_return;
    }
    const quint64 generation = ++m_generation;
    // A fresh load lifts the wait after a failed next page.
    m_loadMoreFailedAt.reset();
    // The members stay in place while loading, so the old list remains until the answer replaces
    // it.
    setState(state().copyWith({.loading = true, .failed = false}));
    const QPointer<PagedMembersNotifier> self(this);
    QCoro::Task<ApiResponse<wire::MemberPage>> request = m_chats.getMembersPage(m_chatId, state().keyword, 1);
    const ApiResponse<wire::MemberPage> reply = co_await request;
    if (!self || isDisposed() || generation != m_generation) {
        co_return;
    }
    // Either way a next page asked for before this load began is over: its answer is dropped.
    if (!reply.isSuccess() || !reply.data) {
        // Failure is reported only when there is nothing to show. The flag for the next page is
        // cleared here because an overtaken loadMore() returns without touching it.
        setState(
            state().copyWith({.loading = false, .loadingMore = false, .failed = state().members.isEmpty()}));
        co_return;
    }
    m_pagesLoaded = 1;
    setState(state().copyWith({.members = reply.data->list,
                               .total = reply.data->total,
                               .hasMore = reply.data->hasMore,
                               .loading = false,
                               .loadingMore = false}));
}

QCoro::Task<> PagedMembersNotifier::loadMore()
{
    const PagedMembersState &now = state();
    if (isDisposed() || !now.hasMore || now.loading || now.loadingMore) {
        co_return;
    }
    // Measured on the monotonic clock, so changing the system time neither shortens nor lengthens
    // the wait.
    if (m_loadMoreFailedAt &&
        clock().monotonicMs() - *m_loadMoreFailedAt < Millis(kLoadMoreBackoff).count()) {
        co_return;
    }
    // Not raised here: the loadingMore flag already keeps a second next-page load out, and only a
    // first-page load may make this one stale.
    const quint64 generation = m_generation;
    setState(state().copyWith({.loadingMore = true}));
    const QPointer<PagedMembersNotifier> self(this);
    QCoro::Task<ApiResponse<wire::MemberPage>> request =
        m_chats.getMembersPage(m_chatId, state().keyword, m_pagesLoaded + 1);
    const ApiResponse<wire::MemberPage> reply = co_await request;
    if (!self || isDisposed() || generation != m_generation) {
        co_return;
    }
    if (!reply.isSuccess() || !reply.data) {
        m_loadMoreFailedAt = clock().monotonicMs();
        setState(state().copyWith({.loadingMore = false}));
        co_return;
    }
    // Counted only after success, so a failed page is the one asked for next time.
    ++m_pagesLoaded;
    m_loadMoreFailedAt.reset();
    QList<wire::ChatMember> members = state().members;
    // Pages can overlap when the membership changes between requests. With a and b listed, a page
    // of b and c adds only c. Ids are recorded as they are added, so repeats within one page are
    // dropped as well.
    QSet<QString> listed;
    listed.reserve(members.size() + reply.data->list.size());
    for (const wire::ChatMember &member : std::as_const(members)) {
        listed.insert(member.userId);
    }
    for (const wire::ChatMember &member : reply.data->list) {
        if (!listed.contains(member.userId)) {
            listed.insert(member.userId);
            members.append(member);
        }
    }
    setState(state().copyWith({.members = std::move(members),
                               .total = reply.data->total,
                               .hasMore = reply.data->hasMore,
                               .loadingMore = false}));
}

void PagedMembersNotifier::search(const QString &keyword)
{
    const QString trimmed = keyword.trimmed();
    if (isDisposed()) {
        return;
    }
    // Back to the keyword in force before a newer one was loaded: the list already shows it.
    m_searchTimer.stop();
    // With "an" in force, typing "ann" and going back to "an" within the delay loads nothing,
    // since the timer for "ann" has just been stopped.
    if (trimmed == state().keyword) {
        return;
    }
    m_pendingKeyword = trimmed;
    // Each new keyword restarts the delay, so only the last one of a quick series is loaded.
    m_searchTimer.start(kSearchDelay);
}

const FamilyProvider<PagedMembersNotifier, QString> pagedMembersProvider(
    [](Ref &ref, const QString &chatId) { return std::make_unique<PagedMembersNotifier>(ref, chatId); },
    FamilyOptions{}, "pagedMembers");

} // namespace nimbrel
