#pragma once

// Fetching a media file straight into a cache folder, shared by the media and image caches:
//
//   const FileDownload got = co_await downloadToFile(m_http, url, dir + u"/ab12.mp4"_s, 60s);
//   if (got.ok) play(got.path);
//
// The request is a plain GET on the caller's own QNetworkAccessManager: no base address, no
// application headers, never the bearer token. The body streams into a new temporary file beside
// the target, whose name no other download shares; only a 200 reply with a non-empty body is moved
// onto the target (replacing it atomically), anything else is deleted. Only http and https
// addresses are fetched. The saved file is readable and writable by the owner only and never
// executable.

#include "core/utils/clock.h"

#include <QString>
#include <QUrl>

#include <functional>

#include <QCoroTask>

class QNetworkAccessManager;

namespace nimbrel {

struct FileDownload {
    bool ok = false;
    int status = 0;    // the HTTP status when a reply came, else 0
    qint64 length = 0; // bytes in the target file when ok
    QString path;      // the target path when ok
    QString error;     // why not, for logs; empty when ok
};

// Reports bytes received so far and the expected total (-1 when the server did not say).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// `inactivityTimeout` ends a download that receives nothing for that long (the clock's time).
// `progress`, when given, hears of every chunk of a 200 reply. `maxBytes` (0: any size) ends the
// download as soon as the size the server declares or the bytes received pass it.
QCoro::Task<FileDownload> downloadToFile(QNetworkAccessManager &http, QUrl url, QString targetPath,
                                         Millis inactivityTimeout, DownloadProgress progress = {},
                                         qint64 maxBytes = 0);

// Whether the address is one the caches fetch (http or https with a host).
bool isDownloadableUrl(const QUrl &url);

// The file extension a cache gives an address: the text after the last "." of the address without
// its query, in lower case, when it is one to five letters or digits; "bin" otherwise. So a name
// made from an address can never climb out of its folder or carry an odd suffix.
QString cacheFileExtension(const QString &address);

} // namespace nimbrel
