#include "support/fake_photo_library.h"
#include "support/fake_still_camera.h"
#include "support/fake_video_thumbnailer.h"
#include "support/moment_screen_env.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/auth_service.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <features/conversation/widgets/composer/emoji_picker.h>
#include <features/moments/pages/moment_publish_page.h>
#include <features/moments/panels/desktop_moment_publish_panel.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/widgets/media_picker_page.h>
#include <features/moments/widgets/publish_sheets.h>
#include <features/moments/widgets/publish_success_overlay.h>
#include <features/moments/widgets/publish_widgets.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;
using server::ServerRequest;

namespace {

// Some tests override these paths to fix the reply; where they do not, the server's own handlers
// answer and a published moment really enters the feed.
const QString kPublishPath = u"/moment/publish"_s;
const QString kImageUpload = u"/upload/image"_s;
const QString kVideoUpload = u"/upload/video"_s;

// The newest of the kind still open (closed ones wait for their deletion).
template <class T> T *openOne(QWidget *window)
{
    const QList<T *> all = window->findChildren<T *>();
    // Goes backwards to meet the newest first. A widget outside a modal route is passed over, and
    // the result is nullptr when nothing of the kind is open.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        ModalRoute *route = ModalRoute::of(*it);
        if (route && !route->isClosing()) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace

// The composer offscreen against the local server, with a library in memory, a camera and a
// poster maker that need no device: its toolbar, insertions, topics, the publish sequence with its
// uploads and what it sends, the stop on a failed upload, and how it closes.
class TestMomentPublishPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so rows share no page or server state.
    void init();
    void cleanup();

    void headerShowsTheNickname();
    void toolbarFollowsTheMedia();
    void insertions_data();
    void insertions();
    void emojiPanelToggles();
    void topicSheet();
    void audienceSheetSetsTheVisibility();
    void cameraTakesAPhoto();
    void noCameraIsLogged();
    void albumAtNinePicturesOpensThePickerWithLimitZero();
    void publishBodies_data();
    void publishBodies();
    void picturesUploadOneByOneWithProgress();
    void failedPictureUploadStopsThePublish();
    void videoWithAndWithoutPoster_data();
    void videoWithAndWithoutPoster();
    void failedVideoUploadStopsThePublish();
    void closingWhileUploadingPublishesNothing();
    void refusedPublishKeepsTheContent();
    void successClosesAndCelebrates_data();
    void successClosesAndCelebrates();
    void screenshots();

private:
    MomentPublishPage *open(Presentation presentation = Presentation::Standalone, bool dark = false);
    // The picker the composer opened, its items loaded; nullptr when none opened.
    MediaPickerPage *openedPicker();
    // A QVERIFY that fails inside these helpers marks the test as failed but returns only from the
    // helper; the calling test runs on.
    void chooseImages(int count);
    void chooseVideo();
    QString picture(int i);
    QString snackText(QWidget *context);
    std::optional<Json> publishBody();
    // Moves the account's clock by hand. Transitions and timed closings finish when enough of it
    // has passed, without the test waiting in real time.
    void tick(Millis by = 1ms) { m_env.account().clock().advance(by); }

    MomentScreenEnv m_env;
    // Lives as long as the test object, so the files made in it are shared by the tests.
    QTemporaryDir m_files;
    FakePhotoLibrary *m_library = nullptr;
    FakeStillCamera *m_camera = nullptr;
    std::unique_ptr<FakeVideoThumbnailer> m_posters;
    // Becomes null by itself when the page is destroyed, for example after a successful publish,
    // so the delete in cleanup() then does nothing.
    QPointer<MomentPublishPage> m_page;
};

void TestMomentPublishPage::init()
{
    // Tests compare labels such as Album literally, so the language is fixed before the page is
    // built.
    AppLocalizations::setCurrent(AppLanguage::en);
    m_posters = std::make_unique<FakeVideoThumbnailer>();
    QVERIFY(m_env.start(u"alice"_s));
    auto library = std::make_unique<FakePhotoLibrary>();
    // The plain pointer is taken before the move below, which leaves the unique_ptr empty.
    m_library = library.get();
    QVERIFY(platform().registerService(std::move(library)));
    auto camera = std::make_unique<FakeStillCamera>();
    m_camera = camera.get();
    QVERIFY(platform().registerService(std::move(camera)));
    // Keeps the app's files inside the temporary directory and away from the real user's folders.
    platform().setDirectories(AppDirectories::under(m_files.filePath(u"app"_s)));
    // Nine is the number of pictures the composer accepts, so one album is enough to reach its
    // limit.
    m_library->addAlbum(u"Camera"_s, 9);
    for (int i = 0; i < 9; ++i) {
        m_library->setPath(u"Camera"_s, i, picture(i));
    }
    m_library->addAlbum(u"Clips"_s, 1, PhotoAssetType::Video);
    const QString clip = m_files.filePath(u"clip.mp4"_s);
    QFile f(clip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'v'));
    f.close();
    m_library->setPath(u"Clips"_s, 0, clip);
}

void TestMomentPublishPage::cleanup()
{
    // The page goes while the window and the container it works with still exist; resetting the
    // environment first would pull them from under it.
    delete m_page;
    m_env.reset();
    m_posters.reset();
    m_library = nullptr;
    m_camera = nullptr;
}

// Makes the picture on first use and returns the same path afterwards, so a test can call it again
// to name the file it expects. The hue is i * 40, at most 320 for the nine pictures and so within
// the 0 to 359 that fromHsv takes.
QString TestMomentPublishPage::picture(int i)
{
    const QString path = m_files.filePath(u"p%1.jpg"_s.arg(i));
    if (!QFileInfo::exists(path)) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40, 160, 220));
        image.save(path, "JPEG");
    }
    return path;
}

// An embedded page is shown by itself as a panel, a standalone one is pushed onto the navigator.
// The two close differently after publishing.
MomentPublishPage *TestMomentPublishPage::open(Presentation presentation, bool dark)
{
    auto *page = new MomentPublishPage(dark, presentation);
    m_page = presentation == Presentation::Embedded ? m_env.showAlone(page) : m_env.push(page);
    return m_page;
}

// Gives an empty string when there is no host or no message, so a comparison with a real text
// fails instead of crashing.
QString TestMomentPublishPage::snackText(QWidget *context)
{
    SnackBarHost *bars = SnackBarHost::of(context);
    const std::optional<SnackBarOptions> shown = bars ? bars->currentOptions() : std::nullopt;
    return shown ? shown->message : QString();
}

MediaPickerPage *TestMomentPublishPage::openedPicker()
{
    MediaPickerPage *picker = nullptr;
    // The clock is moved inside the condition because the picker needs both the event loop and
    // passing time to open and load. It is looked up afresh each round, as it may not exist yet at
    // the first.
    m_env.waitUntil([&] {
        picker = openOne<MediaPickerPage>(m_page->window());
        tick(50ms);
        return picker && !picker->isLoading();
    });
    // The wait can also end by running out of time with a picker that is still loading, so the
    // condition is checked once more.
    return picker && !picker->isLoading() ? picker : nullptr;
}

// Adds count pictures through the real picker. It starts at the first picture each time, so 3 and
// then 6 give nine entries with some files repeated; the composer keeps the repeats.
void TestMomentPublishPage::chooseImages(int count)
{
    const int before = int(m_page->images().size());
    // pickImages() ends when the picker closes, so waiting for it here would block before the test
    // could select anything.
    spawn(u"test", m_page->pickImages());
    MediaPickerPage *picker = openedPicker();
    QVERIFY(picker);
    for (int i = 0; i < count; ++i) {
        picker->toggleSelect(i);
    }
    spawn(u"test", picker->confirm());
    QVERIFY(m_env.waitUntil([&] {
        tick(100ms);
        return m_page->images().size() == before + count;
    }));
    // Lets the picker's closing transition run out, so the next step finds the composer in front.
    tick(400ms);
}

void TestMomentPublishPage::chooseVideo()
{
    spawn(u"test", m_page->pickVideo());
    MediaPickerPage *picker = openedPicker();
    QVERIFY(picker);
    // The video button opens the same picker page, restricted to videos and to a single choice.
    QVERIFY(picker->options().videoOnly);
    QCOMPARE(picker->options().maxCount, 1);
    picker->toggleSelect(0);
    spawn(u"test", picker->confirm());
    QVERIFY(m_env.waitUntil([&] {
        tick(100ms);
        return m_page->video().has_value();
    }));
    tick(400ms);
}

// Gives the JSON of the last publish request, or nothing when none was sent. The tests use the
// empty result as proof that the publish stopped before its final step.
std::optional<Json> TestMomentPublishPage::publishBody()
{
    const QList<ServerRequest> sent = m_env.account().server()->requestsTo("POST", kPublishPath);
    if (sent.isEmpty()) {
        return std::nullopt;
    }
    return sent.last().json;
}

void TestMomentPublishPage::headerShowsTheNickname()
{
    open();
    const AuthState &auth = m_env.account().container().read(authServiceProvider).state();
    QVERIFY(auth.user);
    // Without this check an empty nickname would match an empty label and the test would pass.
    QVERIFY(!auth.user->nickname.isEmpty());
    QCOMPARE(m_page->nameLabel()->text(), auth.user->nickname);
}

// Pictures and a video exclude each other. The test goes from none to 3 and 9 pictures, removes
// them and takes a video, checking at each stage which buttons are still enabled.
void TestMomentPublishPage::toolbarFollowsTheMedia()
{
    open();
    auto *album = m_page->toolButton(MomentPublishPage::Tool::Album);
    auto *camera = m_page->toolButton(MomentPublishPage::Tool::Camera);
    auto *video = m_page->toolButton(MomentPublishPage::Tool::Video);
    QCOMPARE(album->text(), u"Album"_s);
    QVERIFY(!m_page->mediaBadge()->isVisible());

    chooseImages(3);
    QCOMPARE(album->text(), u"3/9"_s);
    QVERIFY(!video->isEnabled());
    QVERIFY(camera->isEnabled());
    QVERIFY(m_page->mediaBadge()->isVisible());
    QVERIFY(m_page->mediaBadge()->text().endsWith(u"3"_s));

    chooseImages(6);
    QCOMPARE(album->text(), u"9/9"_s);
    // At nine pictures the album button stays usable although nothing can be added, while the
    // camera button is disabled.
    QVERIFY(album->isEnabled());
    QVERIFY(!camera->isEnabled());

    while (!m_page->images().isEmpty()) {
        m_page->removeImage(0);
    }
    chooseVideo();
    QVERIFY(!album->isEnabled());
    QVERIFY(!camera->isEnabled());
    QCOMPARE(video->text(), nimbrel::tr(u"mo_selected"_s));
    QVERIFY(m_page->mediaBadge()->text().endsWith(u"1"_s));
    // The operations check again on their own.
    QCoro::waitFor(m_page->pickImages());
    QCOMPARE(snackText(m_page), nimbrel::tr(u"mo_video_selected_no_image"_s));
}

void TestMomentPublishPage::insertions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("sign");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("length");

    // Positions and lengths count UTF-16 units. The text has 8; one sign put in at 2 leaves the
    // caret at 3 and a length of 9.
    QTest::newRow("@ at the caret") << u"hi there"_s << 2 << 2 << u"@"_s << u"hi@ there"_s << 3 << 9;
    // Units 3 to 8 are the word there. They give way to the sign, which leaves 4 units with the
    // caret at the end.
    QTest::newRow("@ replaces the selection") << u"hi there"_s << 3 << 8 << u"@"_s << u"hi @"_s << 4 << 4;
    // This emoji is a surrogate pair, so the caret has to move by 2; by 1 it would stand in the
    // middle of the character.
    QTest::newRow("an emoji of two units") << QString() << 0 << 0 << u"😀"_s << u"😀"_s << 2 << 2;
    // The selected a and b go, 2 units come in and c stays: length 3, caret at 2.
    QTest::newRow("an emoji over a selection") << u"abc"_s << 0 << 2 << u"😀"_s << u"😀c"_s << 2 << 3;
}

void TestMomentPublishPage::insertions()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, sign);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    QFETCH(int, length);
    open();
    m_page->editor()->setPlainText(text);
    QTextCursor cursor = m_page->editor()->textCursor();
    cursor.setPosition(selectionStart);
    // Moving the position while keeping the anchor is what makes a selection; with equal start and
    // end it is a plain caret.
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect in the editor only once it is set
    // back.
    m_page->editor()->setTextCursor(cursor);
    // The @ goes through the toolbar button so that its wiring is tested too; the emoji is handed
    // straight to the insertion.
    if (sign == u"@"_s) {
        m_page->toolButton(MomentPublishPage::Tool::Mention)->click();
    } else {
        m_page->insertAtCaret(sign);
    }
    QCOMPARE(m_page->text(), expected);
    QCOMPARE(m_page->editor()->textCursor().position(), caret);
    QVERIFY(!m_page->editor()->textCursor().hasSelection());
    QCOMPARE(m_page->lengthBadge()->text(), QString::number(length));
}

void TestMomentPublishPage::emojiPanelToggles()
{
    open();
    auto *emoji = m_page->toolButton(MomentPublishPage::Tool::Emoji);
    emoji->click();
    QVERIFY(m_page->isEmojiShown());
    QVERIFY(static_cast<PublishToolButton *>(emoji)->isActive());
    tick(300ms);
    // The panel opens by raising the height limit of the picker's parent, which reaches the full
    // value once the transition has had its time.
    QCOMPARE(m_page->emojiPicker()->parentWidget()->maximumHeight(), MomentPublishPage::kEmojiPanelHeight);
    // A press in the text area closes it.
    QTest::mouseClick(m_page->editor()->viewport(), Qt::LeftButton);
    QVERIFY(!m_page->isEmojiShown());
    // The text is still empty, and the length is not shown for an empty text.
    QVERIFY(!m_page->lengthBadge()->isVisible());
}

void TestMomentPublishPage::topicSheet()
{
    // The sheet offers the feed's hot topics as chips, so they are loaded before it is opened.
    QCoro::waitFor(m_env.account().container().read(momentProvider).loadHotTopics());
    const QList<Topic> hot = m_env.account().container().read(momentProvider).state().hotTopics;
    QVERIFY(!hot.isEmpty());
    open();
    // Opens a new sheet for each round and lets it slide in. The spawned call stays suspended
    // until that sheet closes.
    auto sheet = [this]() -> PublishTopicSheet * {
        spawn(u"test", m_page->showTopicPicker());
        tick(400ms);
        return openOne<PublishTopicSheet>(m_page->window());
    };
    // To be asked right after the click that closes the sheet and before the next tick: the
    // closing sheet is still there to be looked at, but may be deleted once the clock moves on.
    auto isOpen = [](PublishTopicSheet *s) {
        ModalRoute *route = ModalRoute::of(s);
        return route && !route->isClosing();
    };

    PublishTopicSheet *s = sheet();
    QVERIFY(s);
    QCOMPARE(s->chips().size(), hot.size());
    QCOMPARE(s->chips().first()->text(), hotTopicChipText(hot.first()));
    s->input()->setText(u"   "_s);
    s->addButton()->click();
    QVERIFY(isOpen(s)); // blanks keep it open
    s->input()->setText(u" #trail#run "_s);
    s->addButton()->click();
    QVERIFY(!isOpen(s));
    // Blanks at the ends and both # signs are dropped, so the input becomes the single topic
    // trailrun and not two.
    QCOMPARE(m_page->topics(), QStringList{u"trailrun"_s});
    tick(400ms);

    s = sheet();
    s->chips().first()->click();
    QVERIFY(!isOpen(s));
    tick(400ms);
    QCOMPARE(m_page->topics(), (QStringList{u"trailrun"_s, hot.first().name}));

    s = sheet();
    QVERIFY(s->chips().first()->property("selected").toBool());
    s->chips().first()->click(); // already chosen: only closes
    QVERIFY(!isOpen(s));
    tick(400ms);
    s = sheet();
    // Typing a topic that is already chosen closes the sheet without adding it again. The Return
    // key does the same as the add button.
    s->input()->setText(u"trailrun"_s);
    QTest::keyClick(s->input(), Qt::Key_Return);
    QVERIFY(!isOpen(s));
    tick(400ms);
    QCOMPARE(m_page->topics(), (QStringList{u"trailrun"_s, hot.first().name}));

    m_page->removeTopic(u"trailrun"_s);
    QCOMPARE(m_page->topics(), QStringList{hot.first().name});
}

void TestMomentPublishPage::audienceSheetSetsTheVisibility()
{
    open();
    spawn(u"test", m_page->showVisibilityPicker());
    tick(400ms);
    auto *sheet = openOne<PublishAudienceSheet>(m_page->window());
    QVERIFY(sheet);
    QCOMPARE(sheet->rows().size(), 4);
    QVERIFY(sheet->rows()[0]->property("selected").toBool());
    // The rows stand in the order of the visibilities with Public-like default first, so index 2
    // is the third choice, Selected.
    sheet->rows()[2]->click();
    tick(400ms);
    QCOMPARE(m_page->visibility(), MomentVisibility::Selected);
    QCOMPARE(m_page->audienceChip()->text(), nimbrel::tr(u"mo_vis_selected"_s));
}

void TestMomentPublishPage::cameraTakesAPhoto()
{
    open();
    // One answer per call: the first photo gives a file, the second gives nothing, as when the
    // user cancels.
    m_camera->captureAnswers = {picture(1), std::nullopt};
    QCoro::waitFor(m_page->takePhoto());
    QCOMPARE(m_page->images(), QStringList{picture(1)});
    QCOMPARE(m_camera->lastOptions.quality, 85);
    QCOMPARE(m_camera->lastOptions.maxWidth, 1920);
    QCOMPARE(m_camera->lastOptions.maxHeight, 1920);
    QCoro::waitFor(m_page->takePhoto()); // cancelled
    QCOMPARE(m_page->images().size(), 1);
}

void TestMomentPublishPage::noCameraIsLogged()
{
    QStringList lines;
    // Collects log lines while it is in scope. A missing camera shows no picture and takes none,
    // so the log is where the failure can be checked.
    ScopedLogSink sink([&lines](const QString &line) { lines << line; });
    m_camera->available = false;
    open();
    QCoro::waitFor(m_page->takePhoto());
    QCOMPARE(m_camera->captures, 0);
    QVERIFY(lines.contains(u"[Publish] Take photo error: not available"_s));
    QVERIFY(m_page->images().isEmpty());
}

void TestMomentPublishPage::albumAtNinePicturesOpensThePickerWithLimitZero()
{
    open();
    chooseImages(9);
    spawn(u"test", m_page->pickImages());
    MediaPickerPage *picker = openedPicker();
    QVERIFY(picker);
    // The limit handed to the picker is what is left of the nine: 9 - 9 = 0. The picker still
    // opens, and its first selection is refused with a message naming 0.
    QCOMPARE(picker->options().maxCount, 0);
    picker->toggleSelect(0);
    // Looked up from the picker and not from the page, because the picker shows this message.
    QCOMPARE(snackText(picker), nimbrel::tr(u"mo_max_select"_s, {{u"n", u"0"_s}}));
    // Closes the picker so that the spawned pickImages() can end; the nine pictures stay.
    picker->closeWithoutResult();
    tick(400ms);
    QCOMPARE(m_page->images().size(), 9);
}

void TestMomentPublishPage::publishBodies_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("visibility");
    QTest::addColumn<QString>("body");

    // The text is sent untrimmed, and blanks alone do not stop the publish.
    QTest::newRow("blanks only, as typed")
        << u"  "_s << QStringList() << 1
        << uR"({"content":"  ","content_type":1,"media_urls":[],"topics":[],"visibility":1})"_s;
    // Topics chosen in the sheet come first, those found in the text follow, and the two lists are
    // joined without removing repeats.
    QTest::newRow("a chosen topic also tagged is sent twice")
        << u"up the #hike"_s << QStringList{u"hike"_s} << 2
        << uR"({"content":"up the #hike","content_type":1,"media_urls":[],"topics":["hike","hike"],"visibility":2})"_s;
    // A tag runs from its # to the next blank, so a second # inside it belongs to the tag: a#b. A
    // # followed directly by a blank has no name and gives no topic.
    QTest::newRow("#a#b one topic, # x none, selected is 3")
        << u"#a#b and # x"_s << QStringList() << 3
        << uR"({"content":"#a#b and # x","content_type":1,"media_urls":[],"topics":["a#b"],"visibility":3})"_s;
    // U+3000 counts as a blank, so the tag stops there. The text itself keeps the character.
    QTest::newRow("an ideographic space ends a tag")
        << u"#周末\u3000爬山"_s << QStringList() << 4
        << uR"({"content":"#周末　爬山","content_type":1,"media_urls":[],"topics":["周末"],"visibility":4})"_s;
}

void TestMomentPublishPage::publishBodies()
{
    QFETCH(QString, text);
    QFETCH(QStringList, chosen);
    QFETCH(int, visibility);
    QFETCH(QString, body);
    // The server takes any text here: what matters is what the composer sends.
    m_env.account().server()->override("POST", kPublishPath, ServerReply::ok(Json::object()));
    open();
    m_page->editor()->setPlainText(text);
    for (const QString &topic : chosen) {
        m_page->addHotTopic(topic);
    }
    spawn(u"test", m_page->showVisibilityPicker());
    tick(400ms);
    // The row values run from 1 to 4 and the sheet's rows from 0, so visibility 3 is the row at
    // index 2.
    openOne<PublishAudienceSheet>(m_page->window())->rows()[visibility - 1]->click();
    tick(400ms);
    QCoro::waitFor(m_page->publish());
    const std::optional<Json> sent = publishBody();
    QVERIFY(sent);
    // Compared as text, so the order of the keys and the difference between numbers and strings
    // count as well.
    QCOMPARE(QString::fromStdString(sent->dump()), body);
}

void TestMomentPublishPage::picturesUploadOneByOneWithProgress()
{
    open();
    chooseImages(3);
    m_page->editor()->setPlainText(u"three"_s);
    QStringList statuses;
    QStringList names;
    int uploads = 0;
    // Runs when the server receives an upload, while publish() is suspended on it, so the status
    // read here is what the user sees during that very upload. The captured locals outlive the
    // awaited publish.
    m_env.account().server()->override("POST", kImageUpload, [&](const ServerRequest &r) {
        statuses << m_page->uploadStatus().value_or(QString());
        names << r.part(u"file"_s)->fileName;
        ++uploads;
        return ServerReply::ok({{"url", u"/uploads/image/u%1.jpg"_s.arg(uploads)}});
    });
    QCoro::waitFor(m_page->publish());
    QCOMPARE(names, (QStringList{u"p0.jpg"_s, u"p1.jpg"_s, u"p2.jpg"_s}));
    // The number shown is that of the picture under way and not of those finished: it reads 1 of 3
    // while the first is still uploading.
    QCOMPARE(statuses,
             (QStringList{nimbrel::tr(u"mo_uploading_images"_s, {{u"done", u"1"_s}, {u"total", u"3"_s}}),
                          nimbrel::tr(u"mo_uploading_images"_s, {{u"done", u"2"_s}, {u"total", u"3"_s}}),
                          nimbrel::tr(u"mo_uploading_images"_s, {{u"done", u"3"_s}, {u"total", u"3"_s}})}));
    const std::optional<Json> sent = publishBody();
    QVERIFY(sent);
    QCOMPARE(sent->at("content_type").get<int>(), 2);
    QCOMPARE(sent->at("media_urls").size(), 3u);
    // Only the end of the address is checked, which leaves room for the server's address in front
    // of the path. The first entry is the first picture, so the order chosen is kept.
    QVERIFY(QString::fromStdString(sent->at("media_urls")[0].get<std::string>())
                .endsWith(u"/uploads/image/u1.jpg"_s));
    QVERIFY(!sent->contains("video_thumbnail"));
}

void TestMomentPublishPage::failedPictureUploadStopsThePublish()
{
    open();
    chooseImages(3);
    m_page->editor()->setPlainText(u"keep me #trail"_s);
    m_page->addHotTopic(u"walk"_s);
    int uploads = 0;
    m_env.account().server()->override("POST", kImageUpload, [&](const ServerRequest &) {
        ++uploads;
        // The first upload succeeds and the second fails, so the failure comes with one picture
        // already at the server and one not yet tried.
        return uploads == 2 ? ServerReply::failure(500, 500, u"disk full"_s)
                            : ServerReply::ok({{"url", u"/uploads/image/u%1.jpg"_s.arg(uploads)}});
    });
    QCoro::waitFor(m_page->publish());
    // Two and not three: after the failure the third picture is not sent.
    QCOMPARE(uploads, 2);
    QVERIFY(!publishBody());
    QCOMPARE(snackText(m_page), nimbrel::tr(u"mo_upload_failed"_s));
    QCOMPARE(SnackBarHost::of(m_page)->currentOptions()->kind, SnackBarKind::Error);
    QCOMPARE(m_page->text(), u"keep me #trail"_s);
    QCOMPARE(m_page->images().size(), 3);
    // The tag in the text is not among the chosen topics. The draft holds what the user picked, as
    // before the attempt.
    QCOMPARE(m_page->topics(), QStringList{u"walk"_s});
    QVERIFY(!m_page->isPublishing());
    QVERIFY(!m_page->isUploading());
    // The button works again, so the user can retry with the same draft.
    QVERIFY(m_page->publishButton()->isEnabled());
}

void TestMomentPublishPage::videoWithAndWithoutPoster_data()
{
    QTest::addColumn<bool>("posterMade");
    QTest::addColumn<bool>("posterUploads");
    QTest::addColumn<bool>("sentPoster");
    // The columns say whether a poster can be made, whether its upload succeeds and whether the
    // published body names one. A poster is optional: without it the video is still published. In
    // the second row the upload column has no effect, since there is nothing to upload.
    QTest::newRow("poster made and uploaded") << true << true << true;
    QTest::newRow("no poster could be made") << false << false << false;
    QTest::newRow("the poster's upload fails: published without it") << true << false << false;
}

void TestMomentPublishPage::videoWithAndWithoutPoster()
{
    QFETCH(bool, posterMade);
    QFETCH(bool, posterUploads);
    QFETCH(bool, sentPoster);
    if (!posterMade) {
        // Set before the video is chosen, because the poster is asked for at that point and not at
        // publishing.
        m_posters->failure = u"no frame"_s;
    }
    open();
    chooseVideo();
    QVERIFY(m_env.waitUntil([this] { return !m_posters->requests.isEmpty(); }));
    QCOMPARE(m_posters->requests.first().maxWidth, 512);
    QCOMPARE(m_posters->requests.first().quality, 75);
    QCOMPARE(m_posters->requests.first().time, Millis(0));
    QCOMPARE(m_page->videoThumbnail().has_value(), posterMade);
    QCOMPARE(m_page->videoCard()->hasPoster(), posterMade);
    QStringList order;
    QStringList statuses;
    m_env.account().server()->override("POST", kImageUpload, [&](const ServerRequest &r) {
        order << r.part(u"file"_s)->fileName;
        statuses << m_page->uploadStatus().value_or(QString());
        return posterUploads ? ServerReply::ok({{"url", u"/uploads/image/poster.jpg"_s}})
                             : ServerReply::failure(500, 500, u"no"_s);
    });
    m_env.account().server()->override("POST", kVideoUpload, [&](const ServerRequest &r) {
        order << r.part(u"file"_s)->fileName;
        statuses << m_page->uploadStatus().value_or(QString());
        return ServerReply::ok({{"url", u"/uploads/video/clip.mp4"_s}});
    });
    QCoro::waitFor(m_page->publish());
    // The video is uploaded in every row. A poster that was made goes before it, even in the row
    // where its upload fails, because the request reaches the server and is recorded there.
    QStringList expectedOrder{u"clip.mp4"_s};
    QStringList expectedStatuses{nimbrel::tr(u"mo_uploading_video"_s)};
    if (posterMade) {
        expectedOrder.prepend(u"video_thumb.jpg"_s);
        expectedStatuses.prepend(nimbrel::tr(u"mo_uploading_thumbnail"_s));
    }
    QCOMPARE(order, expectedOrder);
    QCOMPARE(statuses, expectedStatuses);
    const std::optional<Json> sent = publishBody();
    QVERIFY(sent);
    QCOMPARE(sent->at("content_type").get<int>(), 3);
    QCOMPARE(sent->at("media_urls").size(), 1u);
    QCOMPARE(sent->contains("video_thumbnail"), sentPoster);
}

void TestMomentPublishPage::failedVideoUploadStopsThePublish()
{
    open();
    chooseVideo();
    // Unlike the poster, the video itself is required: when its upload fails nothing is published
    // and the chosen video stays in the composer.
    m_env.account().server()->override("POST", kVideoUpload, ServerReply::failure(413, 413, u"too large"_s));
    QCoro::waitFor(m_page->publish());
    QVERIFY(!publishBody());
    QCOMPARE(snackText(m_page), nimbrel::tr(u"mo_upload_failed"_s));
    QVERIFY(m_page->video().has_value());
}

void TestMomentPublishPage::closingWhileUploadingPublishesNothing()
{
    open();
    chooseImages(2);
    TestServer &server = m_env.account().server();
    server->override("POST", kImageUpload, ServerReply::hang());
    spawn(u"test", m_page->publish());
    // The page is to be deleted in the middle of an upload, so the test waits until the server
    // holds the first picture's request.
    QVERIFY(m_env.waitUntil([&] { return server->hangingCount() == 1; }));
    QVERIFY(m_page->isUploading());
    QVERIFY(m_page->uploadStatusRow()->isVisible());
    // Destroys the page while its publish() is suspended. The rest of that sequence must then
    // neither upload the second picture nor publish.
    delete m_page;
    // The hanging reply is removed before the held request is released. A second upload sent by
    // mistake would then be answered, the sequence would go on, and the checks below would see it.
    server->clearOverrides();
    server->releaseHanging();
    // There is no event to wait for when nothing should happen, so this gives a continuation some
    // real time to show itself.
    QTest::qWait(200);
    QCOMPARE(server->requestsTo("POST", kImageUpload).size(), 1);
    QVERIFY(!publishBody());
}

void TestMomentPublishPage::refusedPublishKeepsTheContent()
{
    // No media here, so the publish request itself is what fails. The message differs from that of
    // a failed upload, and the text stays for another try.
    m_env.account().server()->override("POST", kPublishPath, ServerReply::failure(200, 500, u"no"_s));
    open();
    m_page->editor()->setPlainText(u"try again"_s);
    QCoro::waitFor(m_page->publish());
    QCOMPARE(snackText(m_page), nimbrel::tr(u"mo_publish_failed"_s));
    QCOMPARE(m_page->text(), u"try again"_s);
    QVERIFY(m_page->publishButton()->isEnabled());
}

void TestMomentPublishPage::successClosesAndCelebrates_data()
{
    QTest::addColumn<Presentation>("presentation");
    QTest::newRow("embedded: the panel closes") << Presentation::Embedded;
    QTest::newRow("pushed: the page pops") << Presentation::Standalone;
}

void TestMomentPublishPage::successClosesAndCelebrates()
{
    QFETCH(Presentation, presentation);
    ProviderContainer &c = m_env.account().container();
    // The desktop panel is marked as open in both rows. The embedded page has to close it; the
    // pushed one has to leave it alone and pop itself instead.
    c.read(desktopProfileProvider).set({.type = DesktopPanelType::momentPublish, .id = u"publish"_s});
    // Noted before the composer is pushed, to check later that exactly this page is on top again.
    QWidget *below = m_env.navigator().topPage();
    open(presentation);
    // Kept because the page may be gone after publishing, while the overlay is looked up in the
    // window.
    QWidget *window = m_page->window();
    chooseImages(1);
    m_page->editor()->setPlainText(u"Fresh post from the composer"_s);
    QCoro::waitFor(m_page->publish());
    // Ends the page transition at once, so that topPage() no longer depends on a running
    // animation.
    m_env.navigator().finishTransition();
    if (presentation == Presentation::Embedded) {
        QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    } else {
        QCOMPARE(m_env.navigator().topPage(), below);
        QVERIFY(!c.read(desktopProfileProvider).state().isClosed());
    }
    // The feed was loaded again: the post tops it.
    const QList<Moment> &feed = c.read(momentProvider).state().moments;
    QVERIFY(!feed.isEmpty());
    QCOMPARE(feed.first().content, u"Fresh post from the composer"_s);
    QCOMPARE(feed.first().mediaUrls.size(), 1);
    auto *overlay = window->findChild<PublishSuccessOverlay *>();
    QVERIFY(overlay);
    // The overlay hangs on the window's host and not on the composer, so it outlives the page that
    // started it.
    QVERIFY(OverlayHost::of(window)->contains(overlay));
    const QPointer<PublishSuccessOverlay> guard(overlay);
    // Long enough for the overlay to finish by itself on the test clock.
    tick(2300ms);
    // An object given to deleteLater() is destroyed when its DeferredDelete event is delivered.
    // That is done here by hand, so the guard can be checked without returning to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// Takes the pictures for the light and then the dark theme. The page gets the dark flag as well as
// the theme service, and sheets are closed and pages deleted between shots so that nothing from
// one shows in the next.
void TestMomentPublishPage::screenshots()
{
    QCoro::waitFor(m_env.account().container().read(momentProvider).loadHotTopics());
    for (const bool dark : {false, true}) {
        ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        const QString suffix = dark ? u"_dark"_s : u"_light"_s;
        open(Presentation::Standalone, dark);
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_empty"_s + suffix));
        chooseImages(4);
        m_page->editor()->setPlainText(u"Ridge walk this morning 🌄 #trail"_s);
        m_page->addHotTopic(u"trail"_s);
        m_page->addHotTopic(u"sunrise"_s);
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_pictures"_s + suffix));
        spawn(u"test", m_page->showTopicPicker());
        tick(400ms);
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_topic_sheet"_s + suffix));
        // Closing the sheet also ends the spawned showTopicPicker() that waits for it.
        ModalRoute::of(openOne<PublishTopicSheet>(m_page->window()))->close();
        tick(400ms);
        spawn(u"test", m_page->showVisibilityPicker());
        tick(400ms);
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_audience_sheet"_s + suffix));
        ModalRoute::of(openOne<PublishAudienceSheet>(m_page->window()))->close();
        tick(400ms);
        TestServer &server = m_env.account().server();
        // The held reply keeps the composer in its uploading state for as long as the picture
        // takes.
        server->override("POST", kImageUpload, ServerReply::hang());
        spawn(u"test", m_page->publish());
        QVERIFY(m_env.waitUntil([&] { return server->hangingCount() == 1; }));
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_uploading"_s + suffix));
        // Same order as in the closing test: page first, then the override, then the held request,
        // so the publish does not go on.
        delete m_page;
        server->clearOverrides();
        server->releaseHanging();
        m_env.navigator().finishTransition();

        open(Presentation::Standalone, dark);
        chooseVideo();
        m_page->editor()->setPlainText(u"Six seconds of trail"_s);
        QVERIFY(saveScreenshot(*m_page->window(), u"publish_video"_s + suffix));
        // Leaves m_page null, so the next round starts without a page and cleanup() has nothing to
        // delete.
        delete m_page;
        m_env.navigator().finishTransition();
    }
}

NIMBREL_TEST_MAIN(TestMomentPublishPage)
#include "tst_moment_publish_page.moc"
