/*
 * Sends files and image bytes to the upload endpoints and turns each answer into an optional
 * address. The public methods choose the endpoint and the log prefix; those taking a path go
 * through uploadFile(), which checks the file and builds the form, and all of them end in send(),
 * which makes the request and picks "url" out of the answer. Only uploadImage() uses the shared
 * state, the disposed flag and the set of paths in flight. Parameters are taken by value, because
 * a coroutine outlives the caller's arguments once it suspends.
 */
#include "core/services/upload_service.h"

#include "core/services/api/api_client.h"
#include "core/services/api/multipart_form.h"
#include "core/state/ref.h"
#include "core/utils/log.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kUploadServiceArea = u"Upload";
const QString kFileField = u"file"_s;
const QString kImageDataFileName = u"video_thumb.jpg"_s;
const QString kImagePath = u"/upload/image"_s;
const QString kVideoPath = u"/upload/video"_s;
const QString kAvatarPath = u"/upload/avatar"_s;
const QString kImageKeyPrefix = u"image:"_s;

} // namespace

const Provider<UploadService> uploadServiceProvider(
    [](Ref &ref) {
        auto service = std::make_unique<UploadService>(ref.watch(apiClientProvider));
        // The callback holds a plain pointer because ownership leaves this function with the
        // returned service.
        ref.onDispose([raw = service.get()] { raw->dispose(); });
        return service;
    },
    "uploadService");

UploadService::UploadService(ApiClient &api, QObject *parent)
    : QObject(parent)
    , m_api(&api)
{
}

void UploadService::dispose()
{
    m_disposed = true;
    // An upload still in flight later removes its key from the emptied set, which does nothing.
    m_uploadingImages.clear();
}

QCoro::Task<std::optional<QString>> UploadService::uploadImage(QString path)
{
    if (m_disposed) {
        co_return std::nullopt;
    }
    const QString key = kImageKeyPrefix + path;
    if (m_uploadingImages.contains(key)) {
        co_return std::nullopt;
    }
    // There is no suspension between the test above and this insert, so a second call on the same
    // thread cannot slip in between.
    m_uploadingImages.insert(key);
    // The service may be destroyed while the request is pending. The guard is made before the wait
    // and tested after it, since touching the set through a dead object would be undefined
    // behaviour.
    const QPointer<UploadService> self(this);
    const QString prefix = u"Image error: "_s;
    QCoro::Task<std::optional<QString>> uploading = uploadFile(kImagePath, path, prefix);
    std::optional<QString> url = co_await uploading;
    // The key is removed on success and on failure alike, so a failed path can be tried again.
    if (self) {
        m_uploadingImages.remove(key);
    }
    co_return url;
}

QCoro::Task<std::optional<QString>> UploadService::uploadImageData(QByteArray bytes)
{
    MultipartForm form;
    // Bare bytes have no file name, so a fixed one is supplied; its extension decides the media
    // type of the part.
    form.addBytes(kFileField, bytes, kImageDataFileName);
    const QString prefix = u"Image data error: "_s;
    QCoro::Task<std::optional<QString>> sending = send(kImagePath, std::move(form), prefix);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> UploadService::uploadVideo(QString path)
{
    const QString prefix = u"Video error: "_s;
    QCoro::Task<std::optional<QString>> uploading = uploadFile(kVideoPath, path, prefix);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QString>> UploadService::uploadAvatar(QString path)
{
    const QString prefix = u"Avatar error: "_s;
    QCoro::Task<std::optional<QString>> uploading = uploadFile(kAvatarPath, path, prefix);
    co_return co_await uploading;
}

QCoro::Task<std::optional<QString>> UploadService::uploadFile(QString endpoint, QString path,
                                                              QString errorPrefix)
{
    const QFileInfo info(path);
    // A missing path or a folder fails isFile(), so no form is built and no request is made.
    if (!info.isFile() || !info.isReadable()) {
        log(kUploadServiceArea, errorPrefix + u"cannot read the file "_s + path);
        co_return std::nullopt;
    }
    MultipartForm form;
    form.addFile(kFileField, path);
    QCoro::Task<std::optional<QString>> sending = send(endpoint, std::move(form), errorPrefix);
    co_return co_await sending;
}

QCoro::Task<std::optional<QString>> UploadService::send(QString endpoint, MultipartForm form,
                                                        QString errorPrefix)
{
    // The QPointer turns null when the client is destroyed, which can happen before this service
    // goes.
    if (!m_api) {
        log(kUploadServiceArea, errorPrefix + u"the REST client is gone"_s);
        co_return std::nullopt;
    }
    QCoro::Task<ApiResponse<Json>> uploading = m_api->upload(endpoint, std::move(form));
    const ApiResponse<Json> response = co_await uploading;
    // A refusal (non-zero code) gives none like a transport failure; the client has logged it.
    if (!response.isSuccess() || !response.data) {
        co_return std::nullopt;
    }
    if (!response.data->is_object()) {
        log(kUploadServiceArea, errorPrefix + u"\"data\" is not an object"_s);
        co_return std::nullopt;
    }
    const auto url = response.data->find("url");
    // A missing or null "url" gives none without a log line, while one of the wrong type is logged
    // below. The type is checked before the text is read out.
    if (url == response.data->end() || url->is_null()) {
        co_return std::nullopt;
    }
    if (!url->is_string()) {
        log(kUploadServiceArea, errorPrefix + u"\"url\" is not text"_s);
        co_return std::nullopt;
    }
    co_return QString::fromStdString(url->get<std::string>());
}

} // namespace nimbrel
