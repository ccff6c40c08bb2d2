#include "features/messages/widgets/message_bubble/voice_note_files.h"

#include "core/services/file_download.h"
#include "core/services/temp_files.h"
#include "core/utils/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kVoiceNoteFilesArea = u"VoiceBubble";
constexpr QStringView kDefaultExtension = u"m4a";
constexpr int kHashChars = 32;

// Address -> local file, for the life of the process.
QHash<QString, QString> &voiceFileCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

bool nonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && info.size() > 0;
}

} // namespace

QString voiceNoteExtension(const QString &address)
{
    static const QRegularExpression allowed(u"^[A-Za-z0-9]{1,5}$"_s);
    const QString base = address.section(u'?', 0, 0);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < 0) {
        return kDefaultExtension.toString();
    }
    const QString extension = base.mid(dot + 1);
    return allowed.match(extension).hasMatch() ? extension : kDefaultExtension.toString();
}

QString voiceNoteFileName(const QString &messageId, const QString &address)
{
    const QByteArray hash = QCryptographicHash::hash(messageId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return u"voice_"_s + QString::fromLatin1(hash.left(kHashChars)) + u'.' + voiceNoteExtension(address);
}

QCoro::Task<std::optional<QString>> ensureLocalVoice(QString address, QString messageId)
{
    QHash<QString, QString> &cache = voiceFileCache();
    if (const auto known = cache.constFind(address); known != cache.cend() && nonEmptyFile(*known)) {
        co_return *known;
    }
    const QString folder = privateTemporaryDirectory();
    if (folder.isEmpty()) {
        log(kVoiceNoteFilesArea, u"download error: no private temporary folder"_s);
        co_return std::nullopt;
    }
    const QString path = QDir(folder).filePath(voiceNoteFileName(messageId, address));
    if (!nonEmptyFile(path)) {
        log(kVoiceNoteFilesArea, u"downloading: "_s + address);
        QNetworkAccessManager http;
        QCoro::Task<FileDownload> fetching = downloadToFile(
            http, QUrl(address), path, std::chrono::duration_cast<Millis>(kVoiceReceiveTimeout));
        const FileDownload got = co_await fetching;
        log(kVoiceNoteFilesArea, u"download status=%1 bytes=%2"_s.arg(got.status).arg(got.length));
        if (!got.ok) {
            log(kVoiceNoteFilesArea, u"download error: "_s + got.error);
            co_return std::nullopt;
        }
    }
    cache.insert(address, path);
    log(kVoiceNoteFilesArea, u"local file ready: %1 (%2 bytes)"_s.arg(path).arg(QFileInfo(path).size()));
    co_return path;
}

int voiceFileCacheSize()
{
    return int(voiceFileCache().size());
}

void clearVoiceFileCache()
{
    voiceFileCache().clear();
}

} // namespace nimbrel
