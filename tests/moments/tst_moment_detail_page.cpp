/*
 * Opens a moment's detail page on real widgets and drives it against a local test server whose
 * replies a case can refuse or hold back. A case usually looks up a demo moment by the opening of
 * its text, shows the page through open(), acts by clicking or by awaiting one of the page's
 * coroutines, and then compares the page with the requests the server recorded and with the shared
 * feed and desktop panel state. The environment is started before each case or data row and reset
 * after it. Actions that raise a dialog need a fixed order: start the coroutine, answer the
 * dialog, advance the test clock, then await.
 */
#include "support/conversation_screen.h"
#include "support/fake_video_player.h"
#include "support/moment_screen_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/services/api/api_config.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/widgets/modal_route.h>
#include <features/conversation/widgets/composer/emoji_picker.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/moments/pages/moment_detail_page.h>
#include <features/moments/panels/desktop_moment_detail_panel.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/utils/moment_menu_rules.h>
#include <features/moments/widgets/moment_glyphs.h>
#include <features/moments/widgets/moment_pictures.h>
#include <features/moments/widgets/moment_video_player.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;

namespace {

// These strings are lookup keys matched against the demo moments, so editing a demo text or its
// number of pictures or comments breaks the cases that count on it.
const QString kRelease = u"Release day"_s;                 // bob's, no pictures, a dozen comments
const QString kSunrise = u"Sunrise from"_s;                // alice's own, one picture
const QString kCoffee = u"Coffee, code"_s;                 // bob's, two pictures
const QString kMomentDetailPagePalette = u"New palette"_s; // carol's, four pictures
const QString kMomentDetailPageTrail = u"Six seconds"_s;   // dave's, the video
const QString kHiking = u"周末去爬山"_s;                   // mei's, eleven pictures

// Builds the concrete path under which the server records a comment, for example /moment/7/comment
// for id 7. Overrides take the route pattern /moment/:id/comment instead, so the two forms are not
// interchangeable.
QString commentPath(const Moment &m)
{
    return u"/moment/%1/comment"_s.arg(m.id);
}

} // namespace

// A moment's page offscreen against the local server's demo moments: its media, the counts that
// follow the feed, comments, likes, the emoji insertion and the menu's actions embedded and pushed.
class TestMomentDetailPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void mediaByKind_data();
    void mediaByKind();
    void zeroCountsShowLabels();
    void countsFollowTheFeedCopy();
    void likeOutsideTheFeed_data();
    void likeOutsideTheFeed();
    void sendIgnoredWhenEmptyOrBusy();
    void blanksAreSent();
    void failedCommentComesBackBeforeNewerText();
    void commentHeaderCountsThePageList();
    void emojiGoesIntoTheInput();
    void menuActions_data();
    void menuActions();
    void refusedActionKeepsThePage_data();
    void refusedActionKeepsThePage();
    void deleteAsksFirst();
    void reportIsAcknowledgedOnlyWhenHidden_data();
    void reportIsAcknowledgedOnlyWhenHidden();
    void panelShowsThePageUnderItsTitle();
    void picturesOpenThePreview();
    void videoPlaysInPlace();
    void videoThatCannotPlay_data();
    void videoThatCannotPlay();
    void screenshots();

private:
    MomentDetailPage *open(const Moment &moment, Presentation presentation, bool focusComment = false);
    // Waits for the page's loading flag to drop. The check of m_page keeps the condition false,
    // instead of reading a dead object, if the page is destroyed during the wait.
    bool commentsLoaded()
    {
        return m_env.waitUntil([this] { return m_page && !m_page->isLoading(); });
    }

    MomentScreenEnv m_env;
    // A QPointer turns null once the page is deleted, so after a refused or cancelled action
    // QVERIFY(m_page) proves that the page survived.
    QPointer<MomentDetailPage> m_page;
};

// Runs before each data row as well as each plain case. English is fixed because some checks
// compare literal labels such as "Likes", and alice matters because the cases rely on which
// moments are her own. A failure here makes Qt Test skip the case.
void TestMomentDetailPage::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

// Qt Test also calls this after a failed case, so a check that returns early still leaves the next
// row with a reset environment.
void TestMomentDetailPage::cleanup()
{
    m_env.reset();
}

// An embedded page is shown by itself, while a standalone one is pushed on the navigator, which is
// what lets a case observe it being popped. Both routes record the page in m_page, and the plain
// pointer returned is only good while that one is not null.
MomentDetailPage *TestMomentDetailPage::open(const Moment &moment, Presentation presentation,
                                             bool focusComment)
{
    auto *page = new MomentDetailPage(moment, focusComment, presentation);
    m_page = presentation == Presentation::Embedded ? m_env.showAlone(page) : m_env.push(page);
    return page;
}

// The kind column selects the branch of checks in mediaByKind(). The cells column is read by the
// grid branch only.
void TestMomentDetailPage::mediaByKind_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cells");

    QTest::newRow("no pictures") << kRelease << u"none"_s << 0;
    QTest::newRow("one picture at full width") << kSunrise << u"single"_s << 1;
    QTest::newRow("two pictures in the grid") << kCoffee << u"grid"_s << 2;
    QTest::newRow("four pictures: rows of three") << kMomentDetailPagePalette << u"grid"_s << 4;
    QTest::newRow("eleven pictures, all of them") << kHiking << u"grid"_s << 11;
    QTest::newRow("a video plays in place") << kMomentDetailPageTrail << u"video"_s << 0;
}

void TestMomentDetailPage::mediaByKind()
{
    QFETCH(QString, prefix);
    QFETCH(QString, kind);
    QFETCH(int, cells);
    const std::optional<Moment> moment = m_env.feedMoment(prefix);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    QWidget *media = page->mediaView();
    // A moment without media has no media view at all, rather than an empty one, so the remaining
    // checks do not apply.
    if (kind == u"none"_s) {
        QVERIFY(!media);
        return;
    }
    QVERIFY(media);
    if (kind == u"single"_s) {
        auto *picture = qobject_cast<MomentPicture *>(media);
        QVERIFY(picture);
        QVERIFY(!qobject_cast<MomentPictureGrid *>(media));
        // Across the block's width, less its margins.
        QCOMPARE(picture->width(), page->findChild<QWidget *>(u"momentDetailBlock"_s)->width() - 32);
        // The picture arrives asynchronously; its width is settled by the layout and could be
        // compared before that, but its state has to be waited for.
        QVERIFY(
            m_env.waitUntil([picture] { return picture->picture()->state() == ChatPicture::State::Ready; }));
    } else if (kind == u"grid"_s) {
        auto *grid = qobject_cast<MomentPictureGrid *>(media);
        QVERIFY(grid);
        // The grid keeps three columns whatever the number of pictures: two pictures leave a
        // column unused, and eleven fill three rows and two cells of a fourth.
        QCOMPARE(grid->columns(), 3);
        QCOMPARE(grid->cells().size(), cells);
        const QRect first = grid->cells().first()->geometry();
        // Cells are square, so the height of the grid follows from its width; the next check holds
        // the real height to that calculation.
        QCOMPARE(first.width(), first.height());
        QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));
        // Together with the cell count this shows that the detail page lays out the whole set:
        // with eleven pictures there are eleven cells and the last one carries no overflow text.
        QVERIFY(grid->cells().last()->overflowText().isEmpty());
    } else {
        auto *player = qobject_cast<MomentVideoPlayer *>(media);
        QVERIFY(player);
        QVERIFY(!page->findChild<MomentPictureGrid *>());
        QVERIFY(player->thumbnail());
    }
}

void TestMomentDetailPage::zeroCountsShowLabels()
{
    // The moment has to come from outside the feed. For one that the feed holds, the page shows
    // the feed's counts, and the zeros set below would be ignored.
    std::optional<Moment> moment = m_env.momentOutsideFeed(kRelease);
    QVERIFY(moment);
    moment->likeCount = 0;
    moment->commentCount = 0;
    moment->shareCount = 0;
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    QCOMPARE(page->likeItem()->text(), u"Likes"_s);
    QCOMPARE(page->findChild<QAbstractButton *>(u"momentDetailCommentCount"_s)->text(), u"Comment"_s);
    QCOMPARE(page->findChild<QAbstractButton *>(u"momentDetailShareCount"_s)->text(), u"Share"_s);
}

// Checks that the feed's copy of a moment, not the one handed to the page, is the source of the
// counts, both for reading and for changes made on the page.
void TestMomentDetailPage::countsFollowTheFeedCopy()
{
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    MomentNotifier &feed = m_env.account().container().read(momentProvider);
    // The copy given to the page is stale: the feed's counts win.
    Moment stale = *moment;
    stale.likeCount = 99;
    stale.commentCount = 50;
    MomentDetailPage *page = open(stale, Presentation::Standalone);
    // The counts are compared after loading has ended, so the check also shows that the loaded
    // comment list does not replace the feed's comment count.
    QVERIFY(commentsLoaded());
    QCOMPARE(page->shownCounts().likes, moment->likeCount);
    QCOMPARE(page->shownCounts().comments, moment->commentCount);

    page->commentInput()->setText(u"Nice bike"_s);
    QCoro::waitFor(page->sendComment());
    // One sent comment has to show in the page's counts, the feed's copy and the button's text.
    // With 4 comments in the feed all of them read 5, whereas counting on from the stale copy
    // would give 51.
    QCOMPARE(page->shownCounts().comments, moment->commentCount + 1);
    QCOMPARE(feed.momentById(moment->id)->commentCount, moment->commentCount + 1);
    QCOMPARE(page->findChild<QAbstractButton *>(u"momentDetailCommentCount"_s)->text(),
             QString::number(moment->commentCount + 1));

    // The like from the page goes through the feed, which moves at once.
    const bool liked = moment->isLiked;
    page->likeItem()->click();
    // Compared right after the click, without waiting for a reply, so the change must be applied
    // before the server answers. The direction depends on the starting state: a liked moment loses
    // one like and uses the unlike route, any other gains one and uses the like route.
    QCOMPARE(page->shownCounts().liked, !liked);
    QCOMPARE(page->shownCounts().likes, moment->likeCount + (liked ? -1 : 1));
    QVERIFY(m_env.account().server().waitForRequests(
        "POST", u"/moment/%1/%2"_s.arg(moment->id, liked ? u"unlike"_s : u"like"_s)));
    // Waits for the like to finish, so that the case does not end with the request still in
    // flight.
    QVERIFY(m_env.waitUntil([page] { return !page->isLiking(); }));
}

void TestMomentDetailPage::likeOutsideTheFeed_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("refused: nothing moves") << false;
    QTest::newRow("accepted: one more") << true;
}

// With no feed copy to follow, the page has to keep the like state itself. The coroutine is
// awaited here, so the counts are read after the reply rather than while it is pending.
void TestMomentDetailPage::likeOutsideTheFeed()
{
    QFETCH(bool, accepted);
    const std::optional<Moment> moment = m_env.momentOutsideFeed(kRelease);
    QVERIFY(moment);
    // The checks below use the accepted flag as the expected liked state, which only works if the
    // moment starts out not liked.
    QVERIFY(!moment->isLiked);
    // Only the refused row replaces the reply; the accepted row relies on the server's normal
    // handling of a like.
    if (!accepted) {
        m_env.account().server()->override("POST", u"/moment/:id/like"_s,
                                           ServerReply::envelope(500, u"no"_s));
    }
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    const MomentDetailPage::Counts before = page->shownCounts();
    QCoro::waitFor(page->toggleLike());
    QVERIFY(!page->isLiking());
    const MomentDetailPage::Counts after = page->shownCounts();
    QCOMPARE(after.liked, accepted);
    // Starting from 3 likes, an accepted like gives 4 and a refused one leaves 3.
    QCOMPARE(after.likes, before.likes + (accepted ? 1 : 0));
    // The text is expected to be the number itself. Since a count of zero shows a word instead,
    // the refused row needs a demo moment that already has likes.
    QCOMPARE(page->likeItem()->text(), QString::number(after.likes));
}

// Covers the two conditions under which sending does nothing: an empty input, and a comment that
// is still on its way.
void TestMomentDetailPage::sendIgnoredWhenEmptyOrBusy()
{
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    TestServer &server = m_env.account().server();

    QCoro::waitFor(page->sendComment());
    QCOMPARE(server->requestsTo("POST", commentPath(*moment)).size(), 0);

    // The limit of 1 makes only the first comment hang. The send is started by a click and not
    // awaited, because awaiting it here would wait for a reply that this case has yet to release.
    server->override("POST", u"/moment/:id/comment"_s, ServerReply::hang(), 1);
    page->commentInput()->setText(u"first"_s);
    page->sendButton()->click();
    QVERIFY(server.waitForHanging());
    QVERIFY(page->isSending());
    // The input is emptied as soon as sending starts, not when the reply arrives, which leaves
    // room for typing the next comment.
    QVERIFY(page->commentInput()->text().isEmpty());
    page->commentInput()->setText(u"second"_s);
    page->sendButton()->click();
    // Gives a second request the chance to reach the server if the click had started one; without
    // this step the count below could be read too early to notice it.
    m_env.account().settle();
    QCOMPARE(server->requestsTo("POST", commentPath(*moment)).size(), 1);
    // A click that is ignored must leave the text alone, or the second comment would be lost.
    QCOMPARE(page->commentInput()->text(), u"second"_s);

    server->releaseHanging();
    QVERIFY(m_env.waitUntil([page] { return !page->isSending(); }));
    // New comments go to the front of the page's list, so the first entry is the one just
    // accepted.
    QCOMPARE(page->comments().first().content, u"first"_s);
}

// Only a truly empty input blocks sending. Three spaces count as content and must reach the server
// unchanged, so trimming the text before the check or before the request would break this case.
void TestMomentDetailPage::blanksAreSent()
{
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    page->commentInput()->setText(u"   "_s);
    QCoro::waitFor(page->sendComment());
    const auto sent = m_env.account().server()->requestsTo("POST", commentPath(*moment));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(QString::fromStdString(sent.first().json->at("content").get<std::string>()), u"   "_s);
}

// When a comment is refused, its text goes back in front of whatever was typed in the meantime, so
// neither part is lost. The list must keep its length and the failure is announced in a snack bar.
void TestMomentDetailPage::failedCommentComesBackBeforeNewerText()
{
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    QVERIFY(commentsLoaded());
    const qsizetype shown = page->comments().size();
    TestServer &server = m_env.account().server();
    server->override("POST", u"/moment/:id/comment"_s, ServerReply::hang(), 1);
    // The trailing space matters: the two texts are joined with nothing added between them, so
    // "Great " and "and more" become "Great and more".
    page->commentInput()->setText(u"Great "_s);
    page->sendButton()->click();
    QVERIFY(server.waitForHanging());
    page->commentInput()->setText(u"and more"_s);
    // Releases the held request with a refusal, which makes the failure arrive only after the
    // newer text is in the input.
    server->releaseHanging(ServerReply::envelope(500, u"refused"_s));
    QVERIFY(m_env.waitUntil([page] { return !page->isSending(); }));
    QCOMPARE(page->commentInput()->text(), u"Great and more"_s);
    QCOMPARE(page->comments().size(), shown);
    QCOMPARE(snackText(page), nimbrel::tr(u"mo_comment_failed"_s));
}

void TestMomentDetailPage::commentHeaderCountsThePageList()
{
    const std::optional<Moment> moment = m_env.feedMoment(kRelease);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    QVERIFY(commentsLoaded());
    // The pill is tied to the length of the page's own comment list, unlike the comment button,
    // which follows the count of the moment. Twelve loaded comments plus the one sent here make
    // 13.
    auto *pill = page->findChild<QLabel *>(u"momentDetailCommentPill"_s);
    QCOMPARE(pill->text(), QString::number(page->comments().size()));
    QCOMPARE(page->comments().size(), 12);
    page->commentInput()->setText(u"Thirteen"_s);
    QCoro::waitFor(page->sendComment());
    QCOMPARE(pill->text(), u"13"_s);
    QCOMPARE(page->comments().first().content, u"Thirteen"_s);
    // Tiles are named after the comment's id, so this finds the widget of the new comment and not
    // just its entry in the list.
    QVERIFY(page->findChild<QWidget *>(u"momentCommentTile_%1"_s.arg(page->comments().first().id)));
}

void TestMomentDetailPage::emojiGoesIntoTheInput()
{
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    page->emojiToggle()->click();
    QVERIFY(page->isEmojiShown());
    // The panel opens over time on the test clock; after 300 ms its container must have reached
    // the full height.
    m_env.account().clock().advance(300ms);
    QCOMPARE(page->emojiPicker()->parentWidget()->maximumHeight(), MomentDetailPage::kEmojiPanelHeight);

    QLineEdit *input = page->commentInput();
    input->setText(u"hello world"_s);
    // Selects the five characters from position 6, "world". The emoji replaces them and takes two
    // UTF-16 units, so the cursor ends at 6 + 2 = 8.
    input->setSelection(6, 5);
    page->insertEmoji(u"😀"_s);
    QCOMPARE(input->text(), u"hello 😀"_s);
    QCOMPARE(input->cursorPosition(), 8);
    // A pick in the picker has to take the same path as insertEmoji(). With nothing selected it
    // inserts at the cursor, moving it from 8 to 10.
    page->emojiPicker()->pick(u"👍"_s);
    QCOMPARE(input->text(), u"hello 😀👍"_s);
    QCOMPARE(input->cursorPosition(), 10);

    // A press in the field hides the panel.
    QTest::mouseClick(input, Qt::LeftButton);
    QVERIFY(!page->isEmojiShown());
}

// Runs each action in both presentations. The private rows use alice's own moment and the hide and
// block rows use one of bob's.
void TestMomentDetailPage::menuActions_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Presentation>("presentation");
    QTest::addColumn<QString>("snackKey");

    for (const Presentation p : {Presentation::Embedded, Presentation::Standalone}) {
        const char *where = p == Presentation::Embedded ? "embedded" : "pushed";
        QTest::addRow("private, %s", where)
            << kSunrise << moment_action::kPrivate.toString() << p << u"mo_set_private_done"_s;
        QTest::addRow("hide, %s", where)
            << kCoffee << moment_action::kHide.toString() << p << u"mo_moment_hidden"_s;
        QTest::addRow("block, %s", where)
            << kCoffee << moment_action::kBlock.toString() << p << u"mo_user_blocked"_s;
    }
}

void TestMomentDetailPage::menuActions()
{
    QFETCH(QString, prefix);
    QFETCH(QString, action);
    QFETCH(Presentation, presentation);
    QFETCH(QString, snackKey);
    const std::optional<Moment> moment = m_env.feedMoment(prefix);
    QVERIFY(moment);
    ProviderContainer &c = m_env.account().container();
    // Points the desktop panel state at this moment before the action, since otherwise it could
    // not be seen whether the action closes the panel or leaves it open.
    c.read(desktopProfileProvider)
        .set({.type = DesktopPanelType::momentDetail, .id = moment->id, .moment = *moment});
    // Taken before the page is pushed, so that a later pop can be checked against the page that
    // was on top until then.
    QWidget *below = m_env.navigator().topPage();
    MomentDetailPage *page = open(*moment, presentation);
    QCoro::waitFor(page->handleMenuAction(action));
    m_env.navigator().finishTransition();
    // An embedded page stays in place and shows the message itself. A pushed page has been popped
    // by now, so the message is looked up in the window.
    QCOMPARE(
        snackText(presentation == Presentation::Embedded ? static_cast<QWidget *>(page) : &m_env.window()),
        nimbrel::tr(snackKey, {{u"name", moment->userName}}));
    // The presentation decides how the page goes away: embedded, it closes the desktop panel;
    // pushed, it pops itself and must leave the panel state untouched.
    if (presentation == Presentation::Embedded) {
        QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    } else {
        QCOMPARE(m_env.navigator().topPage(), below);
        QVERIFY(!c.read(desktopProfileProvider).state().isClosed());
    }
    MomentNotifier &feed = c.read(momentProvider);
    // Making a moment private keeps it in the feed with a new visibility, while hiding it or
    // blocking its author removes it.
    if (action == moment_action::kPrivate) {
        QCOMPARE(feed.momentById(moment->id)->visibility, MomentVisibility::Private);
    } else {
        QVERIFY(!feed.momentById(moment->id));
    }
}

void TestMomentDetailPage::refusedActionKeepsThePage_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("route");
    QTest::newRow("private") << moment_action::kPrivate.toString() << u"PUT /moment/:id"_s;
    QTest::newRow("hide") << moment_action::kHide.toString() << u"POST /moment/:id/block"_s;
    QTest::newRow("block") << moment_action::kBlock.toString() << u"POST /moment/block-user/:uid"_s;
}

// A refusal must change nothing the user sees apart from the message: the panel state stays open
// and the page stays alive.
void TestMomentDetailPage::refusedActionKeepsThePage()
{
    QFETCH(QString, action);
    QFETCH(QString, route);
    const std::optional<Moment> moment = m_env.feedMoment(kSunrise);
    QVERIFY(moment);
    // Splits a row such as "PUT /moment/:id" at its space into the method and the route pattern
    // that the override takes.
    const QStringList parts = route.split(u' ');
    m_env.account().server()->override(parts[0].toLatin1(), parts[1], ServerReply::envelope(403, u"no"_s));
    ProviderContainer &c = m_env.account().container();
    c.read(desktopProfileProvider)
        .set({.type = DesktopPanelType::momentDetail, .id = moment->id, .moment = *moment});
    MomentDetailPage *page = open(*moment, Presentation::Embedded);
    QCoro::waitFor(page->handleMenuAction(action));
    QCOMPARE(snackText(page), nimbrel::tr(u"operation_failed"_s));
    QVERIFY(!c.read(desktopProfileProvider).state().isClosed());
    QVERIFY(m_page);
}

// Goes through three deletions of the same moment on one page: cancelled, refused and accepted.
// The order matters, because only the last one removes the page and the moment.
void TestMomentDetailPage::deleteAsksFirst()
{
    const std::optional<Moment> moment = m_env.feedMoment(kSunrise);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    TestServer &server = m_env.account().server();
    // Takes the last match because the dialog is opened more than once and an earlier one's
    // buttons could still be in the window. It returns null when there are none.
    const auto lastOf = [this](const QString &name) {
        const auto buttons = m_env.window().findChildren<QAbstractButton *>(name);
        return buttons.isEmpty() ? nullptr : buttons.last();
    };

    // Cancel: nothing is sent.
    auto first = page->handleMenuAction(moment_action::kDelete.toString());
    // The task runs up to the open dialog before handleMenuAction() returns, so the button can be
    // looked up at once. Awaiting the task first would hang, as it cannot finish until the dialog
    // is answered.
    QAbstractButton *cancel = lastOf(u"momentDeleteCancel"_s);
    QVERIFY(cancel);
    cancel->click();
    m_env.account().clock().advance(400ms);
    QCoro::waitFor(std::move(first));
    QCOMPARE(server->requestsTo("DELETE", u"/moment/%1"_s.arg(moment->id)).size(), 0);
    QVERIFY(m_page);

    // Refused: the page stays with "delete failed".
    server->override("DELETE", u"/moment/:id"_s, ServerReply::envelope(500, u"no"_s), 1);
    auto second = page->handleMenuAction(moment_action::kDelete.toString());
    QAbstractButton *confirm = lastOf(u"momentDeleteConfirm"_s);
    QVERIFY(confirm);
    confirm->click();
    m_env.account().clock().advance(400ms);
    QCoro::waitFor(std::move(second));
    QCOMPARE(snackText(page), nimbrel::tr(u"mo_delete_failed"_s));
    QVERIFY(m_page);
    m_env.account().clock().advance(5s); // the snack bar goes

    // Accepted: "deleted" and the page pops.
    auto third = page->handleMenuAction(moment_action::kDelete.toString());
    lastOf(u"momentDeleteConfirm"_s)->click();
    m_env.account().clock().advance(400ms);
    QCoro::waitFor(std::move(third));
    // Completes the pop before the top page is read. The page may be deleted by then, so it is
    // only compared by address below.
    m_env.navigator().finishTransition();
    QCOMPARE(snackText(&m_env.window()), nimbrel::tr(u"mo_moment_deleted"_s));
    QVERIFY(m_env.navigator().topPage() != page);
    QVERIFY(!m_env.account().container().read(momentProvider).momentById(moment->id));
}

void TestMomentDetailPage::reportIsAcknowledgedOnlyWhenHidden_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("reason");
    QTest::newRow("hidden, first reason") << true << 0;
    QTest::newRow("hidden, last reason") << true << 4;
    QTest::newRow("hide refused") << false << 2;
}

// A report is carried out by hiding the moment, so its confirmation depends on the hide request.
// If that is refused, the user gets the general failure message and the panel stays open.
void TestMomentDetailPage::reportIsAcknowledgedOnlyWhenHidden()
{
    QFETCH(bool, hidden);
    QFETCH(int, reason);
    const std::optional<Moment> moment = m_env.feedMoment(kCoffee);
    QVERIFY(moment);
    TestServer &server = m_env.account().server();
    if (!hidden) {
        server->override("POST", u"/moment/:id/block"_s, ServerReply::envelope(500, u"no"_s));
    }
    ProviderContainer &c = m_env.account().container();
    c.read(desktopProfileProvider)
        .set({.type = DesktopPanelType::momentDetail, .id = moment->id, .moment = *moment});
    MomentDetailPage *page = open(*moment, Presentation::Embedded);
    auto reporting = page->handleMenuAction(moment_action::kReport.toString());
    QWidget *window = page->window();
    // Reasons are named by their index, and the rows use 0, 2 and 4. The dialog belongs to the
    // window rather than the page, so the search starts there.
    auto *option = window->findChild<QAbstractButton *>(u"momentReportReason_%1"_s.arg(reason));
    QVERIFY(option);
    option->click();
    m_env.account().clock().advance(400ms);
    QCoro::waitFor(std::move(reporting));
    const auto sent = server->requestsTo("POST", u"/moment/%1/block"_s.arg(moment->id));
    QCOMPARE(sent.size(), 1);
    // The chosen reason must not be sent. An empty body, one that is not JSON and JSON without a
    // "reason" key are all accepted as proof.
    QVERIFY(sent.first().body.isEmpty() || !sent.first().json || !sent.first().json->contains("reason"));
    QCOMPARE(snackText(window), nimbrel::tr(hidden ? u"mo_report_submitted"_s : u"operation_failed"_s));
    QCOMPARE(c.read(desktopProfileProvider).state().isClosed(), hidden);
}

// The panel has to create its page as embedded, and an embedded page has no bar of its own; a
// second title would appear under the panel's otherwise.
void TestMomentDetailPage::panelShowsThePageUnderItsTitle()
{
    const std::optional<Moment> moment = m_env.feedMoment(kRelease);
    QVERIFY(moment);
    auto *panel = m_env.showAlone(new DesktopMomentDetailPanel(*moment));
    auto *page = panel->findChild<MomentDetailPage *>();
    QVERIFY(page);
    QCOMPARE(page->presentation(), Presentation::Embedded);
    QVERIFY(!page->findChild<QWidget *>(u"momentDetailBar"_s));
}

void TestMomentDetailPage::picturesOpenThePreview()
{
    const std::optional<Moment> moment = m_env.feedMoment(kMomentDetailPagePalette);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    auto *grid = qobject_cast<MomentPictureGrid *>(page->mediaView());
    QVERIFY(grid);
    // The cell at index 2 is the third of four, and the viewer counts from one, hence "3 / 4".
    // This shows that the preview opens at the clicked picture and holds the whole set.
    QTest::mouseClick(grid->cells()[2], Qt::LeftButton);
    auto *preview = m_env.window().findChild<QWidget *>(u"momentImagePreview"_s);
    QVERIFY(preview);
    QCOMPARE(preview->property("objectName").toString(), u"momentImagePreview"_s);
    auto *position = preview->findChild<QLabel *>(u"momentViewerPosition"_s);
    QCOMPARE(position->text(), u"3 / 4"_s);
}

void TestMomentDetailPage::videoPlaysInPlace()
{
    auto players = std::make_unique<FakeVideoPlayer>();
    // Ownership moves to the registry on registration, so a plain pointer is kept to steer the
    // fake. It must be registered before the page opens, because the video is opened while the
    // page is being built.
    FakeVideoPlayer *fake = players.get();
    QVERIFY(platform().registerService(std::move(players)));
    const std::optional<Moment> moment = m_env.feedMoment(kMomentDetailPageTrail);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    auto *player = qobject_cast<MomentVideoPlayer *>(page->mediaView());
    QVERIFY(player);
    // Exactly one video is opened, at the full address made from the moment's media path.
    QCOMPARE(fake->opened, QList<QUrl>{QUrl(ApiConfig::getMediaUrl(moment->mediaUrls.first()))});

    // Loading: the thumbnail in a 200 px box.
    QCOMPARE(player->state(), MomentVideoPlayer::State::Loading);
    QCOMPARE(player->height(), MomentVideoPlayer::kLoadingHeight);
    QVERIFY(player->thumbnail() && player->thumbnail()->isVisible());
    QVERIFY(!player->playButton()->isVisible());

    // Ready: its own shape, nothing plays until asked.
    fake->last()->finishLoading(6000, 2.0);
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Ready; }));
    // Lets pending layout events run, since the new height is not in place the moment the state
    // changes.
    drainEvents();
    QCOMPARE(player->height(), player->width() / 2);
    QVERIFY(!player->thumbnail()->isVisible());
    QCOMPARE(fake->last()->plays, 0);
    QVERIFY(player->playButton()->isVisible());

    player->playButton()->click();
    QCOMPARE(fake->last()->plays, 1);
    QVERIFY(player->isPlaying());
    // A click on the picture hides the controls while it plays...
    QTest::mouseClick(player, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!player->controlsShown());
    QVERIFY(!player->playButton()->isVisible());
    // ...and a paused video keeps its button.
    player->togglePlay();
    QCOMPARE(fake->last()->pauses, 1);
    QVERIFY(player->playButton()->isVisible());
}

void TestMomentDetailPage::videoThatCannotPlay_data()
{
    QTest::addColumn<bool>("withPlayer");
    QTest::newRow("refused by the player") << true;
    QTest::newRow("no video component") << false;
}

// Both rows must end in the same failed state with the same message, whether the component reports
// an error or none is registered.
void TestMomentDetailPage::videoThatCannotPlay()
{
    QFETCH(bool, withPlayer);
    FakeVideoPlayer *fake = nullptr;
    if (withPlayer) {
        auto players = std::make_unique<FakeVideoPlayer>();
        fake = players.get();
        QVERIFY(platform().registerService(std::move(players)));
    }
    const std::optional<Moment> moment = m_env.feedMoment(kMomentDetailPageTrail);
    QVERIFY(moment);
    MomentDetailPage *page = open(*moment, Presentation::Standalone);
    auto *player = qobject_cast<MomentVideoPlayer *>(page->mediaView());
    // The pointer is only set in the row that registers a component; without one the player has to
    // fail by itself.
    if (fake) {
        fake->last()->failLoading(u"no codec"_s);
    }
    QVERIFY(m_env.waitUntil([player] { return player->state() == MomentVideoPlayer::State::Failed; }));
    QCOMPARE(player->findChild<QLabel *>(u"momentVideoFailure"_s)->text(),
             nimbrel::tr(u"mo_video_load_failed"_s));
    QVERIFY(!player->playButton()->isVisible());
}

// Saves one image for each of the four moments in each of the two themes, eight in all, named like
// moment_detail_grid_dark.
void TestMomentDetailPage::screenshots()
{
    auto players = std::make_unique<FakeVideoPlayer>();
    // This case never finishes the loading of the fake video, so the video shot shows the
    // thumbnail of the loading state.
    QVERIFY(platform().registerService(std::move(players)));
    struct Shot {
        QString prefix;
        QString name;
        bool scrollToComments;
    };
    const QList<Shot> shots = {{kSunrise, u"one_picture"_s, false},
                               {kMomentDetailPagePalette, u"grid"_s, false},
                               {kMomentDetailPageTrail, u"video"_s, false},
                               {kRelease, u"comments"_s, true}};
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        for (const Shot &shot : shots) {
            const std::optional<Moment> moment = m_env.feedMoment(shot.prefix);
            QVERIFY(moment);
            MomentDetailPage *page = open(*moment, Presentation::Standalone);
            QVERIFY(commentsLoaded());
            // Waits until the pictures are drawn from loaded data. all_of is true for an empty
            // list, so pages without picture widgets pass straight through.
            m_env.waitUntil([page] {
                const auto pictures = page->findChildren<MomentPicture *>();
                return std::all_of(pictures.begin(), pictures.end(), [](MomentPicture *p) {
                    return p->picture()->state() == ChatPicture::State::Ready;
                });
            });
            // Moves the test clock on so that running animations are past before the image is
            // taken.
            m_env.account().clock().advance(500ms);
            if (shot.scrollToComments) {
                auto *scroll = page->findChild<QScrollArea *>();
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
            const QString name =
                u"moment_detail_%1_%2"_s.arg(shot.name, mode == ThemeMode::Dark ? u"dark"_s : u"light"_s);
            QVERIFY(saveScreenshot(m_env.window(), name));
            // Pops the page and completes the transition, so the next shot starts from the same
            // navigator state instead of stacking pages.
            m_env.navigator().maybePop();
            m_env.navigator().finishTransition();
        }
    }
}

// The test class has Q_OBJECT inside a .cpp file, so the moc output has to be included after the
// class, as the next line does.
NIMBREL_TEST_MAIN(TestMomentDetailPage)
#include "tst_moment_detail_page.moc"
