/*
 * Brings up a signed-in client against a local server and gives tests blocking access to its
 * database. The constructor works in a fixed order: seed the backend, install the platform, create
 * the container, open the database, log in. The destructor takes these down again, container first
 * and platform last. In between, the stored... readers and write wait for their coroutine to
 * finish, and settle lets deferred store work run before a test looks at the rows.
 */
#include "support/signed_in_account.h"

#include "support/fake_credential_store.h"
#include "support/recording_preference_store.h"

#include <core/services/api/auth_service.h>
#include <core/services/storage/local_db.h>

#include <QCoroTask>

namespace nimbrel::test {

SignedInAccount::SignedInAccount(const QString &username)
    : SignedInAccount(username, {})
{
}

// Seeding comes before the sign-in, so the login already meets the seeded data. An empty function
// skips it, which is how the one-argument constructor delegates here.
SignedInAccount::SignedInAccount(const QString &username, const std::function<void(server::Backend &)> &seed)
{
    if (seed) {
        seed(m_server.backend());
    }
    m_server.server().setLogging(false);
    m_platform.registerService(std::make_unique<RecordingPreferenceStore>());
    m_platform.registerService(std::make_unique<FakeCredentialStore>());
    setPlatform(&m_platform);
    m_container = std::make_unique<ScopedContainer>();

    QCoro::Task<storage::StoreResult<storage::LocalDatabase *>> opening =
        storage::openLocalDbWithRecovery(m_dir.path());
    // A failed open ends the setup here: no sign-in takes place, and m_uuid, m_numericId and
    // m_ready keep their initial values.
    if (!QCoro::waitFor(opening).ok()) {
        return;
    }
    const QString token = m_server.signIn(username);
    m_uuid = m_server.userId(username);
    const server::Backend::User *user = m_server.backend().user(m_uuid);
    m_numericId = user->id;
    AuthService &auth = m_container->read(authServiceProvider);
    // Waiting for restored() first keeps the token login from overlapping with the service's own
    // restoring of a session.
    QCoro::waitFor(auth.restored());
    QCoro::Task<bool> signingIn = auth.loginWithToken(token, m_server.backend().userJson(*user));
    m_ready = QCoro::waitFor(signingIn);
}

SignedInAccount::~SignedInAccount()
{
    // The container goes while the database and platform are still in place, and the drained
    // events can still reach both. localDb() may be null here, for instance after a failed open,
    // and then there is nothing to close.
    m_container.reset();
    drainEvents();
    if (storage::LocalDatabase *open = storage::localDb()) {
        QCoro::Task<bool> closing = open->close();
        QCoro::waitFor(closing);
    }
    setPlatform(nullptr);
}

storage::LocalDatabase *SignedInAccount::db() const
{
    return storage::localDb();
}

// Needs an open database. A failed read gives an empty list, the same result as an empty table.
QList<storage::ChatModel> SignedInAccount::storedChats() const
{
    QCoro::Task<storage::StoreResult<QList<storage::ChatModel>>> reading = db()->chatModels().findAll();
    const auto rows = QCoro::waitFor(reading);
    return rows.ok() ? rows.value() : QList<storage::ChatModel>{};
}

QList<storage::MessageModel> SignedInAccount::storedMessages() const
{
    QCoro::Task<storage::StoreResult<QList<storage::MessageModel>>> reading = db()->messageModels().findAll();
    const auto rows = QCoro::waitFor(reading);
    return rows.ok() ? rows.value() : QList<storage::MessageModel>{};
}

QList<storage::UserModel> SignedInAccount::storedUsers() const
{
    QCoro::Task<storage::StoreResult<QList<storage::UserModel>>> reading = db()->userModels().findAll();
    const auto rows = QCoro::waitFor(reading);
    return rows.ok() ? rows.value() : QList<storage::UserModel>{};
}

// Blocks until the transaction has ended, so the referenced body outlives its use; gives true only
// if the store reports success.
bool SignedInAccount::write(const std::function<void(storage::WriteTxn &)> &body) const
{
    QCoro::Task<storage::StoreStatus> writing = db()->writeTxn(body);
    return QCoro::waitFor(writing).ok();
}

void SignedInAccount::settle()
{
    // The deferred store writes wait for a zero-delay timer; then they run one after another, each
    // reading or writing once or twice: every round below lets at least one of them go one step.
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i) {
        // Advancing by zero fires the timers that are already due without moving the test's time.
        m_clock.advance(Millis{0});
        drainEvents();
        // A read-back of the store queues behind every write handed in before it.
        if (db()) {
            // Only the completion of this read matters, so its rows are ignored and limited to
            // one.
            QCoro::Task<storage::StoreResult<QList<storage::ChatModel>>> barrier =
                db()->chatModels().query().limit(1).findAll();
            QCoro::waitFor(barrier);
        }
    }
}

} // namespace nimbrel::test
