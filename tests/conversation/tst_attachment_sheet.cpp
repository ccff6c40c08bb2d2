/*
 * Opens the photo sheet in a window and checks which pictures it lists, when it makes thumbnails
 * and which callback a choice runs. Each test calls useLibrary to write dated pictures and
 * register a library over them, then openSheet, which starts pickImage as a coroutine and returns
 * once the sheet has loaded. The callbacks note their name in m_ran and whether the sheet was gone
 * by then. m_done turns true when the coroutine ends, so tests wait for it before they read m_ran.
 */
#include "support/fake_platform.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <linux_photo_library.h>
#include <shared/widgets/attachment_sheet.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;

namespace {

// `count` pictures, picture i modified i minutes before the start, in nested folders.
void writePictures(const QString &folder, int count)
{
    const QDateTime start(QDate(2026, 5, 1), QTime(12, 0));
    for (int i = 0; i < count; ++i) {
        // Pictures with an odd number go into a subfolder, so the library has to search nested
        // folders and merge them by date to get the order right.
        const QString dir = folder + (i % 2 ? u"/holiday"_s : QString());
        QDir().mkpath(dir);
        // Mixes wide and tall pictures, so that making square thumbnails is tried with both
        // shapes.
        QImage image(i % 3 == 0 ? QSize(40, 20) : QSize(20, 30), QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        const QString path = dir + u"/IMG_%1.png"_s.arg(i, 4, 10, QChar(u'0'));
        QVERIFY(image.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Set after saving, because writing the file would stamp it with the current time. Qt
        // needs the file open to change its times.
        QVERIFY(file.setFileTime(start.addSecs(-60 * i), QFileDevice::FileModificationTime));
    }
    // Not a picture.
    QFile notes(folder + u"/notes.txt"_s);
    // With a count of 0 this is the only file in the folder, and it must not get a tile.
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("text");
}

} // namespace

// The photo sheet over the desktop photo library of a temporary Pictures folder.
class TestAttachmentSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ThemeService::instance().attachToApplication(); }
    void init();
    void cleanup();

    void newestFirstAtMost200_data();
    void newestFirstAtMost200();
    void thumbnailsAreMadeOnceAndKept();
    void tilesCloseTheSheetThenAct_data();
    void tilesCloseTheSheetThenAct();
    void closingWithoutAChoiceRunsNothing_data();
    void closingWithoutAChoiceRunsNothing();
    void titleStaysCentredWithoutDelete();
    void screenshots();

private:
    void useLibrary(int pictures);
    AttachmentSheet *openSheet(bool withDelete = true);
    AttachmentSheet *sheet() const { return m_window->findChild<AttachmentSheet *>(); }

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<test::ScopedContainer> m_container;
    std::unique_ptr<QTemporaryDir> m_pictures;
    std::unique_ptr<QWidget> m_window;
    QWidget *m_host = nullptr;
    QStringList m_ran;
    bool m_sheetGoneWhenRun = false;
    // Set through a pointer by the coroutine in openSheet. Only init and the screenshots loop set
    // it back.
    bool m_done = false;
};

void TestAttachmentSheet::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_container = std::make_unique<test::ScopedContainer>();
    m_pictures = std::make_unique<QTemporaryDir>();
    m_ran.clear();
    m_sheetGoneWhenRun = false;
    m_done = false;
}

// The window goes first, so the sheet inside it is destroyed while the container and the platform
// still exist.
void TestAttachmentSheet::cleanup()
{
    m_window.reset();
    ThemeService::instance().setThemeMode(ThemeMode::System);
    m_container.reset();
    m_platform.reset();
}

void TestAttachmentSheet::useLibrary(int pictures)
{
    writePictures(m_pictures->path(), pictures);
    m_platform->add<host::LinuxPhotoLibrary>(m_pictures->path());
}

// Returns null if the sheet has not loaded within five seconds, so callers check the result.
// Calling it again replaces the window, and with it any earlier sheet and m_host.
AttachmentSheet *TestAttachmentSheet::openSheet(bool withDelete)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(520, 760);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_host = new QWidget;
    layout->addWidget(m_host);
    OverlayHost::install(m_window.get());
    m_window->show();
    const auto note = [this](const QString &what) {
        m_ran.append(what);
        const AttachmentSheet *left = m_window->findChild<AttachmentSheet *>();
        // A closed sheet may be hidden before it is deleted, so both states count as gone.
        m_sheetGoneWhenRun = !left || !left->isVisible();
    };
    // A null onDelete leaves the delete button out of the sheet, which
    // titleStaysCentredWithoutDelete relies on.
    AttachmentSheet::Actions actions{
        .title = u"Set new photo"_s,
        .onPick = [note](const PhotoAsset &asset) { note(u"pick "_s + QFileInfo(asset.path).fileName()); },
        .onCamera = [note] { note(u"camera"_s); },
        .onDelete = withDelete ? std::function<void()>([note] { note(u"delete"_s); }) : nullptr,
    };
    // The values are passed as parameters because those are copied into the coroutine's frame. The
    // lambda itself is a temporary, so captures would be gone when the coroutine resumes after
    // co_await.
    spawn(u"Test", [](QWidget *host, AttachmentSheet::Actions a, bool *done) -> QCoro::Task<> {
        auto pending = AttachmentSheet::pickImage(host, std::move(a));
        co_await pending;
        *done = true;
    }(m_host, actions, &m_done));
    if (!QTest::qWaitFor([this] { return sheet() && !sheet()->isLoading(); }, 5000)) {
        return nullptr;
    }
    return sheet();
}

// The grid has one camera tile in front of at most 200 photos: 250 pictures give 200 + 1 = 201
// tiles, and 12 give 13.
void TestAttachmentSheet::newestFirstAtMost200_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("tiles");
    QTest::newRow("250 pictures") << 250 << 201;
    QTest::newRow("12 pictures") << 12 << 13;
    QTest::newRow("none: the camera tile only") << 0 << 1;
}

void TestAttachmentSheet::newestFirstAtMost200()
{
    QFETCH(int, pictures);
    QFETCH(int, tiles);
    useLibrary(pictures);
    AttachmentSheet *shown = openSheet();
    QVERIFY(shown);
    QCOMPARE(shown->grid()->model()->rowCount(), tiles);
    QCOMPARE(shown->assets().size(), tiles - 1);
    // Picture i is i minutes older than the first, so newest first means that position i holds
    // number i. With 250 pictures the list ends at IMG_0199.
    for (qsizetype i = 0; i < shown->assets().size(); ++i) {
        QCOMPARE(QFileInfo(shown->assets().at(i).path).fileName(),
                 u"IMG_%1.png"_s.arg(i, 4, 10, QChar(u'0')));
    }
}

void TestAttachmentSheet::thumbnailsAreMadeOnceAndKept()
{
    useLibrary(30);
    AttachmentSheet *shown = openSheet();
    QVERIFY(shown);
    // The tiles in sight get theirs; the others wait until they are scrolled to.
    QTRY_VERIFY(shown->thumbnails().size() >= 9);
    // Leaves time for further thumbnails to appear. Fewer than 30 after that means that tiles out
    // of sight have not been given one.
    QTest::qWait(200);
    QVERIFY(shown->thumbnails().size() < 30);
    for (const QImage &thumb : shown->thumbnails()) {
        QCOMPARE(thumb.size(), QSize(AttachmentSheet::kThumbnailSide, AttachmentSheet::kThumbnailSide));
    }
    const QImage first = shown->thumbnails().value(shown->assets().first().id);
    const qsizetype before = shown->thumbnails().size();
    shown->grid()->scrollToBottom();
    QTRY_VERIFY(shown->thumbnails().contains(shown->assets().last().id));
    QVERIFY(shown->thumbnails().size() > before);
    // QImage compares pixels, so this shows that the first thumbnail is still kept under its id
    // after scrolling away.
    QCOMPARE(shown->thumbnails().value(shown->assets().first().id), first);
}

// "tile n" is a grid row, and row 0 is the camera. Row 3 is therefore the photo at index 2,
// IMG_0002.png.
void TestAttachmentSheet::tilesCloseTheSheetThenAct_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("ran");
    QTest::newRow("camera tile") << u"tile 0"_s << u"camera"_s;
    QTest::newRow("third photo") << u"tile 3"_s << u"pick IMG_0002.png"_s;
    QTest::newRow("delete button") << u"delete"_s << u"delete"_s;
}

void TestAttachmentSheet::tilesCloseTheSheetThenAct()
{
    QFETCH(QString, what);
    QFETCH(QString, ran);
    useLibrary(5);
    AttachmentSheet *shown = openSheet();
    QVERIFY(shown);
    if (what == u"delete"_s) {
        shown->deleteButton()->click();
    } else {
        const int row = what.mid(5).toInt();
        const QRect tile = shown->grid()->visualRect(shown->grid()->model()->index(row, 0));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // grid itself.
        QTest::mouseClick(shown->grid()->viewport(), Qt::LeftButton, {}, tile.center());
    }
    QTRY_VERIFY(m_done);
    QCOMPARE(m_ran, QStringList{ran});
    QVERIFY(m_sheetGoneWhenRun);
}

void TestAttachmentSheet::closingWithoutAChoiceRunsNothing_data()
{
    QTest::addColumn<bool>("barrier");
    QTest::newRow("a click beside the sheet") << true;
    QTest::newRow("the close button") << false;
}

void TestAttachmentSheet::closingWithoutAChoiceRunsNothing()
{
    QFETCH(bool, barrier);
    useLibrary(3);
    AttachmentSheet *shown = openSheet();
    QVERIFY(shown);
    if (barrier) {
        ModalRoute *route = ModalRoute::of(shown);
        // The click at (10, 10) must miss the sheet, so this waits until the route has no
        // animation or the sheet's top edge lies below 20.
        QTRY_VERIFY(!route->animation() || route->content()->geometry().top() > 20);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(10, 10));
    } else {
        shown->closeButton()->click();
    }
    QTRY_VERIFY(m_done);
    // Closing still ends the coroutine, but none of the callbacks may have run.
    QVERIFY(m_ran.isEmpty());
}

void TestAttachmentSheet::titleStaysCentredWithoutDelete()
{
    useLibrary(1);
    AttachmentSheet *shown = openSheet(false);
    QVERIFY(shown);
    QVERIFY(shown->deleteButton() == nullptr);
    // Without the delete button the title must not shift: its centre has to match that of the
    // sheet.
    QCOMPARE(shown->titleLabel()->geometry().center().x(), shown->rect().center().x());
    QCOMPARE(shown->titleLabel()->text(), u"Set new photo"_s);
}

void TestAttachmentSheet::screenshots()
{
    useLibrary(40);
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        AttachmentSheet *shown = openSheet();
        QVERIFY(shown);
        QTest::qWait(400);
        QTRY_VERIFY(shown->thumbnails().size() >= 9);
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(*m_window,
                                     u"photo_sheet_"_s + (mode == ThemeMode::Dark ? u"dark"_s : u"light"_s)));
        // Ends this sheet's coroutine before the next pass replaces the window it was opened from.
        shown->closeButton()->click();
        QTRY_VERIFY(m_done);
        // openSheet does not reset the flag, so without this the wait in the dark pass would
        // succeed at once.
        m_done = false;
    }
}

NIMBREL_TEST_MAIN(TestAttachmentSheet)
#include "tst_attachment_sheet.moc"
