#include "keychain_credential_store.h"

#include <core/utils/pending_result.h>

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

template <typename J> J *makeJob(const QString &service, const QString &key)
{
    auto *job = new J(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// The process's keyring thread and an object living on it. One for the process and for its whole
// life: the keychain library keeps its job queue on the thread of its first job. It stops when the
// application object goes.
QObject *keyringThreadContext()
{
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(u"keyring"_s);
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            QThread *running = keyringThreadContext()->thread();
            running->quit();
            running->wait();
        });
        return object;
    }();
    return context;
}

QString describe(const KeychainCredentialStore::Outcome &outcome)
{
    return outcome.errorText.isEmpty() ? u"keychain error %1"_s.arg(outcome.error) : outcome.errorText;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName)
    : CredentialStore(Component::CredentialStore)
    , m_serviceName(std::move(serviceName))
{
}

// The job is made, run and deleted on the keyring thread; its outcome comes back to the GUI thread,
// where the caller resumes (the waiting coroutine holds everything it needs, so a store destroyed
// meanwhile changes nothing).
QCoro::Task<KeychainCredentialStore::Outcome> KeychainCredentialStore::runOnKeyringThread(QString key,
                                                                                          JobFactory makeJob)
{
    PendingResult<Outcome> done;
    const QString service = m_serviceName;
    QMetaObject::invokeMethod(keyringThreadContext(), [done, service, key, makeJob = std::move(makeJob)] {
        QKeychain::Job *job = makeJob(service, key);
        QObject::connect(job, &QKeychain::Job::finished, job, [done, job] {
            Outcome outcome{int(job->error()), job->errorString(), {}};
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job)) {
                outcome.value = read->textData();
            }
            job->deleteLater();
            QMetaObject::invokeMethod(qApp, [done, outcome]() mutable { done.complete(outcome); });
        });
        job->start();
    });
    co_return co_await done;
}

QCoro::Task<CredentialResult> KeychainCredentialStore::read(const QString &key)
{
    auto running = runOnKeyringThread(key, [](const QString &service, const QString &k) -> QKeychain::Job * {
        return makeJob<QKeychain::ReadPasswordJob>(service, k);
    });
    const Outcome outcome = co_await running;
    switch (outcome.error) {
    case QKeychain::NoError:
        co_return CredentialResult{outcome.value, {}};
    case QKeychain::EntryNotFound:
        co_return CredentialResult{};
    default:
        co_return CredentialResult::failure(describe(outcome));
    }
}

QCoro::Task<CredentialResult> KeychainCredentialStore::write(const QString &key, const QString &value)
{
    auto running =
        runOnKeyringThread(key, [value](const QString &service, const QString &k) -> QKeychain::Job * {
            auto *job = makeJob<QKeychain::WritePasswordJob>(service, k);
            job->setTextData(value);
            return job;
        });
    const Outcome outcome = co_await running;
    if (outcome.error != QKeychain::NoError) {
        co_return CredentialResult::failure(describe(outcome));
    }
    co_return CredentialResult{};
}

QCoro::Task<CredentialResult> KeychainCredentialStore::remove(const QString &key)
{
    auto running = runOnKeyringThread(key, [](const QString &service, const QString &k) -> QKeychain::Job * {
        return makeJob<QKeychain::DeletePasswordJob>(service, k);
    });
    const Outcome outcome = co_await running;
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        co_return CredentialResult::failure(describe(outcome));
    }
    co_return CredentialResult{};
}

} // namespace nimbrel::host
