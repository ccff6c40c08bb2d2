#pragma once

// A user of the local server signed in, in a state container of its own, with the local store open
// in a temporary folder and time on a manual clock: what a state holder of the account needs.
//
//   SignedInAccount account(u"alice"_s);
//   ChatListNotifier &chats = account.container().read(chatListProvider);
//   account.server()->override("GET", u"/chat/list"_s, ServerReply::hang());
//   auto rows = account.storedChats();

#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/test_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/storage/local_database.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace nimbrel::test {

class SignedInAccount {
public:
    explicit SignedInAccount(const QString &username = QStringLiteral("alice"));
    // The same after `seed` filled the server's backend (demo data that creates the user itself).
    SignedInAccount(const QString &username, const std::function<void(server::Backend &)> &seed);
    ~SignedInAccount();
    SignedInAccount(const SignedInAccount &) = delete;
    SignedInAccount &operator=(const SignedInAccount &) = delete;

    bool isReady() const { return m_ready; }
    ManualClock &clock() { return m_clock; }
    TestServer &server() { return m_server; }
    ProviderContainer &container() { return *m_container; }
    storage::LocalDatabase *db() const;

    // The signed-in user's uuid and numeric id.
    const QString &uuid() const { return m_uuid; }
    const QString &numericId() const { return m_numericId; }

    // What the store holds now (real time: the store works on its own thread).
    QList<storage::ChatModel> storedChats() const;
    QList<storage::MessageModel> storedMessages() const;
    QList<storage::UserModel> storedUsers() const;
    bool write(const std::function<void(storage::WriteTxn &)> &body) const;

    // Lets zero-delay timers run and the store finish what was handed to it.
    void settle();

private:
    ScopedManualClock m_clock;
    TestServer m_server;
    PluginRegistry m_platform;
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedContainer> m_container;
    QString m_uuid;
    QString m_numericId;
    bool m_ready = false;
};

} // namespace nimbrel::test
