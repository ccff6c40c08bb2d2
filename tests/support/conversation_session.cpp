/*
 * Sets up a signed-in user, a group chat with a second user and a watched message list, then runs
 * tasks and waits for their effects. The constructor's order matters: the queue needs the account
 * and the user's id, and the watch needs the id of the new chat. A failed sign-in stops it early,
 * with isReady() false and no queue or list to use.
 */
#include "support/conversation_session.h"

#include <core/state/provider_container.h>
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

namespace nimbrel::test {
namespace {

QCoro::Task<> keepVoid(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    // An exception from the task skips the next line, so the flag then stays false.
    co_await task;
    *done = true;
}

} // namespace

ConversationSession::ConversationSession()
    : m_account(std::make_unique<SignedInAccount>(u"ann"_s))
{
    if (!m_account->isReady()) {
        return;
    }
    m_me = m_account->uuid();
    server().signIn(u"bob"_s);
    m_bob = server().userId(u"bob"_s);
    server::Backend::NewChat chat;
    chat.name = u"Club"_s;
    chat.ownerId = m_me;
    chat.memberIds = {m_bob};
    m_chatId = server().backend().addChat(chat);
    m_queue = std::make_unique<ScopedSendQueue>(m_account->container(), m_me);
    m_watch = m_account->container().watch(messageListProvider(m_chatId));
    // The load the connection starts is overtaken by this one, which leaves nothing in flight.
    m_ready = mySession() && finish(list().loadMessages());
}

ConversationSession::~ConversationSession()
{
    // The queue and the watch were made from the account's container, so they go first.
    m_queue.reset();
    m_watch.reset();
    m_account.reset();
}

std::shared_ptr<bool> ConversationSession::start(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    spawn(u"Test", keepVoid(std::move(task), done));
    return done;
}

bool ConversationSession::finish(QCoro::Task<> task)
{
    const std::shared_ptr<bool> done = start(std::move(task));
    return settle([&done] { return *done; });
}

server::WsSession *ConversationSession::mySession()
{
    server::WsSession *found = nullptr;
    settle([&] {
        for (server::WsSession *s : server()->openSessions()) {
            if (s->userId() == m_me) {
                found = s;
            }
        }
        return found != nullptr;
    });
    // Null when no session of this user opened before the timeout.
    return found;
}

bool ConversationSession::flushFrames()
{
    // Numbered so that an earlier marker still in the list cannot satisfy the wait: the first call
    // looks for "marker 1", the second for "marker 2".
    const QString marker = u"marker %1"_s.arg(++m_markers);
    server().backend().sendMessage(m_chatId, m_bob, 1, Json{{"text", marker}}, {}, Json());
    return settle([&] {
        return std::any_of(list().state().cbegin(), list().state().cend(),
                           [&](const MessageItem &item) { return item->content == marker; });
    });
}

QList<storage::MessageModel> ConversationSession::storedRows()
{
    m_account->settle();
    QList<storage::MessageModel> rows = m_account->storedMessages();
    rows.removeIf([this](const storage::MessageModel &row) { return row.chatId != m_chatId; });
    return rows;
}

} // namespace nimbrel::test
