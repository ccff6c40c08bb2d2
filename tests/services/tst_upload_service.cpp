/*
 * Sends files through the upload service to a local test server and checks both the request that
 * arrives and the address or log line that comes back. init() builds server, platform registry,
 * signed-in client and service in order of dependence, and cleanup() takes them down the other
 * way. The upload tests block on the service's coroutine with QCoro::waitFor and then read the
 * server's recorded requests. Scripted replies, one of them hanging, replace the backend's answer
 * where a test needs a certain outcome or an upload held in flight.
 */
#include "support/fake_credential_store.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/platform/plugin_registry.h>
#include <core/services/api/api_client.h>
#include <core/services/upload_service.h>
#include <core/state/provider_container.h>
#include <core/utils/log.h>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::ApiClient;
using nimbrel::UploadService;
using nimbrel::server::ServerReply;
using nimbrel::test::TestServer;

namespace {

using Upload = std::optional<QString>;

enum class Operation { Image, ImageData, Video, Avatar };

// 4 bytes repeated 700 times make 2800 bytes that are not valid UTF-8, so a body that went through
// a text conversion would not compare equal.
const QByteArray kContent = QByteArray("\xff\xd8\xff\xe0", 4).repeated(700);

} // namespace

// Lets Operation travel in a test data column. The macro specialises a Qt template and so has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Operation)

class TestUploadService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sendsOneFilePart_data();
    void sendsOneFilePart();
    void readsTheStoredAddress_data();
    void readsTheStoredAddress();
    void sameImagePathUploadsOnceAtATime();
    void disposeStopsImageUploadsOnly();
    void unreadableFileSendsNothing();
    void containerDisposesTheService();

private:
    QString writeFile(const QString &name);
    QCoro::Task<Upload> start(Operation operation, const QString &path);
    // Counts requests of any method and path, so an exact match also proves that nothing else was
    // sent.
    int uploads() const { return int(m_server->server().requests().size()); }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<nimbrel::PluginRegistry> m_registry;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<UploadService> m_uploads;
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
    // Filled by the callback in m_sink, which captures this. Cleared in init(), so a count belongs
    // to one data row.
    QStringList m_log;
};

void TestUploadService::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->isListening());
    // Assigning here also frees the directory of the previous row and removes its files, since
    // cleanup() leaves it standing.
    m_dir = std::make_unique<QTemporaryDir>();
    m_registry = std::make_unique<nimbrel::PluginRegistry>();
    m_registry->registerService(std::make_unique<nimbrel::test::FakeCredentialStore>());
    // Passed as a raw pointer: m_registry stays the owner and has to outlive its use as the
    // platform.
    nimbrel::setPlatform(m_registry.get());
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
    m_client = std::make_unique<ApiClient>();
    m_client->setToken(m_server->signIn());
    m_uploads = std::make_unique<UploadService>(*m_client);
}

// Users go before what they use: the service before its client, and the platform pointer is
// cleared before the registry behind it is freed.
void TestUploadService::cleanup()
{
    m_uploads.reset();
    m_client.reset();
    m_sink.reset();
    nimbrel::setPlatform(nullptr);
    m_registry.reset();
    m_server.reset();
}

// Returns the path even if the file could not be opened; it reports no failure of its own. The
// QFile closes on return, so the bytes are on disk before an upload reads them.
QString TestUploadService::writeFile(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(kContent);
    }
    return path;
}

// Hands on the task of the chosen call without awaiting it. ImageData ignores the path and sends
// kContent from memory. Avatar leaves the switch for the last return, so every path yields a task.
QCoro::Task<Upload> TestUploadService::start(Operation operation, const QString &path)
{
    switch (operation) {
    case Operation::Image:
        return m_uploads->uploadImage(path);
    case Operation::ImageData:
        return m_uploads->uploadImageData(kContent);
    case Operation::Video:
        return m_uploads->uploadVideo(path);
    case Operation::Avatar:
        break;
    }
    return m_uploads->uploadAvatar(path);
}

void TestUploadService::sendsOneFilePart_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QByteArray>("mimeType");

    // Every row sends the same bytes but expects a different type, so the type has to follow the
    // file name, not the content. "photo.JPG" shows that the case of the suffix does not matter,
    // and an unknown suffix gives application/octet-stream.
    QTest::newRow("image") << Operation::Image << u"photo.JPG"_s << u"/upload/image"_s << u"photo.JPG"_s
                           << QByteArray("image/jpeg");
    QTest::newRow("image of no known type") << Operation::Image << u"scan.zzq"_s << u"/upload/image"_s
                                            << u"scan.zzq"_s << QByteArray("application/octet-stream");
    // The empty file name tells the test to write no file; the service supplies the name
    // video_thumb.jpg itself.
    QTest::newRow("image bytes") << Operation::ImageData << QString() << u"/upload/image"_s
                                 << u"video_thumb.jpg"_s << QByteArray("image/jpeg");
    QTest::newRow("video") << Operation::Video << u"clip.mp4"_s << u"/upload/video"_s << u"clip.mp4"_s
                           << QByteArray("video/mp4");
    QTest::newRow("avatar") << Operation::Avatar << u"me.png"_s << u"/upload/avatar"_s << u"me.png"_s
                            << QByteArray("image/png");
}

void TestUploadService::sendsOneFilePart()
{
    QFETCH(Operation, operation);
    QFETCH(QString, fileName);
    QFETCH(QString, endpoint);
    QFETCH(QString, sentName);
    QFETCH(QByteArray, mimeType);

    const QString path = fileName.isEmpty() ? QString() : writeFile(fileName);
    const Upload url = QCoro::waitFor(start(operation, path));

    // Checked first because last() needs a non-empty list; a failed QCOMPARE returns from the
    // test.
    QCOMPARE(uploads(), 1);
    const auto &sent = m_server->server().requests().last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, endpoint);
    QCOMPARE(sent.bearerToken(), *m_client->token());
    QCOMPARE(sent.parts.size(), 1);
    const auto &part = sent.parts.first();
    QCOMPARE(part.name, u"file"_s);
    QCOMPARE(part.fileName, sentName);
    QCOMPARE(part.contentType, mimeType);
    QCOMPARE(part.data, kContent);
    // The backend stores the file and answers its address.
    QVERIFY(url && !url->isEmpty());
    QVERIFY(m_server->backend().file(*url));
}

void TestUploadService::readsTheStoredAddress_data()
{
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<Upload>("expected");
    QTest::addColumn<int>("errorLines");

    QTest::newRow("relative address stays relative")
        << ServerReply::ok({{"url", "uploads/a.jpg"}}) << Upload(u"uploads/a.jpg"_s) << 0;
    // A reply without an address is an ordinary empty result and logs nothing, unlike the last
    // row, where a url of the wrong type is logged as an error.
    QTest::newRow("no url") << ServerReply::ok({{"name", "a.jpg"}}) << Upload() << 0;
    QTest::newRow("no data") << ServerReply::ok() << Upload() << 0;
    QTest::newRow("refused") << ServerReply::failure(413, 413, u"too large"_s) << Upload() << 0;
    // The code in the envelope outweighs both the HTTP success and the url: 40001 with "/x.jpg"
    // still gives no address.
    QTest::newRow("refused with success status")
        << ServerReply::envelope(40001, u"bad file"_s, {{"url", "/x.jpg"}}) << Upload() << 0;
    QTest::newRow("url not text") << ServerReply::ok({{"url", 7}}) << Upload() << 1;
}

void TestUploadService::readsTheStoredAddress()
{
    QFETCH(ServerReply, reply);
    QFETCH(Upload, expected);
    QFETCH(int, errorLines);

    m_server->server().override("POST", u"/upload/avatar"_s, reply);
    QCOMPARE(QCoro::waitFor(m_uploads->uploadAvatar(writeFile(u"a.jpg"_s))), expected);
    // filter() keeps lines that contain this text, so other log lines do not disturb the count.
    QCOMPARE(m_log.filter(u"[Upload] Avatar error: "_s).size(), errorLines);
}

void TestUploadService::sameImagePathUploadsOnceAtATime()
{
    const QString path = writeFile(u"photo.jpg"_s);
    // The final 1 limits the override to one request: the first upload hangs, and the one for
    // other.jpg gets the backend's normal answer.
    m_server->server().override("POST", u"/upload/image"_s, ServerReply::hang(), 1);

    QCoro::Task<Upload> first = m_uploads->uploadImage(path);
    // Without this wait the second call could be made before the first request has reached the
    // server.
    QVERIFY(m_server->waitForHanging());
    // The same path while it is in flight: none at once, nothing sent; another path goes ahead.
    QCOMPARE(QCoro::waitFor(m_uploads->uploadImage(path)), Upload());
    QVERIFY(QCoro::waitFor(m_uploads->uploadImage(writeFile(u"other.jpg"_s))));
    // The first upload and other.jpg; the refused repeat added nothing.
    QCOMPARE(uploads(), 2);

    m_server->server().releaseHanging();
    // A QCoro task cannot be copied, so it is moved into the wait and must not be used afterwards.
    QVERIFY(QCoro::waitFor(std::move(first)));
    // Once it has ended the same path can be uploaded again.
    QVERIFY(QCoro::waitFor(m_uploads->uploadImage(path)));
    QCOMPARE(uploads(), 3);
}

void TestUploadService::disposeStopsImageUploadsOnly()
{
    // The file exists, so the empty result below comes from dispose() and not from a failed read.
    // The avatar upload of the same file then raises the count from 0 to 1.
    const QString path = writeFile(u"photo.jpg"_s);
    m_uploads->dispose();
    QCOMPARE(QCoro::waitFor(m_uploads->uploadImage(path)), Upload());
    QCOMPARE(uploads(), 0);
    QVERIFY(QCoro::waitFor(m_uploads->uploadAvatar(path)));
    QCOMPARE(uploads(), 1);
}

void TestUploadService::unreadableFileSendsNothing()
{
    // filePath() builds a name without creating anything, so there is no file to open.
    const QString gone = m_dir->filePath(u"gone.jpg"_s);
    QCOMPARE(QCoro::waitFor(m_uploads->uploadVideo(gone)), Upload());
    QCOMPARE(uploads(), 0);
    QCOMPARE(m_log.filter(u"[Upload] Video error: "_s).size(), 1);
}

void TestUploadService::containerDisposesTheService()
{
    nimbrel::ProviderContainer container;
    // QPointer turns null when the object is deleted, so the check after invalidate() accepts an
    // old service that is gone as well as one that lives on disposed.
    const QPointer<UploadService> first(&container.read(nimbrel::uploadServiceProvider));
    // A rebuilt client gets a new service; the old one takes no more image uploads.
    container.invalidate(nimbrel::apiClientProvider);
    QVERIFY(!first || first->isDisposed());
    UploadService &second = container.read(nimbrel::uploadServiceProvider);
    QVERIFY(!second.isDisposed());
    // If the old service was deleted, data() is null and differs from the new address even when
    // the memory was used again.
    QVERIFY(&second != first.data());
}

NIMBREL_TEST_MAIN(TestUploadService)
#include "tst_upload_service.moc"
