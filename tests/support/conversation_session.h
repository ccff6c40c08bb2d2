#pragma once

// One conversation of a signed-in user against the local server, with its message list watched and
// the offline send queue wired as the start-up wires it: what the send tests stand on.
//
//   ConversationSession s;                       // "ann" in a group with "bob"
//   const auto done = s.start(s.list().sendTextMessage(u"hi"_s));
//   QVERIFY(s.settle([&] { return *done; }));
//   QVERIFY(s.flushFrames());                    // every frame pushed so far has reached the list

#include "support/app_harness.h"
#include "support/scoped_send_queue.h"
#include "support/signed_in_account.h"

#include <core/services/storage/models/message_model.h>
#include <core/state/watch.h>
#include <core/utils/async.h>
#include <features/chat/providers/message_list_provider.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace nimbrel::test {

// Where a task left running puts its result; shared, so that a task that ends after the test gave
// up writes into something that still exists.
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    bool done = false;
};

// A text member of a JSON object; "" when it is absent or not text.
inline QString jsonText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

class ConversationSession {
public:
    static constexpr std::chrono::milliseconds kTimeout{10000};

    ConversationSession();
    ~ConversationSession();
    ConversationSession(const ConversationSession &) = delete;
    ConversationSession &operator=(const ConversationSession &) = delete;

    bool isReady() const { return m_ready; }
    SignedInAccount &account() { return *m_account; }
    ManualClock &clock() { return m_account->clock(); }
    TestServer &server() { return m_account->server(); }
    ScopedSendQueue &queue() { return *m_queue; }
    MessageListNotifier &list() { return *m_watch; }
    const QString &me() const { return m_me; }
    const QString &bob() const { return m_bob; }
    const QString &chatId() const { return m_chatId; }
    const server::Backend::Chat &serverChat() { return *server().backend().chat(m_chatId); }
    // Lets the list go (as sign-out does); list() is not valid afterwards.
    void releaseList() { m_watch.reset(); }

    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = kTimeout)
    {
        return settleApp(clock(), condition, timeout);
    }
    // Starts the task; the flag turns true when it has ended.
    static std::shared_ptr<bool> start(QCoro::Task<> task);
    template <typename T> static std::shared_ptr<TaskOutcome<T>> start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<TaskOutcome<T>>();
        spawn(u"Test", keep(std::move(task), out));
        return out;
    }
    bool finish(QCoro::Task<> task);
    template <typename T> std::optional<T> finish(QCoro::Task<T> task)
    {
        const auto out = start(std::move(task));
        settle([&out] { return out->done; });
        return out->value;
    }

    // The user's WebSocket session on the server, once open.
    server::WsSession *mySession();
    // Lets every frame pushed so far reach the list: a marker message from bob goes out after them.
    bool flushFrames();
    // The conversation's rows in the local store, once the writes handed in so far are done.
    QList<storage::MessageModel> storedRows();
    int requests(QByteArrayView method, const QString &path)
    {
        return int(server()->requestsTo(method, path).size());
    }

private:
    template <typename T> static QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out)
    {
        T value = co_await task;
        out->value.emplace(std::move(value));
        out->done = true;
    }

    std::unique_ptr<SignedInAccount> m_account;
    std::unique_ptr<ScopedSendQueue> m_queue;
    Watch<MessageListNotifier> m_watch;
    QString m_me;
    QString m_bob;
    QString m_chatId;
    int m_markers = 0;
    bool m_ready = false;
};

} // namespace nimbrel::test
