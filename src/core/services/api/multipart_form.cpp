/*
 * Collects form parts as plain values and turns them into a Qt multipart body on request. Adding a
 * part settles its file name and MIME type but does not touch the disk, so an unreadable file
 * shows up only in build. Building leaves the parts unchanged, which lets one form produce a new
 * body for each send.
 */
#include "core/services/api/multipart_form.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QByteArrayView kFallbackMimeType = "application/octet-stream";

// A quoted parameter of Content-Disposition: quotes, backslashes and line breaks would end it or
// start a new header, so they are escaped or replaced.
QByteArray quoted(const QString &value)
{
    QByteArray out = value.toUtf8();
    // Backslashes go first; done later, the ones added before quotes would be doubled too. A name
    // a"b is sent as a\"b, and a CR LF pair becomes two spaces.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}

QByteArray contentDisposition(const MultipartForm::Part &part)
{
    QByteArray header = "form-data; name=" + quoted(part.name);
    if (!part.fileName.isEmpty()) {
        header += "; filename=" + quoted(part.fileName);
    }
    return header;
}

} // namespace

void MultipartForm::addField(const QString &name, const QString &value)
{
    // The empty MIME type and file name make build leave out the content type and the filename
    // parameter.
    m_parts.append({name, {}, {}, value.toUtf8(), {}});
}

void MultipartForm::addBytes(const QString &name, const QByteArray &bytes, const QString &fileName,
                             QByteArray mimeType)
{
    if (mimeType.isEmpty()) {
        mimeType = mimeTypeForFileName(fileName);
    }
    m_parts.append({name, fileName, std::move(mimeType), bytes, {}});
}

void MultipartForm::addFile(const QString &name, const QString &filePath, QString fileName,
                            QByteArray mimeType)
{
    if (fileName.isEmpty()) {
        // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole path.
        fileName = filePath.mid(filePath.lastIndexOf(u'/') + 1);
    }
    // Must follow the file name step, since the type is derived from the final name.
    if (mimeType.isEmpty()) {
        mimeType = mimeTypeForFileName(fileName);
    }
    m_parts.append({name, std::move(fileName), std::move(mimeType), {}, filePath});
}

QByteArray MultipartForm::mimeTypeForFileName(const QString &fileName)
{
    static const QMimeDatabase database;
    // Matches by name alone, so the file need not exist and its content is not looked at.
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return kFallbackMimeType.toByteArray();
    }
    return type.name().toUtf8();
}

QHttpMultiPart *MultipartForm::build(QString *error) const
{
    // Held here until the end, so an early return frees the body and the files opened so far.
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const Part &part : m_parts) {
        QHttpPart http;
        http.setHeader(QNetworkRequest::ContentDispositionHeader, contentDisposition(part));
        if (!part.mimeType.isEmpty()) {
            http.setHeader(QNetworkRequest::ContentTypeHeader, part.mimeType);
        }
        if (part.filePath.isEmpty()) {
            http.setBody(part.bytes);
        } else {
            // The body does not take ownership of its device, so the multipart is made the parent:
            // the file stays open while the body is being sent and goes away with it.
            auto *file = new QFile(part.filePath, multipart.get());
            if (!QFileInfo(part.filePath).isFile() || !file->open(QIODevice::ReadOnly)) {
                if (error) {
                    *error = u"cannot read %1: %2"_s.arg(part.filePath, file->errorString());
                }
                return nullptr;
            }
            http.setBodyDevice(file);
        }
        multipart->append(http);
    }
    return multipart.release();
}

} // namespace nimbrel
