/*
 * Downloads a URL into a temporary file and renames it onto the target once the reply has proved
 * complete. Signal handlers on the reply write chunks and may abort it, while the coroutine waits
 * for the reply to finish or be destroyed, then reads the flags they left to decide the outcome.
 * InactivityWatch restarts its timer on each sign of progress and aborts a silent reply. The
 * handlers capture the coroutine's locals by reference and use the watch as their context, so they
 * are disconnected when it goes.
 */
#include "core/services/file_download.h"

#include "core/utils/pending_result.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kHttpOk = 200;
constexpr QStringView kFallbackExtension = u"bin";

// Ends a reply that stays silent for longer than the timeout.
class InactivityWatch : public QObject {
public:
    // The timeout limits each silence, not the whole download: with 60 s, a body that sends a
    // chunk every 50 s never expires, however long it takes.
    InactivityWatch(QNetworkReply *reply, Millis timeout)
        : m_reply(reply)
        , m_timeout(timeout)
    {
        connect(&m_timer, &Timer::timeout, this, [this] {
            m_expired = true;
            // Aborting resumes the waiting coroutine at once; do it from the event loop, not from
            // inside this object's own timer.
            QMetaObject::invokeMethod(
                m_reply, [reply = m_reply] { reply->abort(); }, Qt::QueuedConnection);
        });
        connect(reply, &QNetworkReply::encrypted, this, [this] { restart(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { restart(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { restart(); });
        restart();
    }

    bool expired() const { return m_expired; }
    void stop() { m_timer.stop(); }

private:
    void restart()
    {
        // Once expired, the verdict stands: data arriving before the queued abort runs must not
        // start the timer again.
        if (!m_expired) {
            m_timer.start(m_timeout);
        }
    }

    QNetworkReply *m_reply;
    Millis m_timeout;
    Timer m_timer;
    bool m_expired = false;
};

FileDownload fileDownloadFailed(int status, QString error)
{
    return FileDownload{false, status, 0, {}, std::move(error)};
}

} // namespace

bool isDownloadableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

QString cacheFileExtension(const QString &address)
{
    static const QRegularExpression allowed(u"^[a-z0-9]{1,5}$"_s);
    const QString base = address.section(QLatin1Char('?'), 0, 0);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return kFallbackExtension.toString();
    }
    const QString extension = base.mid(dot + 1).toLower();
    return allowed.match(extension).hasMatch() ? extension : kFallbackExtension.toString();
}

// The address and path are taken by value because the coroutine outlives the call. The manager is
// a reference used only before the first suspension; if it is destroyed later, its reply goes with
// it and the download ends as dropped.
QCoro::Task<FileDownload> downloadToFile(QNetworkAccessManager &http, QUrl url, QString targetPath,
                                         Millis inactivityTimeout, DownloadProgress progress, qint64 maxBytes)
{
    if (!isDownloadableUrl(url)) {
        co_return fileDownloadFailed(0, u"not an http or https address"_s);
    }

    // The temporary file lives beside the target, so the final move is a rename within one folder.
    const QFileInfo target(targetPath);
    // The target's folder must already exist, since nothing here creates it. Until the rename,
    // each return leaves the partial file to this object's destructor, which deletes it.
    QTemporaryFile part(target.absolutePath() + u"/"_s + target.fileName() + u".XXXXXX.tmp"_s);
    if (!part.open()) {
        co_return fileDownloadFailed(0, u"cannot create a temporary file: "_s + part.errorString());
    }

    QNetworkRequest request(url);
    // Zero turns off Qt's own transfer timeout, leaving InactivityWatch as the only time limit.
    request.setTransferTimeout(0);
    const QPointer<QNetworkReply> reply = http.get(request);
    InactivityWatch watch(reply, inactivityTimeout);
    bool writeFailed = false;
    bool tooLarge = false;
    qint64 received = 0;
    // The limit itself is allowed: with maxBytes 1000 and 900 received, a chunk of 100 passes and
    // one of 101 is refused before it is written.
    const auto overLimit = [maxBytes](qint64 bytes) { return maxBytes > 0 && bytes > maxBytes; };
    const auto refuseTooLarge = [&] {
        // Set before the abort, which can resume the coroutine before it returns; the outcome
        // checks need the flag by then.
        tooLarge = true;
        reply->abort();
    };
    const auto drain = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply is closed: nothing more to read.
        const QByteArray chunk = reply->isReadable() ? reply->readAll() : QByteArray();
        // Bodies of other statuses (error pages) are never kept.
        if (status != kHttpOk || writeFailed || tooLarge) {
            return;
        }
        if (overLimit(received + chunk.size())) {
            refuseTooLarge();
            return;
        }
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        received += chunk.size();
        if (progress && !chunk.isEmpty()) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            progress(received, length.isValid() ? length.toLongLong() : -1);
        }
    };
    // Refuses on the declared length before the body is stored. A reply without that header is
    // caught by the running count in drain.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &watch, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status == kHttpOk && !tooLarge && length.isValid() && overLimit(length.toLongLong())) {
            refuseTooLarge();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &watch, drain);
    PendingResult<bool> ended;
    QObject::connect(reply, &QNetworkReply::finished, &watch, [ended]() mutable { ended.complete(true); });
    // Covers a reply deleted before it finished, which would otherwise leave the coroutine waiting
    // forever.
    QObject::connect(reply, &QObject::destroyed, &watch, [ended]() mutable { ended.complete(true); });
    if (!reply->isFinished()) {
        co_await ended;
    }
    watch.stop();

    if (!reply) {
        co_return fileDownloadFailed(0, u"the download was dropped"_s);
    }
    // Takes whatever arrived after the last readyRead, and the whole body if the reply had already
    // finished before the wait.
    drain();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    reply->deleteLater();

    // An abort also leaves a network error on the reply, so the flags are tested first to report
    // the real cause. The status comes before the error for the same reason: a 404 sets both, and
    // the status says more.
    if (tooLarge) {
        co_return fileDownloadFailed(status, u"larger than %1 bytes"_s.arg(maxBytes));
    }
    if (writeFailed) {
        co_return fileDownloadFailed(status, u"cannot write the file: "_s + part.errorString());
    }
    if (watch.expired()) {
        co_return fileDownloadFailed(status, u"no data for %1 ms"_s.arg(inactivityTimeout.count()));
    }
    if (status != kHttpOk) {
        co_return fileDownloadFailed(status, status > 0 ? u"HTTP status %1"_s.arg(status) : errorText);
    }
    if (error != QNetworkReply::NoError) {
        co_return fileDownloadFailed(status, errorText);
    }
    if (!part.flush() || part.size() <= 0) {
        co_return fileDownloadFailed(status, u"empty body"_s);
    }
    const qint64 length = part.size();
    // Whatever the sender called it, a received file is data: never executable.
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    part.close();
    // rename(2) replaces an existing target atomically: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(targetPath).constData()) != 0) {
        co_return fileDownloadFailed(status, u"cannot move the file into place"_s);
    }
    part.setAutoRemove(false);
    co_return FileDownload{true, status, length, targetPath, {}};
}

} // namespace nimbrel
