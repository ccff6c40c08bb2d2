/*
 * Drives a chat page's attachment code as a user would, then checks the pending list, the chat
 * list row, the dialogs and what the local server stored. A fresh session, picker and directory
 * are built for each data row, and the page has to be opened with openStarted() before a helper
 * reaches through m_page or m_window. Picker answers, server settings and page hooks are set up
 * front. Attachment coroutines are then run to their end with finish(), or begun with start()
 * where the test must act while they wait. Results that arrive later are awaited with settle(),
 * while frames() moves the clock for animations.
 */
#include "support/app_harness.h"
#include "support/conversation_screen.h"
#include "support/conversation_session.h"
#include "support/fake_file_picker.h"
#include "support/fake_video_thumbnailer.h"
#include "support/screenshots.h"
#include "support/server/wallet_routes.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/router/navigator.h>
#include <core/router/navigator_key.h>
#include <core/router/router.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/utils/log.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/message_list_provider.h>
#include <features/conversation/pages/chat_detail_page.h>
#include <features/conversation/widgets/composer/attach_menu.h>
#include <features/conversation/widgets/composer/attachment_rules.h>
#include <features/conversation/widgets/composer/chat_input_bar.h>
#include <features/conversation/widgets/composer/composer.h>
#include <features/conversation/widgets/composer/composer_attachments.h>
#include <features/conversation/widgets/composer/file_size_dialog.h>
#include <features/conversation/widgets/composer/pending_media_strip.h>
#include <features/stickers/models/sticker.h>
#include <features/wallet/pages/transfer_page.h>
#include <features/wallet/providers/wallet_provider.h>
#include <features/wallet/widgets/pay_password_sheet.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;

namespace {
// Typed qint64 so that a product such as 10 * kMiB + 1 = 10485761 has the type of the qint64 data
// columns; Qt Test checks a value's type against its column when a row is filled.
constexpr qint64 kMiB = 1024 * 1024;
}

// The composer's attachments on a conversation screen against the local server, in virtual time:
// the pickers with their limits, the pending strip, the flush, dropped files and the wallet entries.
class TestComposerAttachments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not once per function, so rows
    // share no session, picker or files.
    void init();
    void cleanup();

    // Qt Test pairs a test with its rows by name, so renaming a slot means renaming its _data twin
    // as well.
    void droppedKinds_data();
    void droppedKinds();
    void menuPlacement_data();
    void menuPlacement();

    void pickAddsUpToNine_data();
    void pickAddsUpToNine();
    void sizeLimitIsInclusive_data();
    void sizeLimitIsInclusive();
    void unreadablePictureIsPendingWithoutSize();
    void cancelledPickAddsNothing();
    void filePickSendsEachAtOnce();
    void pendingStripRemovesATile();

    void flushKindsAndPreviews_data();
    void flushKindsAndPreviews();
    void droppedFilesGoOutAtOnce_data();
    void droppedFilesGoOutAtOnce();
    void everyKindReachesTheOtherMember();

    void menuEntries_data();
    void menuEntries();
    void friendGuardStopsTheMenu();
    void entryClosesTheMenuThenRuns();
    void unplacedButtonOpensThePhotoDialog();

    void closedTransferPageAddsNothing();
    void walletRecordsBecomeLocalMessages_data();
    void walletRecordsBecomeLocalMessages();
    void aTransferPaidOnThePageBecomesTheCard();
    void blockedGateOpensNoWalletPage();

    void screenshots_data();
    void screenshots();

private:
    test::ConversationSession &session() { return *m_session; }
    bool settle(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 10s)
    {
        return session().settle(condition, timeout);
    }
    // Used after an awaited result or a refused action, to give something unwanted, such as a
    // second message or a late picker call, time to show up before it is ruled out.
    void idle() { test::idle(session().clock(), 100ms); }
    // Lets animations run their frames for this long of virtual time.
    void frames(std::chrono::milliseconds duration)
    {
        // The time is cut into steps of 16 ms so that an animation sees many small ticks instead
        // of one jump. It rounds up to whole steps: 300 ms takes 19 steps and moves the clock 304
        // ms, 400 ms takes exactly 25.
        for (auto t = 0ms; t < duration; t += 16ms) {
            session().clock().advance(16ms);
            QCoreApplication::processEvents();
        }
        idle();
        // Comes last, so that widgets which the final events marked for deletion are gone too when
        // the caller looks for them.
        flushDeletes();
    }
    // Widgets removed with deleteLater() go now (no event loop runs between the test's steps).
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    ChatDetailPage &openStarted(std::optional<QString> chatId = std::nullopt,
                                ChatType type = ChatType::Group);
    // Dereferences m_page, so it is valid only once openStarted() has run; the same holds for
    // composer().
    ComposerAttachments &attachments() { return *m_page->attachments(); }
    Composer &composer() { return *m_page->composer(); }
    QString picture(const QString &name, QSize size = {64, 48});
    QString bytesFile(const QString &name, qint64 size);
    QList<FileSizeDialog *> sizeDialogs() const;
    QList<server::Backend::Message> storedSince(int count);
    std::optional<ChatItem> row();
    QString privateChatWithBob();

    std::unique_ptr<test::ConversationSession> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::FakeVideoThumbnailer> m_thumbnails;
    // Not owned: init() hands the picker to platform() and keeps this pointer to script its
    // answers and read its calls.
    test::FakeFilePicker *m_picker = nullptr;
    std::unique_ptr<QWidget> m_window;
    // A QPointer turns null when the page is deleted, so it cannot dangle into the next row.
    QPointer<ChatDetailPage> m_page;
    int m_friendGuardCalls = 0;
    // Returned by the guard that openStarted() installs; true means the guarded action must not go
    // on.
    bool m_friendBlocks = false;
};

// A QVERIFY that fails in here makes Qt Test skip the test function for that row, so the tests may
// take a ready session and a loaded chat list for granted.
void TestComposerAttachments::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_thumbnails = std::make_unique<test::FakeVideoThumbnailer>();
    m_session = std::make_unique<test::ConversationSession>();
    QVERIFY(m_session->isReady());
    // The app gets a subfolder of its own, so its files do not mix with those that picture() and
    // bytesFile() put at the top of m_dir.
    platform().setDirectories(AppDirectories::under(m_dir->filePath(u"app"_s)));
    auto picker = std::make_unique<test::FakeFilePicker>();
    // Taken before the move below, which leaves the local pointer null.
    m_picker = picker.get();
    platform().replaceService(std::move(picker));
    // The chat list is loaded before a page opens because row() looks the conversation up in it.
    QVERIFY(session().finish(session().account().container().read(chatListProvider).initialize()));
    m_friendGuardCalls = 0;
    m_friendBlocks = false;
}

// The resets run from the user to the used: window, then session, then the directory. Without them
// init() would replace m_dir while the previous row's window and session were still alive.
void TestComposerAttachments::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_thumbnails.reset();
    m_dir.reset();
    // The theme service is a singleton that outlives the session, so the dark screenshot row would
    // otherwise colour the tests after it.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Opens the session's own group chat unless told otherwise, and returns once the first load has
// been waited for and the friend guard is in place. A chat id passed in should already be known to
// the client, which is what privateChatWithBob() sees to.
ChatDetailPage &TestComposerAttachments::openStarted(std::optional<QString> chatId, ChatType type)
{
    m_page = new ChatDetailPage(
        {.chatId = chatId.value_or(session().chatId()), .name = u"Club"_s, .chatType = type});
    m_window = test::showInWindow(m_page);
    // The result is not wrapped in QVERIFY, because that macro leaves with a bare return, which
    // does not compile in a function that returns a reference.
    settle([&] { return m_page->initialLoadDone(); });
    // The lambda captures this and reads m_friendBlocks when it is called, so a test may set the
    // flag after the page has opened.
    m_page->setFriendGuard([this] {
        ++m_friendGuardCalls;
        return m_friendBlocks;
    });
    session().clock().advance(1s);
    return *m_page;
}

// The default of 64 x 48 is what pickAddsUpToNine() expects to read back as width and height, so
// the two have to change together.
QString TestComposerAttachments::picture(const QString &name, QSize size)
{
    const QString path = m_dir->filePath(name);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFF3D8BD4));
    // The format is given explicitly, so the content is PNG whatever suffix the name carries.
    image.save(path, "PNG");
    return path;
}

// A file of exactly `size` bytes (sparse: nothing is written).
QString TestComposerAttachments::bytesFile(const QString &name, qint64 size)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // WriteOnly truncates an existing file, so a repeated name starts from nothing before the
    // resize sets its length.
    if (file.open(QIODevice::WriteOnly)) {
        file.resize(size);
    }
    return path;
}

QList<FileSizeDialog *> TestComposerAttachments::sizeDialogs() const
{
    // The search covers the whole window tree and finds a dialog until it is really deleted. After
    // closing one, run frames() first, since that also carries out deferred deletes.
    return m_window->findChildren<FileSizeDialog *>();
}

// Returns the messages from index count on, as a copy that later arrivals do not change. With 3
// messages before an action and 5 after it, storedSince(3) gives the last 2.
QList<server::Backend::Message> TestComposerAttachments::storedSince(int count)
{
    const auto &all = session().serverChat().messages;
    // The clamp keeps the start iterator inside the list: a count beyond the end yields an empty
    // result instead of an invalid range.
    return QList<server::Backend::Message>(all.begin() + std::min<qsizetype>(count, all.size()), all.end());
}

// The chat list's entry for the open page, or nullopt if the list has none. It is looked up afresh
// on each call, so it shows the preview as it stands at that moment.
std::optional<ChatItem> TestComposerAttachments::row()
{
    return session().account().container().read(chatListProvider).findChatById(m_page->chatId());
}

// Creates the chat directly in the backend, then refreshes the client's list so that row() can
// find it. Call it before openStarted(), which takes the id it returns.
QString TestComposerAttachments::privateChatWithBob()
{
    server::Backend::NewChat chat;
    chat.type = server::Backend::ChatType::Private;
    chat.ownerId = session().me();
    chat.memberIds = {session().bob()};
    const QString id = session().server().backend().addChat(chat);
    // A conversation with a message, so the list shows it.
    session().server().backend().sendMessage(id, session().bob(), 1, Json{{"text", "hi"}}, {}, Json());
    // Virtual time, so the ten seconds cost no real waiting.
    session().clock().advance(10s); // past the list's refresh throttle
    session().finish(session().account().container().read(chatListProvider).refresh());
    return id;
}

// ---- the rules -----------------------------------------------------------------------------------

void TestComposerAttachments::droppedKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    const int image = int(DroppedKind::Image);
    const int video = int(DroppedKind::Video);
    const int file = int(DroppedKind::File);
    // The test creates none of these paths, so the kind has to follow from the name alone,
    // whatever the case of its suffix.
    QTest::newRow("upper-case PDF") << u"/home/u/report.PDF"_s << file << u"report.PDF"_s;
    QTest::newRow("upper-case JPG") << u"/home/u/IMG_1.JPG"_s << image << u"IMG_1.JPG"_s;
    QTest::newRow("HEIC is a file when dropped") << u"/home/u/photo.heic"_s << file << u"photo.heic"_s;
    QTest::newRow("no dot at all") << u"/home/u/README"_s << file << u"README"_s;
    // Searching the whole path for its last dot would find ".mp4/notes"; the kind has to come from
    // the last segment, "notes", which has no suffix.
    QTest::newRow("dot only in a folder") << u"/home/u/v1.mp4/notes"_s << file << u"notes"_s;
    QTest::newRow("webm") << u"/tmp/x/clip.webm"_s << video << u"clip.webm"_s;
    QTest::newRow("m4v is no dropped video") << u"/tmp/x/clip.m4v"_s << file << u"clip.m4v"_s;
}

void TestComposerAttachments::droppedKinds()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QCOMPARE(int(droppedKind(path)), kind);
    QCOMPARE(fileNameOf(path), name);
}

void TestComposerAttachments::menuPlacement_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QSize>("overlay");
    QTest::addColumn<int>("left");
    // The panel fits here, since 16 + 220 = 236 is well inside 800, so it lines up with the
    // button's left edge.
    QTest::newRow("room to the right") << QRect(16, 580, 44, 46) << QSize(800, 640) << 16;
    // From 700 the panel would end at 920, past the overlay, so it moves left to 800 - 220 - 8 =
    // 572.
    QTest::newRow("pulled in from the right edge") << QRect(700, 580, 44, 46) << QSize(800, 640) << 572;
    // The same sum gives 200 - 220 - 8 = -28, so the left margin wins. The width stays 220, which
    // means the panel runs past the right edge in a window this narrow.
    QTest::newRow("narrow window keeps 8 px") << QRect(100, 580, 44, 46) << QSize(200, 640) << 8;
}

void TestComposerAttachments::menuPlacement()
{
    QFETCH(QRect, button);
    QFETCH(QSize, overlay);
    QFETCH(int, left);
    const QRect menu = attachMenuRect(button, overlay, 100);
    QCOMPARE(menu.left(), left);
    QCOMPARE(menu.width(), 220);
    // Its bottom edge 8 px above the button's top.
    QCOMPARE(menu.top() + menu.height(), button.top() - 8);
}

// ---- picking photos and videos -------------------------------------------------------------------

void TestComposerAttachments::pickAddsUpToNine_data()
{
    QTest::addColumn<int>("pending");
    QTest::addColumn<QStringList>("chosen"); // "big" is over the limit, "doc" no photo or video
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("dialogs");
    // Room for 9 - 7 = 2, so c, d and e are dropped, and without a dialog.
    QTest::newRow("7 pending, 5 chosen: 2 added")
        << 7 << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s} << QStringList{u"a"_s, u"b"_s} << 0;
    // The rejected file takes no slot: a and b still bring the list to nine, and c is what falls
    // away.
    QTest::newRow("an oversize file does not count")
        << 7 << QStringList{u"big"_s, u"a"_s, u"b"_s, u"c"_s} << QStringList{u"a"_s, u"b"_s} << 1;
    // With no room left the oversize file is not even reported, hence zero dialogs.
    QTest::newRow("nine pending: nothing more") << 9 << QStringList{u"a"_s, u"big"_s} << QStringList{} << 0;
    QTest::newRow("what is no photo or video is left out")
        << 0 << QStringList{u"doc"_s, u"a"_s} << QStringList{u"a"_s} << 0;
}

void TestComposerAttachments::pickAddsUpToNine()
{
    QFETCH(int, pending);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, added);
    QFETCH(int, dialogs);
    openStarted();
    QList<PendingMedium> already;
    for (int i = 0; i < pending; ++i) {
        // These files do not exist; the entries are there to take up slots.
        already.append({.path = u"/pending/%1.jpg"_s.arg(i)});
    }
    composer().setPendingMedia(already);
    QStringList paths;
    for (const QString &name : chosen) {
        // One byte over the 10 MB that applies to pictures when the test leaves the server's
        // settings alone.
        paths.append(name == u"big"_s   ? bytesFile(u"big.jpg"_s, 10 * kMiB + 1)
                     : name == u"doc"_s ? bytesFile(u"notes.txt"_s, 10)
                                        : picture(name + u".png"_s));
    }
    // The outer list holds one answer per picker call, the inner list the paths chosen in that
    // call.
    m_picker->pickAnswers = {paths};
    QVERIFY(session().finish(attachments().pickAndSendMedia()));

    // This holds for the row with nine pending too: the picker still opens, and the limit is
    // applied to what comes back.
    QCOMPARE(m_picker->pickCalls.size(), 1);
    QVERIFY(m_picker->pickCalls.first().several);
    const QList<PendingMedium> now = composer().pendingMedia();
    // New items go behind the ones already pending and keep the order in which they were chosen,
    // which is why the loop below starts at index pending.
    QCOMPARE(now.size(), pending + added.size());
    for (int i = 0; i < added.size(); ++i) {
        const PendingMedium &m = now.at(pending + i);
        QCOMPARE(fileNameOf(m.path), added.at(i) + u".png"_s);
        QVERIFY(!m.isVideo);
        QCOMPARE(m.width, std::optional<qint64>(64));
        QCOMPARE(m.height, std::optional<qint64>(48));
    }
    QCOMPARE(sizeDialogs().size(), dialogs);
    // The send button shows and the strip holds a tile per pending item.
    QCOMPARE(m_page->inputBar()->trailingSends(), !now.isEmpty());
    QCOMPARE(m_page->pendingStrip() ? m_page->pendingStrip()->tileCount() : 0, int(now.size()));
}

void TestComposerAttachments::sizeLimitIsInclusive_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("accepted");
    // Holds the actual size and the maximum, split by a bar; it stays empty in accepted rows,
    // which show no dialog.
    QTest::addColumn<QString>("detail"); // the dialog's numbers
    QTest::newRow("picture of exactly 10 MB") << u"a.jpg"_s << 10 * kMiB << true << QString();
    // 10485761 / 1048576 rounds to 10.0 at one decimal, so the dialog names a size that looks
    // equal to the limit although the file is over it.
    QTest::newRow("picture one byte more") << u"a.jpg"_s << 10 * kMiB + 1 << false << u"10.0|10"_s;
    QTest::newRow("video of the 3 MB limit") << u"v.mp4"_s << 3 * kMiB << true << QString();
    // 3 MiB + 200 KiB is 3.195 MB, shown as 3.2. The upper-case suffix must still be taken for a
    // video, or the 10 MB picture limit would let the file through.
    QTest::newRow("video over it") << u"v.MOV"_s << 3 * kMiB + 200 * 1024 << false << u"3.2|3"_s;
}

void TestComposerAttachments::sizeLimitIsInclusive()
{
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(bool, accepted);
    QFETCH(QString, detail);
    // The setting counts megabytes of 1024 * 1024 bytes. Only the video limit changes, so the
    // picture rows still meet their 10 MB.
    session().server().backend().settings()["max_video_size"] = 3;
    openStarted();
    // The file holds no real picture or video, so being accepted rests on its name and size, not
    // on its content.
    m_picker->pickAnswers = {{bytesFile(name, bytes)}};
    QVERIFY(session().finish(attachments().pickAndSendMedia()));
    QCOMPARE(composer().pendingMedia().size(), accepted ? 1 : 0);
    QCOMPARE(sizeDialogs().size(), accepted ? 0 : 1);
    if (accepted) {
        // The accepted rows are a.jpg and v.mp4, so this suffix tells them apart.
        QCOMPARE(composer().pendingMedia().first().isVideo, name.endsWith(u".mp4"_s));
        return;
    }
    const bool isVideo = !name.endsWith(u".jpg"_s);
    // Qualified because the class derives from QObject, whose own tr() would be found first by an
    // unqualified call.
    const QString type = nimbrel::tr(isVideo ? u"video"_s : u"photo"_s);
    const QStringList numbers = detail.split(u'|');
    FileSizeDialog *dialog = sizeDialogs().first();
    // Filled in here from the same translated template, so the check holds in whatever language
    // the run uses.
    QString expected = nimbrel::tr(u"cd_file_too_large_detail"_s);
    expected.replace(u"{type}"_s, type)
        .replace(u"{actual}"_s, numbers.at(0))
        .replace(u"{max}"_s, numbers.at(1));
    QCOMPARE(dialog->detail()->text(), expected);
    QVERIFY(dialog->title()->text().contains(type));
    // "Got it" closes it.
    dialog->gotIt()->click();
    // Lets the closing run through its frames and then delivers the deferred delete, without which
    // sizeDialogs() would still find the dialog.
    frames(400ms);
    QVERIFY(settle([&] { return sizeDialogs().isEmpty(); }));
}

void TestComposerAttachments::unreadablePictureIsPendingWithoutSize()
{
    openStarted();
    // A size of 0 just creates the path; the text written below gives it content that cannot be
    // decoded as an image.
    const QString broken = bytesFile(u"broken.jpg"_s, 0);
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    m_picker->pickAnswers = {{broken, bytesFile(u"clip.mkv"_s, 100)}};
    QVERIFY(session().finish(attachments().pickAndSendMedia()));
    // Failing to measure a file does not reject it. The optionals stay empty, which keeps
    // "unknown" apart from a size of 0.
    QCOMPARE(composer().pendingMedia().size(), 2);
    QVERIFY(!composer().pendingMedia().at(0).width && !composer().pendingMedia().at(0).height);
    QVERIFY(composer().pendingMedia().at(1).isVideo);
    QVERIFY(!composer().pendingMedia().at(1).width && !composer().pendingMedia().at(1).duration);
}

void TestComposerAttachments::cancelledPickAddsNothing()
{
    // No answers are scripted, so both picks come back with nothing chosen.
    openStarted();
    QVERIFY(session().finish(attachments().pickAndSendMedia()));
    QVERIFY(session().finish(attachments().pickFile()));
    // Proves that both calls got as far as the picker; otherwise the empty results below would
    // also pass if it had never opened.
    QCOMPARE(m_picker->pickCalls.size(), 2);
    QVERIFY(composer().pendingMedia().isEmpty());
    QVERIFY(!m_page->pendingStrip());
    QCOMPARE(session().requests("POST", u"/message/send"_s), 0);
}

void TestComposerAttachments::filePickSendsEachAtOnce()
{
    // One megabyte, so the file of exactly kMiB bytes passes and the one with a byte more does
    // not.
    session().server().backend().settings()["max_file_size"] = 1;
    openStarted();
    // The chat may already hold messages, so the test counts from here instead of from zero.
    const int before = int(session().serverChat().messages.size());
    // The oversize file sits in the middle to show that it is skipped alone: the file after it
    // must still go out.
    m_picker->pickAnswers = {
        {bytesFile(u"a.txt"_s, 5), bytesFile(u"huge.zip"_s, kMiB + 1), bytesFile(u"Plan B.pdf"_s, kMiB)}};
    QVERIFY(session().finish(attachments().pickFile()));
    // The row says so at once (the server's echo may word it its own way later).
    QCOMPARE(row()->lastMessage, std::optional<QString>(nimbrel::tr(u"cd_preview_file"_s)));
    QCOMPARE(row()->lastMessageType, std::optional<MessageItemType>(MessageItemType::File));
    QCOMPARE(sizeDialogs().size(), 1);
    QCOMPARE(sizeDialogs().first()->title()->text(),
             nimbrel::tr(u"cd_file_too_large_title"_s).replace(u"{type}"_s, nimbrel::tr(u"file"_s)));
    // Two of the three files are stored, in the order chosen.
    QVERIFY(settle([&] { return storedSince(before).size() == 2; }));
    const QList<server::Backend::Message> sent = storedSince(before);
    QCOMPARE(sent.at(0).type, 5);
    QCOMPARE(test::jsonText(sent.at(0).content["file"], "name"), u"a.txt"_s);
    QCOMPARE(test::jsonText(sent.at(1).content["file"], "name"), u"Plan B.pdf"_s);
}

void TestComposerAttachments::pendingStripRemovesATile()
{
    openStarted();
    composer().setPendingMedia({{.path = picture(u"a.png"_s)},
                                {.path = bytesFile(u"v.mp4"_s, 10), .isVideo = true},
                                {.path = picture(u"c.png"_s)}});
    QVERIFY(m_page->pendingStrip());
    QCOMPARE(m_page->pendingStrip()->tileCount(), 3);
    // Of a, v and c this removes v, so c moves up to index 1.
    m_page->pendingStrip()->removeButton(1)->click();
    QCOMPARE(composer().pendingMedia().size(), 2);
    QCOMPARE(fileNameOf(composer().pendingMedia().at(1).path), u"c.png"_s);
    QCOMPARE(m_page->pendingStrip()->tileCount(), 2);
    // An index beyond the list changes nothing.
    attachments().removePending(5);
    QCOMPARE(composer().pendingMedia().size(), 2);
    // Two items are left. After the first removal the second one moves to index 0, so the same
    // index empties the list.
    attachments().removePending(0);
    attachments().removePending(0);
    // The page lets go of the strip as soon as the list is empty, while the widget lives on for
    // its closing animation. That is why the check further down uses findChild() instead of
    // pendingStrip().
    QVERIFY(!m_page->pendingStrip());
    QVERIFY(!m_page->inputBar()->trailingSends());
    // The strip shrinks away and is gone.
    frames(300ms);
    QVERIFY(settle([&] { return !m_page->findChild<PendingMediaStrip *>(); }));
}

// ---- sending -------------------------------------------------------------------------------------

void TestComposerAttachments::flushKindsAndPreviews_data()
{
    QTest::addColumn<QStringList>("items"); // "p" a photo, "v" a video
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("wireType");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("kind");
    // A single item without a caption goes out under its own type, 3 for a video and 2 for a
    // photo, and the row shows the text for that kind.
    QTest::newRow("one video, no caption")
        << QStringList{u"v"_s} << QString() << qint64(3) << nimbrel::tr(u"cd_preview_video"_s)
        << int(MessageItemType::Video);
    // The three spaces trim to nothing, so this counts as no caption and must not become a blank
    // preview.
    QTest::newRow("one photo, blank caption")
        << QStringList{u"p"_s} << u"   "_s << qint64(2) << nimbrel::tr(u"cd_preview_photo"_s)
        << int(MessageItemType::Image);
    // Two items travel together as one message of type 20. The caption replaces the kind text in
    // the row, trimmed from " summit " to "summit".
    QTest::newRow("two photos and a caption") << QStringList{u"p"_s, u"p"_s} << u" summit "_s << qint64(20)
                                              << u"summit"_s << int(MessageItemType::Image);
    // An album is listed as an image even when it contains a video.
    QTest::newRow("photo and video, no caption")
        << QStringList{u"p"_s, u"v"_s} << QString() << qint64(20) << nimbrel::tr(u"cd_preview_album"_s)
        << int(MessageItemType::Image);
}

void TestComposerAttachments::flushKindsAndPreviews()
{
    QFETCH(QStringList, items);
    QFETCH(QString, caption);
    QFETCH(qint64, wireType);
    QFETCH(QString, preview);
    QFETCH(int, kind);
    openStarted();
    const int before = int(session().serverChat().messages.size());
    QList<PendingMedium> media;
    for (int i = 0; i < items.size(); ++i) {
        const bool video = items.at(i) == u"v"_s;
        // setPendingMedia() skips the picking step that measures pictures, so the sizes are given
        // by hand; videos carry none.
        media.append({.path = video ? bytesFile(u"v%1.mp4"_s.arg(i), 2048) : picture(u"p%1.png"_s.arg(i)),
                      .isVideo = video,
                      .width = video ? std::nullopt : std::optional<qint64>(64),
                      .height = video ? std::nullopt : std::optional<qint64>(48)});
    }
    composer().setPendingMedia(media);
    m_page->input()->setPlainText(caption);
    m_page->inputBar()->trailingButton()->click();
    // Read before any waiting, so the preview has to be set locally on sending, not by the
    // server's echo.
    QCOMPARE(row()->lastMessage, std::optional<QString>(preview));
    // None of the rows expects Text, so a missing type fails the comparison instead of
    // dereferencing an empty optional.
    QCOMPARE(int(row()->lastMessageType.value_or(MessageItemType::Text)), kind);
    QVERIFY(settle([&] { return storedSince(before).size() == 1; }));
    // settle() returns at the first stored message. This pause lets a stray second one arrive, so
    // the exact count below would catch items that were sent singly.
    idle();
    const QList<server::Backend::Message> sent = storedSince(before);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().type, wireType);
    // Sending empties both the strip's list and the text field, so a second click has nothing left
    // to repeat.
    QVERIFY(composer().pendingMedia().isEmpty());
    QCOMPARE(m_page->input()->toPlainText(), QString());
}

void TestComposerAttachments::droppedFilesGoOutAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("wireType");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("kind");
    // The row text for a dropped file adds the name after the prefix, whereas pickFile() leaves
    // the prefix alone.
    const QString file = nimbrel::tr(u"cd_preview_file"_s) + u' ';
    QTest::newRow("report.PDF") << u"report.PDF"_s << qint64(5) << file + u"report.PDF"_s
                                << int(MessageItemType::File);
    // Sent as a plain file of type 5, in line with the rule that droppedKinds() checks.
    QTest::newRow("HEIC photo") << u"IMG_7.HEIC"_s << qint64(5) << file + u"IMG_7.HEIC"_s
                                << int(MessageItemType::File);
    QTest::newRow("no dot") << u"Makefile"_s << qint64(5) << file + u"Makefile"_s
                            << int(MessageItemType::File);
    QTest::newRow("picture") << u"shot.png"_s << qint64(2) << nimbrel::tr(u"cd_preview_photo"_s)
                             << int(MessageItemType::Image);
    QTest::newRow("video") << u"clip.MP4"_s << qint64(3) << nimbrel::tr(u"cd_preview_video"_s)
                           << int(MessageItemType::Video);
}

void TestComposerAttachments::droppedFilesGoOutAtOnce()
{
    QFETCH(QString, name);
    QFETCH(qint64, wireType);
    QFETCH(QString, preview);
    QFETCH(int, kind);
    // Neither the friend guard nor the size limits stop a drop.
    session().server().backend().settings()["max_image_size"] = 1;
    openStarted();
    m_friendBlocks = true;
    const int before = int(session().serverChat().messages.size());
    // The picture must be a real one, since its 300 x 200 is read back from the stored message;
    // for the other kinds the name decides and the content is just zero bytes.
    const QString path = wireType == 2 ? picture(name, {300, 200}) : bytesFile(name, 4096);
    m_page->handleDroppedFiles({path});
    QCOMPARE(row()->lastMessage, std::optional<QString>(preview));
    QCOMPARE(int(row()->lastMessageType.value_or(MessageItemType::Text)), kind);
    QVERIFY(settle([&] { return storedSince(before).size() == 1; }));
    const server::Backend::Message sent = storedSince(before).first();
    QCOMPARE(sent.type, wireType);
    if (wireType == 5) {
        QCOMPARE(test::jsonText(sent.content["file"], "name"), name);
    }
    if (wireType == 2) {
        const Json media = sent.content.value("media", Json::object());
        // The default of 0 makes a missing width fail the comparison instead of throwing.
        QCOMPARE(media.value("width", qint64(0)), 300);
        QCOMPARE(media.value("height", qint64(0)), 200);
    }
    // Zero calls show that the guard is not asked at all, which is stronger than its answer being
    // ignored.
    QCOMPARE(m_friendGuardCalls, 0);
    QVERIFY(composer().pendingMedia().isEmpty());
}

// Every kind the composer sends is stored and pushed to the other member: what a second window
// signed in as bob shows.
void TestComposerAttachments::everyKindReachesTheOtherMember()
{
    openStarted();
    QWebSocket bobSocket;
    QList<Json> bobFrames;
    connect(&bobSocket, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
        // With exceptions switched off, malformed text yields a discarded value, which is_object()
        // turns away.
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        // Other kinds of frame are passed over, so bobFrames.size() counts pushed messages alone.
        if (frame.is_object() && test::jsonText(frame, "type") == u"new_message"_s) {
            bobFrames.append(frame);
        }
    });
    bobSocket.open(session().server().webSocketUrl(session().server().signIn(u"bob"_s)));
    // Nothing is sent before bob is connected, or he could miss the first pushes and the count of
    // six would not be reached.
    QVERIFY(settle([&] { return bobSocket.state() == QAbstractSocket::ConnectedState; }));
    const int before = int(session().serverChat().messages.size());

    m_page->input()->setPlainText(u"hello"_s);
    m_page->inputBar()->trailingButton()->click();
    session().clock().advance(1s);
    composer().sendSticker(Sticker{.id = 7, .packId = 1, .name = u"Cat"_s, .url = u"/s/7.webp"_s});
    m_page->handleDroppedFiles(
        {picture(u"a.png"_s), bytesFile(u"b.webm"_s, 1000), bytesFile(u"c.txt"_s, 10)});
    // One text, one sticker and three dropped files make five; drops go out one by one, without
    // being gathered into an album.
    QVERIFY(settle([&] { return storedSince(before).size() == 5; }));
    session().clock().advance(1s);
    composer().setPendingMedia({{.path = picture(u"d.png"_s)}, {.path = picture(u"e.png"_s)}});
    m_page->inputBar()->trailingButton()->click();
    // The two pictures add a single message, because the pending list goes out as one album.
    QVERIFY(settle([&] { return storedSince(before).size() == 6; }));

    QSet<qint64> stored;
    for (const server::Backend::Message &m : storedSince(before)) {
        stored.insert(m.type);
    }
    // A set, because the order of arrival is not what is tested; the counts above cover
    // duplicates, which a set would hide. The outer parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    QCOMPARE(stored, (QSet<qint64>{1, 2, 3, 5, 8, 20}));
    QVERIFY(settle([&] { return bobFrames.size() == 6; }));
    QSet<qint64> pushed;
    for (const Json &frame : bobFrames) {
        pushed.insert(frame["message"].value("type", qint64(0)));
    }
    QCOMPARE(pushed, stored);
}

// ---- the menu ------------------------------------------------------------------------------------

void TestComposerAttachments::menuEntries_data()
{
    QTest::addColumn<bool>("oneToOne");
    QTest::addColumn<QStringList>("entries");
    // A group offers no wallet entries. The names are object names, so the check does not depend
    // on the language.
    QTest::newRow("group") << false << QStringList{u"attachPhotos"_s, u"attachFile"_s};
    QTest::newRow("one to one") << true
                                << QStringList{u"attachPhotos"_s, u"attachFile"_s, u"attachRedPacket"_s,
                                               u"attachTransfer"_s};
}

void TestComposerAttachments::menuEntries()
{
    QFETCH(bool, oneToOne);
    QFETCH(QStringList, entries);
    if (oneToOne) {
        openStarted(privateChatWithBob(), ChatType::Private);
    } else {
        openStarted();
    }
    m_page->inputBar()->attachButton()->click();
    // One click asks the guard exactly once, before the menu opens.
    QCOMPARE(m_friendGuardCalls, 1);
    AttachMenu *menu = attachments().menu();
    QVERIFY(menu);
    QStringList names;
    for (AttachMenuItem *item : menu->items()) {
        names.append(item->objectName());
    }
    QCOMPARE(names, entries);
    // Above the attach button, 8 px clear of it.
    QAbstractButton *button = m_page->inputBar()->attachButton();
    const QPoint buttonTop = button->mapTo(m_window.get(), QPoint());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge.
    // Comparing with window coordinates takes the menu widget to span the window from its top-left
    // corner.
    QCOMPARE(menu->panelRect().bottom() + 1, buttonTop.y() - 8);
    QCOMPARE(menu->panelRect().left(), buttonTop.x());
    // A click beside the panel closes it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(m_window->width() - 4, 4));
    // The closed menu goes through deleteLater(), so the delete is carried out before menu() is
    // checked.
    flushDeletes();
    QVERIFY(!attachments().menu());
    QCOMPARE(m_picker->pickCalls.size(), 0);
}

void TestComposerAttachments::friendGuardStopsTheMenu()
{
    openStarted();
    m_friendBlocks = true;
    m_page->inputBar()->attachButton()->click();
    QCOMPARE(m_friendGuardCalls, 1);
    QVERIFY(!attachments().menu());
    // Gives a picker call that was merely delayed the chance to show before it is ruled out.
    idle();
    QCOMPARE(m_picker->pickCalls.size(), 0);
}

void TestComposerAttachments::entryClosesTheMenuThenRuns()
{
    openStarted();
    m_page->inputBar()->attachButton()->click();
    // The click may delete the menu, and a plain pointer could not tell. The check after the click
    // therefore accepts a menu that is gone as well as one that is hidden.
    QPointer<AttachMenu> menu = attachments().menu();
    QVERIFY(menu);
    // Scripted before the click, since the entry goes straight on to the picker.
    m_picker->pickAnswers = {{picture(u"a.png"_s)}};
    QTest::mouseClick(menu->items().at(0), Qt::LeftButton);
    QVERIFY(!menu || !menu->isVisible());
    QVERIFY(settle([&] { return composer().pendingMedia().size() == 1; }));
    QCOMPARE(m_picker->pickCalls.size(), 1);
    flushDeletes();
    QVERIFY(!menu);
}

void TestComposerAttachments::unplacedButtonOpensThePhotoDialog()
{
    openStarted();
    // A hidden button gives the menu no place to open from, so the call goes directly to the photo
    // picker. It is made on attachments() because there is no visible button to press.
    m_page->inputBar()->attachButton()->hide();
    attachments().showAttachmentOptions();
    QVERIFY(!attachments().menu());
    QVERIFY(settle([&] { return m_picker->pickCalls.size() == 1; }));
}

// ---- the wallet ----------------------------------------------------------------------------------

void TestComposerAttachments::closedTransferPageAddsNothing()
{
    RouteTable table;
    table.add(Route(u"/"_s, u"root"_s, PageKind::Fade, [](const RouterState &) { return new QWidget; }));
    Router router(std::move(table), u"/"_s);
    // Adding it to the window's layout below makes the window its parent, so it is deleted with
    // the window.
    auto *navigator = new Navigator(&router, &rootNavigatorKey);
    openStarted(privateChatWithBob(), ChatType::Private);
    m_window->layout()->addWidget(navigator);
    const int messages =
        int(session().account().container().read(messageListProvider(m_page->chatId())).state().size());
    const std::optional<QString> preview = row() ? row()->lastMessage : std::nullopt;

    // start() is used instead of finish() because transfer() waits until its page is closed;
    // finish() would wait for a close that the test has yet to make.
    const std::shared_ptr<bool> done = session().start(attachments().transfer());
    // Completes the push at once, so that topPage() is the transfer page and not one still moving
    // in.
    navigator->finishTransition();
    auto *page = qobject_cast<TransferPage *>(navigator->topPage());
    QVERIFY(page);
    // The peer of the conversation, from its details.
    QCOMPARE(page->receiverId(), session().bob());
    QCOMPARE(page->name(), u"bob"_s);
    QVERIFY(!*done);
    // Leaves the page without a payment, so the coroutine resumes with no record to turn into a
    // message.
    navigator->maybePop();
    navigator->finishTransition();
    QVERIFY(settle([&] { return *done; }));
    QCOMPARE(int(session().account().container().read(messageListProvider(m_page->chatId())).state().size()),
             messages);
    QCOMPARE(row() ? row()->lastMessage : std::nullopt, preview);
    // The navigator points to the local router, so the window must go before this function
    // returns; cleanup() would come too late.
    m_window.reset();
}

void TestComposerAttachments::aTransferPaidOnThePageBecomesTheCard()
{
    RouteTable table;
    table.add(Route(u"/"_s, u"root"_s, PageKind::Fade, [](const RouterState &) { return new QWidget; }));
    Router router(std::move(table), u"/"_s);
    auto *navigator = new Navigator(&router, &rootNavigatorKey);
    server::WalletDesk &desk = server::WalletDesk::of(session().server().backend());
    // The balance and the pay password are set before the page opens, so the wallet it loads
    // already has them.
    desk.account(session().me()).balanceCents = 5000;
    desk.setPayPassword(session().me(), u"246810"_s);
    openStarted(privateChatWithBob(), ChatType::Private);
    m_window->layout()->addWidget(navigator);

    const std::shared_ptr<bool> done = session().start(attachments().transfer());
    navigator->finishTransition();
    auto *page = qobject_cast<TransferPage *>(navigator->topPage());
    QVERIFY(page);
    // Waits for a wallet and for the end of loading, so the page does not act on a balance that is
    // still on its way.
    QVERIFY(settle([&] {
        const WalletState &s = session().account().container().read(walletProvider).state();
        return s.wallet && !s.isLoading;
    }));
    page->setAmountText(u"20"_s);
    page->send();
    PayPasswordInput *sheet = nullptr;
    // The condition also stores what it finds, so sheet is valid once the wait succeeds.
    QVERIFY(settle([&] { return (sheet = m_window->findChild<PayPasswordInput *>()) != nullptr; }));
    // The sixth digit completes the entry; no confirming key is pressed.
    for (const QChar c : u"246810"_s) {
        sheet->pressKey(QString(c));
    }
    // The payment, the sheet and the page each need frames and finished transitions to move on.
    // The loop stops as soon as the coroutine is done and gives up after 40 rounds, about 2.5 s of
    // frames at 4 steps of 16 ms each.
    for (int i = 0; i < 40 && !*done; ++i) {
        frames(50ms);
        navigator->finishTransition();
    }
    QVERIFY(settle([&] { return *done; }));
    MessageListNotifier &list = session().account().container().read(messageListProvider(m_page->chatId()));
    QVERIFY(!list.state().isEmpty());
    // The list is ordered newest first, so the new card is at the front.
    QCOMPARE(list.state().first()->type, MessageItemType::Transfer);
    // 20 is entered in whole units, that is 2000 cents: 5000 - 2000 = 3000.
    QCOMPARE(desk.account(session().me()).balanceCents, 3000);
    m_window.reset();
}

void TestComposerAttachments::walletRecordsBecomeLocalMessages_data()
{
    QTest::addColumn<bool>("redPacket");
    QTest::newRow("transfer") << false;
    QTest::newRow("red packet") << true;
}

void TestComposerAttachments::walletRecordsBecomeLocalMessages()
{
    QFETCH(bool, redPacket);
    QStringList logged;
    // The sink writes into logged by reference, so the list is declared first and outlives it.
    ScopedLogSink sink([&logged](const QString &line) { logged.append(line); });
    openStarted(privateChatWithBob(), ChatType::Private);
    std::optional<WalletTarget> opened;
    std::optional<bool> openedForGroup;
    // The hooks stand in for the pages and return a finished record, so no navigator is needed.
    // These lambdas are coroutines: the target is taken by value to live in the coroutine's frame,
    // and the captured locals stay valid because finish() runs it to the end inside this function.
    attachments().hooks().openTransferPage =
        [&opened](WalletTarget target) -> QCoro::Task<std::optional<TransferInfo>> {
        opened = target;
        co_return TransferInfo{
            .id = u"t-1"_s, .receiverId = target.receiverId, .amount = Decimal::fromCents(1250)};
    };
    attachments().hooks().openRedPacketPage = [&](WalletTarget target,
                                                  bool isGroup) -> QCoro::Task<std::optional<RedPacketInfo>> {
        opened = target;
        openedForGroup = isGroup;
        co_return RedPacketInfo{.id = u"r-1"_s, .totalAmount = 8, .message = u"Happy new year"_s};
    };
    // An empty id and no nickname force the fallback name that is checked below.
    attachments().hooks().me = [] {
        return std::pair<QString, std::optional<QString>>(QString(), std::nullopt);
    };
    MessageListNotifier &list = session().account().container().read(messageListProvider(m_page->chatId()));
    QVERIFY(session().finish(redPacket ? attachments().sendRedPacket() : attachments().transfer()));

    QVERIFY(opened);
    QCOMPARE(opened->receiverId, session().bob());
    if (redPacket) {
        // The flag has to follow the conversation's type, which is private here.
        QCOMPARE(openedForGroup, std::optional<bool>(false));
    }
    QVERIFY(!list.state().isEmpty());
    const MessageItem &newest = list.state().first();
    QCOMPARE(newest->type, redPacket ? MessageItemType::RedPacket : MessageItemType::Transfer);
    // The quotes around the id match it as a whole string value in the message's JSON content.
    QVERIFY(newest->content.contains(redPacket ? u"\"r-1\""_s : u"\"t-1\""_s));
    // Without a nickname, the sender is "me".
    QCOMPARE(newest->senderName, nimbrel::tr(u"me"_s));
    QVERIFY(row());
    QCOMPARE(row()->lastMessage, std::optional<QString>(nimbrel::tr(redPacket ? u"cd_preview_red_packet"_s
                                                                              : u"cd_preview_transfer"_s)));
    QCOMPARE(row()->lastMessageType, std::optional<MessageItemType>(redPacket ? MessageItemType::RedPacket
                                                                              : MessageItemType::Transfer));
    // contains() on a string list compares whole lines, so the wording of the log has to match
    // exactly.
    QVERIFY(logged.contains(redPacket ? u"[Chat] Red packet message added"_s
                                      : u"[Chat] Transfer message added"_s));
}

void TestComposerAttachments::blockedGateOpensNoWalletPage()
{
    openStarted(privateChatWithBob(), ChatType::Private);
    int opened = 0;
    // True means blocked, the same sense as the friend guard's answer.
    attachments().hooks().realNameGuard = [] { return true; };
    attachments().hooks().openTransferPage =
        [&opened](WalletTarget) -> QCoro::Task<std::optional<TransferInfo>> {
        ++opened;
        co_return std::nullopt;
    };
    attachments().hooks().openRedPacketPage = [&opened](WalletTarget,
                                                        bool) -> QCoro::Task<std::optional<RedPacketInfo>> {
        ++opened;
        co_return std::nullopt;
    };
    // finish() succeeding shows that a blocked call ends by itself and does not wait for a page
    // that was never opened.
    QVERIFY(session().finish(attachments().transfer()));
    QVERIFY(session().finish(attachments().sendRedPacket()));
    QCOMPARE(opened, 0);
}

// ---- screenshots ---------------------------------------------------------------------------------

void TestComposerAttachments::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestComposerAttachments::screenshots()
{
    QFETCH(bool, dark);
    // Set before the page is built, so its widgets start out in the right theme.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    openStarted(privateChatWithBob(), ChatType::Private);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    m_page->inputBar()->attachButton()->click();
    // Lets the opening animation finish, so the picture shows the menu at rest.
    frames(300ms);
    test::saveScreenshot(*m_window, u"attach-menu-"_s + theme);
    attachments().menu()->dismiss();
    idle();

    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(0xFF6FA8DC));
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&photo);
        p.setBrush(QColor(0xFF38761D));
        p.setPen(Qt::NoPen);
        // The centre lies below the 480 px high picture. With a radius of 260 the top is at 560 -
        // 260 = 300, so just the crest shows, as a hill.
        p.drawEllipse(QPoint(320, 560), 420, 260);
        p.setBrush(QColor(0xFFFFD966));
        p.drawEllipse(QPoint(480, 120), 60, 60);
    }
    const QString hills = m_dir->filePath(u"hills.png"_s);
    photo.save(hills);
    // A landscape picture, a video with no real content and a 200 x 400 portrait show how the
    // tiles treat different shapes.
    composer().setPendingMedia({{.path = hills},
                                {.path = bytesFile(u"v.mp4"_s, 10), .isVideo = true},
                                {.path = picture(u"blue.png"_s, {200, 400})}});
    m_page->input()->setPlainText(u"From the ridge"_s);
    // The tiles load their pictures on their own time; without this wait the screenshot could
    // catch them empty.
    QVERIFY(settle([&] { return m_page->pendingStrip()->picturesSettled(); }));
    frames(300ms);
    test::saveScreenshot(*m_window, u"pending-strip-"_s + theme);

    // Called directly with the actual size, the limit and the label, so no file is needed. 12 MiB
    // + 300 KiB is 12.29 MB, which one decimal shows as 12.3.
    attachments().showFileSizeExceeded(12 * kMiB + 300 * 1024, 10 * kMiB, nimbrel::tr(u"photo"_s));
    frames(300ms);
    test::saveScreenshot(*m_window, u"file-size-dialog-"_s + theme);
}

// The class has Q_OBJECT in a .cpp file, so moc's output has to be included here, after the class
// is complete.
NIMBREL_TEST_MAIN(TestComposerAttachments)
#include "tst_composer_attachments.moc"
