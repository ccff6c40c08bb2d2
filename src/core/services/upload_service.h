#pragma once

// Uploads of picked files and image bytes for the screens; each answers the address under which
// the server stored the file, or none on any failure (the caller shows its own message):
//
//   UploadService &uploads = ref.read(uploadServiceProvider);
//   const std::optional<QString> url = co_await uploads.uploadAvatar(croppedPath);
//   if (!url) { showToast(tr(u"mo_upload_failed"_s)); co_return; }
//
// Every upload is one multipart part named "file" whose media type follows the file name's
// extension. An image path already being uploaded is not sent a second time at once.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/provider.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace nimbrel {

class ApiClient;
class MultipartForm;

class UploadService : public QObject {
    Q_OBJECT
public:
    explicit UploadService(ApiClient &api, QObject *parent = nullptr);

    // POST "/upload/image". None at once, without a request, after dispose() or while the same
    // path is being uploaded.
    QCoro::Task<std::optional<QString>> uploadImage(QString path);
    // POST "/upload/image" with the bytes as "video_thumb.jpg".
    QCoro::Task<std::optional<QString>> uploadImageData(QByteArray bytes);
    // POST "/upload/video".
    QCoro::Task<std::optional<QString>> uploadVideo(QString path);
    // POST "/upload/avatar".
    QCoro::Task<std::optional<QString>> uploadAvatar(QString path);

    // Stops image uploads from starting; uploads in flight end normally.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    QCoro::Task<std::optional<QString>> uploadFile(QString endpoint, QString path, QString errorPrefix);
    QCoro::Task<std::optional<QString>> send(QString endpoint, MultipartForm form, QString errorPrefix);

    QPointer<ApiClient> m_api;
    bool m_disposed = false;
    QSet<QString> m_uploadingImages;
};

// One service on the shared client, rebuilt (and the old one disposed) when the client is.
extern const Provider<UploadService> uploadServiceProvider;

} // namespace nimbrel
