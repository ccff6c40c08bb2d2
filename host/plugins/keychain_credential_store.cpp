#include "keychain_credential_store.h"

#include <core/utils/pending_result.h>

#include <qt6keychain/keychain.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace nimbrel::host {
namespace {

// Deletes a job once its coroutine is done with it (jobs are not deleted by QtKeychain here, so
// their result stays readable after finished()).
struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename J> using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J> JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for its end without blocking the event loop.
QCoro::Task<> run(QKeychain::Job &job)
{
    PendingResult<bool> done;
    QObject::connect(&job, &QKeychain::Job::finished, &job, [done]() mutable { done.complete(true); });
    job.start();
    co_await done;
}

QString describe(const QKeychain::Job &job)
{
    const QString text = job.errorString();
    return text.isEmpty() ? u"keychain error %1"_s.arg(int(job.error())) : text;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName)
    : CredentialStore(Component::CredentialStore)
    , m_serviceName(std::move(serviceName))
{
}

QCoro::Task<CredentialResult> KeychainCredentialStore::read(const QString &key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_serviceName, key);
    auto runTask = run(*job);
    co_await runTask;
    switch (job->error()) {
    case QKeychain::NoError:
        co_return CredentialResult{job->textData(), {}};
    case QKeychain::EntryNotFound:
        co_return CredentialResult{};
    default:
        co_return CredentialResult::failure(describe(*job));
    }
}

QCoro::Task<CredentialResult> KeychainCredentialStore::write(const QString &key, const QString &value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_serviceName, key);
    job->setTextData(value);
    auto runTask = run(*job);
    co_await runTask;
    if (job->error() != QKeychain::NoError) {
        co_return CredentialResult::failure(describe(*job));
    }
    co_return CredentialResult{};
}

QCoro::Task<CredentialResult> KeychainCredentialStore::remove(const QString &key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_serviceName, key);
    auto runTask = run(*job);
    co_await runTask;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        co_return CredentialResult::failure(describe(*job));
    }
    co_return CredentialResult{};
}

} // namespace nimbrel::host
