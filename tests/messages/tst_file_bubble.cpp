/*
 * Runs the file bubble through its whole life, from an untouched message to a downloaded and
 * opened file, against a local test server, temporary folders and fakes for the launcher and the
 * share sheet. A typical case stores bytes on the server, wraps the returned URL in a message,
 * shows a view for it, taps, and waits in the event loop for the state to change. What a tap on a
 * downloaded file did is read from the calls the fakes recorded or from the widgets on screen.
 * init() builds this setup anew for each test and data row, and cleanup() takes it down in
 * reverse.
 */
#include "support/fake_platform.h"
#include "support/fake_ui_platform.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/server/backend.h"
#include "support/server/server_reply.h"
#include "support/server/voice_file_demo.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/messages/widgets/message_bubble/bubble_palette.h>
#include <features/messages/widgets/message_bubble/file_bubble.h>
#include <features/messages/widgets/message_bubble/image_viewer_pages.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using nimbrel::server::demoPdf;
using nimbrel::server::demoZip;

// Allows FileGlyph as a column type in the glyph table. It has to stay at global scope, before the
// table is built.
Q_DECLARE_METATYPE(nimbrel::FileGlyph)

namespace {

// A fixed moment keeps the time shown in the bubbles the same on each run.
const QDateTime kFileBubbleAt(QDate(2026, 1, 15), QTime(8, 42), Qt::LocalTime);

// Every file below a folder, by path relative to it, with its size.
QMap<QString, qint64> filesUnder(const QString &folder)
{
    QMap<QString, qint64> files;
    // Hidden files are included so that a leftover temporary file with a leading dot is counted
    // too. Folders themselves are not listed, and a folder that does not exist gives an empty map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), QFileInfo(path).size());
    }
    return files;
}

// Searches all widgets of the application, because a viewer page need not be a child of the test
// window. Returns the first visible match, or null when there is none, which makes it usable as a
// wait condition.
template <typename T> T *shownWidget()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// The file bubble: its glyphs and texts, the download into its own folder against the local
// server, and what a tap on a downloaded file does.
class TestFileBubble : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void extensionAndGlyph_data();
    void extensionAndGlyph();
    void sizeText_data();
    void sizeText();
    void percentText_data();
    void percentText();
    void nameWithFoldersIsStoredSafely_data();
    void nameWithFoldersIsStoredSafely();

    void downloadShowsProgressAndKeepsTheStoreAlone();
    void failedDownloadSaysWhyAndATapRetries();
    void interruptedDownloadNeverCounts();
    void sameNamedFileOfAnotherMessageIsNotDownloaded();
    void alreadyDownloadedFileShowsAsDownloaded();
    void pictureOpensTheViewer();
    void documentOpensWithTheDefaultApplication();
    void fileTheDesktopWouldRunIsOnlyShown();
    void unopenableFileOffersShareAndCopy();
    void deletedFileDownloadsAgain();
    void bubbleTapDownloads();

    void screenshots_data();
    void screenshots();

private:
    MessageItem fileMessage(const QString &id, const std::optional<QString> &name,
                            const std::optional<QString> &url, std::optional<qint64> size = 1234,
                            bool own = false);
    FileBubbleView *show(const MessageItem &item, QColor outgoing = QColor::fromRgb(0xFFDCF8C6));
    // Puts the bytes on the test server and returns the URL for the message. The content type is
    // the same generic one for all files, so nothing about the kind of file is given away by it.
    QString store(const QString &name, const QByteArray &bytes)
    {
        return m_server->backend().storeFile(u"file"_s, name, bytes, "application/octet-stream");
    }
    // Taps once and waits until the view leaves Downloading; false means a failed download or a
    // timeout. It relies on tap() switching to Downloading before it returns, since otherwise the
    // wait would end at once on the old state. Use it on a view that is not downloaded yet: on a
    // downloaded one the tap opens the file.
    bool downloaded(FileBubbleView *view)
    {
        view->tap();
        return QTest::qWaitFor([view] { return view->state() != FileBubbleView::State::Downloading; }) &&
               view->state() == FileBubbleView::State::Downloaded;
    }
    QString downloads() const { return platform().directories().downloads(); }

    // Declared in the order init() creates them, so that even without cleanup() the members would
    // be destroyed with the window first and the folders last.
    std::unique_ptr<QTemporaryDir> m_folders;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ScopedContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    // Both fakes are owned by m_platform. The pointers are valid from init() until cleanup()
    // resets the platform.
    FakeUrlLauncher *m_shell = nullptr;
    FakeShareSheet *m_share = nullptr;
};

void TestFileBubble::init()
{
    // Language and theme are process-wide, so they are set here and do not depend on which test
    // ran before.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
    m_folders = std::make_unique<QTemporaryDir>();
    m_platform = std::make_unique<FakePlatform>();
    // Sends downloads and documents into the temporary folder, so the tests never write to the
    // user's own folders. This comes before the container and the views, which may ask for these
    // paths.
    m_platform->registry().setDirectories(AppDirectories::under(m_folders->path()));
    m_shell = &m_platform->add<FakeUrlLauncher>();
    m_share = &m_platform->add<FakeShareSheet>();
    m_server = std::make_unique<TestServer>();
    m_container = std::make_unique<ScopedContainer>();
    m_window = std::make_unique<QWidget>();
    m_window->resize(360, 520);
    new QVBoxLayout(m_window.get());
    OverlayHost::install(m_window.get());
    m_window->show();
}

void TestFileBubble::cleanup()
{
    // The window goes first because it owns the views, and a view may still have a download
    // running that needs the container, the server and the platform. The temporary folder goes
    // last, once nothing can write into it.
    m_window.reset();
    m_container.reset();
    m_server.reset();
    m_platform.reset();
    m_folders.reset();
    // The theme service outlives the test, so the dark screenshot row would otherwise carry over
    // into whatever runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Name, URL and size stay optional because a message may arrive without them, and several rows
// test just that. The id matters most for downloads: the target folder depends on it, so two calls
// with the same id stand for the same message.
MessageItem TestFileBubble::fileMessage(const QString &id, const std::optional<QString> &name,
                                        const std::optional<QString> &url, std::optional<qint64> size,
                                        bool own)
{
    MessageItem::Fields f;
    f.id = id;
    f.chatId = u"c1"_s;
    f.senderId = own ? u"me"_s : u"bob"_s;
    f.isMe = own;
    f.type = MessageItemType::File;
    f.mediaUrl = url;
    f.fileName = name;
    f.mediaSize = size;
    f.createdAt = kFileBubbleAt;
    // Any value above 0 marks the message as confirmed, which bubbleTime requires before it gives
    // a time.
    f.seq = 7;
    f.status = MessageStatus::Read;
    return MessageItem(std::move(f));
}

// Creates a new view on each call, even for a message already shown; tests use this to imitate a
// bubble that is built again. The window owns the views, and they pile up in its layout until
// cleanup().
FileBubbleView *TestFileBubble::show(const MessageItem &item, QColor outgoing)
{
    auto *view = new FileBubbleView(m_window.get());
    view->setInputs({item, BubblePalette::of(outgoing, Qt::white, item->isMe)});
    // Must follow setInputs, since the size is laid out from the message's texts. 300 is the width
    // on offer.
    view->setFixedSize(view->layoutFor(300).toSize());
    m_window->layout()->addWidget(view);
    view->show();
    return view;
}

void TestFileBubble::extensionAndGlyph_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<FileGlyph>("glyph");
    QTest::addColumn<QRgb>("color");
    // Kept apart from the glyph because the two can disagree: a bmp has the generic glyph but
    // still opens as a picture.
    QTest::addColumn<bool>("picture");
    using G = FileGlyph;
    QTest::newRow("case folded") << std::optional(u"Report.PDF"_s) << u"pdf"_s << G::PdfDocument
                                 << 0xFFE53935u << false;
    // Only the part after the last dot counts, so "tar" is ignored and the file is not shown as an
    // archive.
    QTest::newRow("last dot only") << std::optional(u"archive.tar.gz"_s) << u"gz"_s << G::GenericFile
                                   << 0xFF007AFFu << false;
    // Without a dot the whole name, in lower case, is taken as the extension. It matches no known
    // kind and ends at the generic glyph.
    QTest::newRow("no dot: the whole name")
        << std::optional(u"README"_s) << u"readme"_s << G::GenericFile << 0xFF007AFFu << false;
    QTest::newRow("bmp: generic, but a picture")
        << std::optional(u"photo.bmp"_s) << u"bmp"_s << G::GenericFile << 0xFF007AFFu << true;
    QTest::newRow("no name") << std::optional<QString>() << QString() << G::GenericFile << 0xFF007AFFu
                             << false;
    QTest::newRow("docx") << std::optional(u"plan.docx"_s) << u"docx"_s << G::TextDocument << 0xFF2196F3u
                          << false;
    QTest::newRow("xls") << std::optional(u"sums.xls"_s) << u"xls"_s << G::TableChart << 0xFF4CAF50u << false;
    QTest::newRow("pptx") << std::optional(u"talk.pptx"_s) << u"pptx"_s << G::Slideshow << 0xFFFF9800u
                          << false;
    QTest::newRow("7z") << std::optional(u"all.7z"_s) << u"7z"_s << G::ZippedFolder << 0xFF9C27B0u << false;
    QTest::newRow("m4a") << std::optional(u"memo.m4a"_s) << u"m4a"_s << G::AudioFile << 0xFFE91E63u << false;
    QTest::newRow("mov") << std::optional(u"clip.MOV"_s) << u"mov"_s << G::VideoFile << 0xFF00BCD4u << false;
    QTest::newRow("jpeg") << std::optional(u"a.jpeg"_s) << u"jpeg"_s << G::Picture << 0xFF8BC34Au << true;
    QTest::newRow("txt") << std::optional(u"notes.txt"_s) << u"txt"_s << G::TextSnippet << 0xFF607D8Bu
                         << false;
    QTest::newRow("apk") << std::optional(u"app.apk"_s) << u"apk"_s << G::AndroidRobot << 0xFF3DDC84u
                         << false;
}

void TestFileBubble::extensionAndGlyph()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, extension);
    QFETCH(FileGlyph, glyph);
    QFETCH(QRgb, color);
    QFETCH(bool, picture);
    QCOMPARE(fileExtensionOf(name), extension);
    QCOMPARE(fileKindOf(extension).glyph, glyph);
    QCOMPARE(fileKindOf(extension).color, color);
    QCOMPARE(opensAsPicture(extension), picture);
    FileBubbleView *view = show(fileMessage(u"m"_s, name, u"/uploads/file/x"_s));
    QCOMPARE(view->iconColor(), QColor::fromRgb(color));
    // A message without a name shows the translated word for "file" in its place.
    QCOMPARE(view->nameText(), name.value_or(nimbrel::tr(u"file"_s)));
}

void TestFileBubble::sizeText_data()
{
    QTest::addColumn<std::optional<qint64>>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << std::optional<qint64>() << u"0 B"_s;
    QTest::newRow("zero") << std::optional<qint64>(0) << u"0 B"_s;
    // The largest size still written in bytes, one below 1024. From there units step by 1024 with
    // one decimal: 1536 / 1024 gives 1.5 KB.
    QTest::newRow("bytes") << std::optional<qint64>(1023) << u"1023 B"_s;
    QTest::newRow("kilobytes") << std::optional<qint64>(1536) << u"1.5 KB"_s;
    // This is 5347738 bytes, and divided by 1048576 it gives 5.1. The gigabyte row works the same
    // way: 1288490189 / 1073741824 is 1.2.
    QTest::newRow("megabytes") << std::optional<qint64>(5 * 1048576 + 104858) << u"5.1 MB"_s;
    QTest::newRow("gigabytes") << std::optional<qint64>(1288490189) << u"1.2 GB"_s;
}

void TestFileBubble::sizeText()
{
    QFETCH(std::optional<qint64>, size);
    FileBubbleView *view = show(fileMessage(u"m"_s, u"a.pdf"_s, u"/uploads/file/a.pdf"_s, size));
    QTEST(view->detailText(), "text");
}

void TestFileBubble::percentText_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << u"0%  "_s;
    // The percentage is cut off, not rounded: 45.6 becomes 45, and 99.9 becomes 99. So 100%
    // appears only when the download is complete. The two trailing spaces are part of the text.
    QTest::newRow("0.456") << 0.456 << u"45%  "_s;
    QTest::newRow("almost") << 0.999 << u"99%  "_s;
    QTest::newRow("done") << 1.0 << u"100%  "_s;
}

void TestFileBubble::percentText()
{
    QFETCH(double, progress);
    QTEST(downloadPercentText(progress), "text");
}

void TestFileBubble::nameWithFoldersIsStoredSafely_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("folders dropped") << std::optional(u"docs/q3/report.pdf"_s) << u"report.pdf"_s;
    QTest::newRow("climbing out") << std::optional(u"../../../.bashrc"_s) << u".bashrc"_s;
    // Backslashes separate folders on any platform here, although on Linux they are legal
    // characters in a file name.
    QTest::newRow("backslashes") << std::optional(u"..\\..\\evil.exe"_s) << u"evil.exe"_s;
    // Once the folders are dropped, ".." leaves no usable name, so the fixed name "file" is used,
    // as it is for a missing name.
    QTest::newRow("only dots") << std::optional(u".."_s) << u"file"_s;
    QTest::newRow("missing") << std::optional<QString>() << u"file"_s;
}

void TestFileBubble::nameWithFoldersIsStoredSafely()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, stored);
    const QString target = fileMessageTarget(fileMessage(u"m1"_s, name, u"/uploads/file/x"_s));
    QCOMPARE(QFileInfo(target).fileName(), stored);
    QVERIFY(target.startsWith(downloads() + u'/'));
    // Going up two levels from the file must land exactly on the downloads folder. That allows one
    // folder per message in between and rules out names that climb higher or nest deeper.
    QCOMPARE(QFileInfo(QFileInfo(target).absolutePath()).absolutePath(), downloads());
    QVERIFY(!target.startsWith(platform().directories().documents + u'/'));
    // A folder per message.
    QVERIFY(fileMessageTarget(fileMessage(u"m2"_s, name, u"/uploads/file/x"_s)) != target);
}

void TestFileBubble::downloadShowsProgressAndKeepsTheStoreAlone()
{
    const QString documents = platform().directories().documents;
    QDir().mkpath(documents);
    // Stands in for the application's own data in the documents folder. The listing taken below is
    // compared again after the download, by path and size.
    QFile storeFile(documents + u"/default.sqlite"_s);
    QVERIFY(storeFile.open(QIODevice::WriteOnly));
    storeFile.write("the local store");
    storeFile.close();
    const QMap<QString, qint64> before = filesUnder(documents);

    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Fills the buffer with a pattern that repeats every 251 bytes: 0, 31, 62 and so on up to
        // 248, then 28. As 251 is prime, blocks of a power-of-two size never line up with it, so a
        // lost or swapped block changes the content.
        bytes[i] = char(i * 31 % 251);
    }
    const QString url = store(u"big.bin"_s, bytes);
    FileBubbleView *view = show(fileMessage(u"big"_s, u"docs/q3/big.bin"_s, url, bytes.size()));
    QCOMPARE(view->state(), FileBubbleView::State::NotDownloaded);
    // Attached before the tap, so that the first report cannot be missed.
    QSignalSpy progress(view, &FileBubbleView::progressChanged);
    view->tap();
    QCOMPARE(view->state(), FileBubbleView::State::Downloading);
    QVERIFY(view->detailText().startsWith(u"0%  "_s));
    QVERIFY(QTest::qWaitFor([&] { return view->state() == FileBubbleView::State::Downloaded; }));
    QVERIFY(!progress.isEmpty());
    double last = 0;
    for (const QList<QVariant> &report : progress) {
        // Progress may repeat a value but must not go back, and the last report has to be exactly
        // 1.0.
        QVERIFY(report.first().toDouble() >= last);
        last = report.first().toDouble();
    }
    QCOMPARE(last, 1.0);

    QFile saved(view->localPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    QCOMPARE(QFileInfo(saved).fileName(), u"big.bin"_s);
    QVERIFY(QFileInfo(saved.fileName()).absoluteFilePath().startsWith(downloads() + u'/'));
    // A received file must not be executable for anyone, and the next check asks that group and
    // others cannot read it.
    QVERIFY(!(saved.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)));
    QVERIFY(!(saved.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    QCOMPARE(filesUnder(documents), before);
    // The downloads folder holds this one file, no leftovers.
    QCOMPARE(filesUnder(downloads()).size(), 1);
}

void TestFileBubble::failedDownloadSaysWhyAndATapRetries()
{
    const QString url = store(u"plan.pdf"_s, demoPdf(u"Plan"_s));
    // Answers this URL with a 404 although the file is stored. The returned number is needed later
    // to lift the override, after which the same URL delivers the real file.
    const int failing = m_server->server().override("GET", url, server::ServerReply::raw(404, "gone"));
    FileBubbleView *view = show(fileMessage(u"f404"_s, u"plan.pdf"_s, url));
    QSignalSpy failed(view, &FileBubbleView::failed);
    QVERIFY(!downloaded(view));
    QCOMPARE(view->state(), FileBubbleView::State::NotDownloaded);
    // The progress has to return to 0, or the next attempt would start from a stale value.
    QCOMPARE(view->progress(), 0.0);
    QCOMPARE(failed.size(), 1);
    const QString text = failed.first().first().toString();
    // Said in the user's words: the file is gone, not "HTTP status 404".
    QCOMPARE(text, nimbrel::tr(u"cd_download_failed_error"_s, {{u"error", nimbrel::tr(u"qa_file_gone"_s)}}));
    QVERIFY(!text.contains(u"HTTP"_s));
    QVERIFY(filesUnder(downloads()).isEmpty());

    m_server->server().removeOverride(failing);
    QVERIFY(downloaded(view));
    // Still the one report from the first attempt: a successful retry must not announce a failure.
    QCOMPARE(failed.size(), 1);
    QVERIFY(QFileInfo(view->localPath()).isFile());
}

void TestFileBubble::interruptedDownloadNeverCounts()
{
    const QString url = store(u"cut.zip"_s, demoZip({{u"a.txt"_s, QByteArray(100000, 'a')}}));
    // The server accepts the request but holds back the answer, so the view stays in Downloading
    // until the connection is dropped.
    m_server->server().override("GET", url, server::ServerReply::hang());
    FileBubbleView *view = show(fileMessage(u"cut"_s, u"cut.zip"_s, url));
    view->tap();
    // Dropping makes sense only once the request has arrived, hence the wait for one held
    // connection.
    QVERIFY(m_server->waitForHanging(1));
    m_server->server().dropHanging();
    // The client asks once more after a dropped connection; that one is held and dropped too.
    if (m_server->waitForHanging(1, 2s)) {
        m_server->server().dropHanging();
    }
    QVERIFY(QTest::qWaitFor([&] { return view->state() == FileBubbleView::State::NotDownloaded; }));
    // The target path follows from the message alone, so it can be worked out again here. A
    // partial file at that path would later pass for a finished download.
    QVERIFY(!QFileInfo::exists(fileMessageTarget(fileMessage(u"cut"_s, u"cut.zip"_s, url))));
    QVERIFY(filesUnder(downloads()).isEmpty());
    // A bubble made again for the message does not see a download.
    FileBubbleView *again = show(fileMessage(u"cut"_s, u"cut.zip"_s, url));
    QCOMPARE(again->state(), FileBubbleView::State::NotDownloaded);
}

void TestFileBubble::sameNamedFileOfAnotherMessageIsNotDownloaded()
{
    // The server holds two files under different names, while both messages call theirs
    // "report.pdf". Only the message id keeps the two downloads apart.
    const QString first = store(u"report.pdf"_s, demoPdf(u"First"_s));
    const QString second = store(u"report-2.pdf"_s, demoPdf(u"Second, longer title"_s));
    FileBubbleView *a = show(fileMessage(u"ra"_s, u"report.pdf"_s, first));
    QVERIFY(downloaded(a));
    FileBubbleView *b = show(fileMessage(u"rb"_s, u"report.pdf"_s, second));
    QCOMPARE(b->state(), FileBubbleView::State::NotDownloaded);
    QVERIFY(downloaded(b));
    QVERIFY(a->localPath() != b->localPath());
    QCOMPARE(QFileInfo(b->localPath()).fileName(), u"report.pdf"_s);
    QFile fa(a->localPath());
    QFile fb(b->localPath());
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    // The titles differ, so equal contents would mean that one download had taken the place of the
    // other.
    QVERIFY(fa.readAll() != fb.readAll());
}

void TestFileBubble::alreadyDownloadedFileShowsAsDownloaded()
{
    const QString url = store(u"kept.txt"_s, "kept");
    QVERIFY(downloaded(show(fileMessage(u"k"_s, u"kept.txt"_s, url))));
    FileBubbleView *again = show(fileMessage(u"k"_s, u"kept.txt"_s, url));
    QCOMPARE(again->state(), FileBubbleView::State::Downloaded);
    // The second view found the file on disk by itself: the server saw a single GET for both.
    QCOMPARE(int(m_server->server().requestsTo("GET", url).size()), 1);
}

void TestFileBubble::pictureOpensTheViewer()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // Encodes a real picture in memory, so the viewer gets a file it can decode.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    const QString url = store(u"photo.bmp"_s, bmp);
    FileBubbleView *view = show(fileMessage(u"bmp"_s, u"photo.bmp"_s, url));
    QCOMPARE(view->kind().glyph, FileGlyph::GenericFile);
    QVERIFY(downloaded(view));
    // The first tap, inside downloaded(), only fetches the file. It takes this second one to open
    // it.
    view->tap();
    QVERIFY(QTest::qWaitFor([] { return shownWidget<LocalImagePreviewPage>() != nullptr; }));
    QVERIFY(m_shell->openedFiles.isEmpty());
}

void TestFileBubble::documentOpensWithTheDefaultApplication()
{
    const QString url = store(u"notes.pdf"_s, demoPdf(u"Notes"_s));
    FileBubbleView *view = show(fileMessage(u"doc"_s, u"notes.pdf"_s, url));
    QVERIFY(downloaded(view));
    view->tap();
    // The launcher is reached through the event loop and not within tap(), so the result has to be
    // waited for.
    QVERIFY(QTest::qWaitFor([&] { return !m_shell->openedFiles.isEmpty(); }));
    QCOMPARE(m_shell->openedFiles, QStringList{view->localPath()});
    QVERIFY(m_shell->revealedFiles.isEmpty());
}

// A shell script is something a desktop may execute when asked to open it. The tap therefore has
// the file shown in its folder, and the launcher's open call must not be used at all.
void TestFileBubble::fileTheDesktopWouldRunIsOnlyShown()
{
    const QString url = store(u"setup.sh"_s, "#!/bin/sh\necho hi\n");
    FileBubbleView *view = show(fileMessage(u"sh"_s, u"setup.sh"_s, url));
    QVERIFY(downloaded(view));
    view->tap();
    QVERIFY(QTest::qWaitFor([&] { return !m_shell->revealedFiles.isEmpty(); }));
    QCOMPARE(m_shell->revealedFiles, QStringList{view->localPath()});
    QVERIFY(m_shell->openedFiles.isEmpty());
}

void TestFileBubble::unopenableFileOffersShareAndCopy()
{
    // Makes the fake launcher report that no application could open the file, which is what brings
    // up the options sheet.
    m_shell->openFileResult = false;
    const QString url = store(u"data.xyz"_s, "raw data");
    FileBubbleView *view = show(fileMessage(u"xyz"_s, u"data.xyz"_s, url));
    QVERIFY(downloaded(view));

    // Looked up again on each use, because the sheet closes after a choice and the second tap
    // brings up another one. Null means that no sheet is visible.
    const auto sheet = []() -> QWidget * {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (widget->objectName() == u"fileOptionsSheet" && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    };
    const auto sheetShown = [&] { return sheet() != nullptr; };
    const auto clickRow = [&](int y) {
        QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(sheet()->width() / 2, y));
    };

    view->tap();
    QVERIFY(QTest::qWaitFor(sheetShown));
    // The rows are hit by position: y is 120 here and 56 for the share row below. These sums
    // follow the layout of the sheet and must change along with it.
    clickRow(8 + 4 + 16 + 56 + 36); // the location row
    QVERIFY(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text().size() > 0; }));
    QCOMPARE(QGuiApplication::clipboard()->text(), view->localPath());
    // The first sheet has to be gone before the next tap, or the lookup could find the old one and
    // click into it.
    QVERIFY(QTest::qWaitFor([&] { return !sheetShown(); }));

    view->tap();
    QVERIFY(QTest::qWaitFor(sheetShown));
    clickRow(8 + 4 + 16 + 28); // the share row
    QVERIFY(QTest::qWaitFor([&] { return !m_share->sharedFiles.isEmpty(); }));
    QCOMPARE(m_share->sharedFiles, QStringList{view->localPath()});
}

void TestFileBubble::deletedFileDownloadsAgain()
{
    const QString url = store(u"gone.txt"_s, "soon gone");
    FileBubbleView *view = show(fileMessage(u"gone"_s, u"gone.txt"_s, url));
    QVERIFY(downloaded(view));
    QVERIFY(QFile::remove(view->localPath()));
    view->tap();
    // The tap notices that the file is missing and only resets the view. It neither opens anything
    // nor downloads on its own, so the user taps once more, which makes the second request counted
    // below.
    QVERIFY(QTest::qWaitFor([&] { return view->state() == FileBubbleView::State::NotDownloaded; }));
    QVERIFY(m_shell->openedFiles.isEmpty());
    QVERIFY(downloaded(view));
    QCOMPARE(int(m_server->server().requestsTo("GET", url).size()), 2);
}

void TestFileBubble::bubbleTapDownloads()
{
    const QString url = store(u"via-bubble.txt"_s, "tapped");
    MessageBubble::Inputs in;
    in.message = fileMessage(u"bubble"_s, u"via-bubble.txt"_s, url);
    auto *bubble = new MessageBubble(std::move(in), m_window.get());
    // The bubble is not put into the layout here, so it needs an explicit size before its
    // rectangle can be used for the click.
    bubble->resize(360, bubble->heightForWidth(360));
    bubble->show();
    QCOMPARE(bubble->kind(), nimbrel::BubbleKind::File);
    QVERIFY(bubble->file());
    // The bubble fills only part of its row, so the click aims at the bubble's own rectangle and
    // not at the middle of the widget.
    const QPoint centre = bubble->bubbleRect().center().toPoint();
    QTest::mouseClick(bubble, Qt::LeftButton, {}, centre);
    QVERIFY(QTest::qWaitFor([&] { return bubble->file()->state() == FileBubbleView::State::Downloaded; }));
    // A row given the same message again keeps its view, and with it the download.
    FileBubbleView *before = bubble->file();
    MessageBubble::Inputs same;
    same.message = fileMessage(u"bubble"_s, u"via-bubble.txt"_s, url);
    bubble->setInputs(std::move(same));
    // Pointer equality is the point here: a new view, even one with equal content, would lose a
    // download in progress.
    QCOMPARE(bubble->file(), before);
}

void TestFileBubble::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestFileBubble::screenshots()
{
    QFETCH(bool, dark);
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, dark ? QColor(Qt::black) : QColor::fromRgb(0xFFF2F2F7));
    m_window->setPalette(palette);
    m_window->resize(380, 640);

    const QString done = store(u"Route notes.pdf"_s, demoPdf(u"Route"_s));
    // Only three bytes are stored, while the message below claims 1610000. The answer is held
    // back, so the bubble shows the claimed size, about 1.5 MB, and never gets the content.
    const QString slow = store(u"ridge-photos.zip"_s, "zip");
    // The outgoing colour matters only for own messages; the incoming one follows the theme of the
    // row.
    const auto add = [&](const MessageItem &item, QColor outgoing = QColor::fromRgb(0xFF2A7AF8)) {
        MessageBubble::Inputs in;
        in.message = item;
        in.outgoingColor = outgoing;
        in.incomingColor = dark ? QColor::fromRgb(0xFF2C2C2E) : QColor(Qt::white);
        auto *bubble = new MessageBubble(std::move(in), m_window.get());
        m_window->layout()->addWidget(bubble);
        return bubble;
    };
    MessageBubble *pdf = add(fileMessage(u"s1"_s, u"Route notes.pdf"_s, done, 48213));
    // Has to be in place before the tap on this bubble, so that its download is still running when
    // the picture is taken.
    m_server->server().override("GET", slow, server::ServerReply::hang());
    MessageBubble *zip = add(fileMessage(u"s2"_s, u"ridge-photos.zip"_s, slow, 1610000));
    add(fileMessage(u"s3"_s, u"A rather long file name for the quarterly budget review.xlsx"_s, u"/u/x"_s,
                    5300000, true));
    // With neither name nor size this bubble shows the fallback word and "0 B", on a light
    // outgoing colour instead of the dark blue.
    add(fileMessage(u"s4"_s, std::nullopt, u"/u/y"_s, std::nullopt, true), QColor::fromRgb(0xFFDCF8C6));
    // Takes up the spare height, so the bubbles stay together at the top. The layout owns the
    // item.
    m_window->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Lets the layout place the bubbles before the first tap.
    QCoreApplication::processEvents();
    pdf->file()->tap();
    QVERIFY(QTest::qWaitFor([&] { return pdf->file()->state() == FileBubbleView::State::Downloaded; }));
    zip->file()->tap();
    QVERIFY(QTest::qWaitFor([&] { return zip->file()->state() == FileBubbleView::State::Downloading; }));
    QTest::qWait(400);
    saveScreenshot(*m_window, u"file-bubbles-"_s + theme);
    // Lets the held request finish, so it is not left waiting when cleanup() takes the server
    // down.
    m_server->server().releaseHanging();
}

NIMBREL_TEST_MAIN(TestFileBubble)
#include "tst_file_bubble.moc"
