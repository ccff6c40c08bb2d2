/*
 * Puts a MomentCard on a page of a signed-in test environment and checks its picture layout, its
 * counts and what a click on each part leads to. A test builds a moment with momentWith and shows
 * it through show. It then reads the card itself, or looks at the navigator, the router or the
 * window to see what the click opened. Real picture addresses come from a demo moment found by
 * pool, which needs the environment that init has started.
 */
#include "support/moment_screen_env.h"
#include "support/recording_alert_feedback.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/router/navigator.h>
#include <core/router/router.h>
#include <core/theme/theme_service.h>
#include <core/utils/clock.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/moments/pages/moment_detail_page.h>
#include <features/moments/widgets/moment_card.h>
#include <features/moments/widgets/moment_picture_viewer.h>
#include <features/moments/widgets/moment_pictures.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// A moment of bob's with `pictures` of the demo's pictures (repeated as needed).
Moment momentWith(const QStringList &pool, int pictures)
{
    // The other values follow from the picture count, so cards differ visibly: 3 pictures give 9
    // likes, 3 comments and a liked heart, while 10 give 30 likes, 10 comments and no like, since
    // only odd counts are liked.
    Moment m;
    m.id = u"card%1"_s.arg(pictures);
    m.userId = u"42"_s;
    m.userName = u"Bob Lee"_s;
    m.content = pictures == 0 ? u"Only words today."_s : u"%1 pictures from the trip 🏔️"_s.arg(pictures);
    for (int i = 0; i < pictures; ++i) {
        // The addresses repeat once the pool runs out. The pool may be empty only when `pictures`
        // is 0, because then the loop never takes a remainder by its size.
        m.mediaUrls.append(pool[i % pool.size()]);
    }
    m.topics = {u"travel"_s, u"hiking"_s};
    // Counted back from the app's clock and not from system time, so the moment is three hours old
    // whatever that clock is set to.
    m.createdAt = nimbrel::clock().now().addSecs(-3 * 3600);
    m.likeCount = pictures * 3;
    m.commentCount = pictures;
    m.isLiked = pictures % 2 == 1;
    return m;
}

} // namespace

// The list card of a moment: its picture layouts, the counts, and what its parts open.
class TestMomentCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pictureLayouts_data();
    void pictureLayouts();
    void counts_data();
    void counts();
    void opening_data();
    void opening();
    void likeAndMoreGoToTheCaller();
    void profileLocation_data();
    void profileLocation();
    void pictureOpensTheViewer();
    void screenshots();

private:
    QStringList pool();
    MomentCard *show(const Moment &moment);

    MomentScreenEnv m_env;
};

void TestMomentCard::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestMomentCard::cleanup()
{
    m_env.reset();
}

QStringList TestMomentCard::pool()
{
    // Finds the demo moment by its text. If there is none the list is empty, which callers asking
    // for pictures have to rule out.
    const std::optional<Moment> many = m_env.momentOutsideFeed(u"周末去爬山"_s);
    return many ? many->mediaUrls : QStringList();
}

MomentCard *TestMomentCard::show(const Moment &moment)
{
    auto *host = new QWidget;
    auto *layout = new QVBoxLayout(host);
    // Without margins the card gets the full width of the page; the stretch added below it takes
    // up the spare height, so the card isn't pulled taller than it needs.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new MomentCard(moment);
    layout->addWidget(card);
    layout->addStretch();
    m_env.push(host);
    return card;
}

void TestMomentCard::pictureLayouts_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QString>("overflow");

    // Columns is 0 where no grid is expected, and those rows return before it is used as a
    // divisor. Above nine pictures the grid stops at nine cells and the last one carries the rest:
    // 15 - 9 gives "+6".
    QTest::newRow("none") << 0 << 0 << 0 << QString();
    QTest::newRow("one across the card") << 1 << 0 << 1 << QString();
    QTest::newRow("two side by side") << 2 << 2 << 2 << QString();
    QTest::newRow("three in one row") << 3 << 3 << 3 << QString();
    QTest::newRow("four: three and one") << 4 << 3 << 4 << QString();
    QTest::newRow("nine") << 9 << 3 << 9 << QString();
    QTest::newRow("ten: +1 on the ninth") << 10 << 3 << 9 << u"+1"_s;
    QTest::newRow("fifteen: +6") << 15 << 3 << 9 << u"+6"_s;
}

void TestMomentCard::pictureLayouts()
{
    QFETCH(int, pictures);
    QFETCH(int, columns);
    QFETCH(int, cells);
    QFETCH(QString, overflow);
    MomentCard *card = show(momentWith(pool(), pictures));
    if (pictures == 0) {
        QVERIFY(!card->singlePicture() && !card->pictureGrid());
        return;
    }
    if (pictures == 1) {
        QVERIFY(card->singlePicture());
        QVERIFY(!card->pictureGrid());
        QCOMPARE(card->singlePicture()->height(), MomentCard::kSingleHeight);
        QCOMPARE(card->singlePicture()->width(), card->width() - 24);
        return;
    }
    MomentPictureGrid *grid = card->pictureGrid();
    QVERIFY(grid);
    QCOMPARE(grid->columns(), columns);
    QCOMPARE(grid->cells().size(), cells);
    QCOMPARE(grid->cells().last()->overflowText(), overflow);
    // Division rounded up: 4 cells in 3 columns give (4 + 2) / 3 = 2 rows, 9 cells give 11 / 3 =
    // 3, and 2 cells in 2 columns give 3 / 2 = 1.
    const int rows = (cells + columns - 1) / columns;
    const QRect first = grid->cells().first()->geometry();
    QCOMPARE(first.width(), first.height());
    QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));
    // Each row above the last adds one cell side and a gap of 4, so nine cells put the last one at
    // twice that sum and a single row puts it at 0. The sum is rounded because widget positions
    // are whole pixels.
    QCOMPARE(grid->cells().last()->geometry().top(),
             qRound((rows - 1) * (grid->cellSideFor(grid->width()) + 4)));
}

void TestMomentCard::counts_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("likes");
    QTest::addColumn<QString>("label");

    // The values are converted explicitly because QTest checks that each value streamed into a row
    // has exactly the type of its column.
    QTest::newRow("0 shows the icon alone") << AppLanguage(AppLanguage::en) << qint64(0) << QString();
    QTest::newRow("1") << AppLanguage(AppLanguage::en) << qint64(1) << u"1"_s;
    QTest::newRow("en 10000") << AppLanguage(AppLanguage::en) << qint64(10000) << u"10.0k"_s;
    QTest::newRow("zh 10000") << AppLanguage(AppLanguage::zhCN) << qint64(10000) << u"1.0万"_s;
    // One below the Chinese unit's threshold the count still uses thousands, and 9.999 rounded to
    // one decimal reads 10.0k. From 10000 on, Chinese switches to 万 while English stays with k.
    QTest::newRow("zh 9999") << AppLanguage(AppLanguage::zhCN) << qint64(9999) << u"10.0k"_s;
}

void TestMomentCard::counts()
{
    QFETCH(AppLanguage, language);
    QFETCH(qint64, likes);
    QFETCH(QString, label);
    // Set before the card is built, so its labels are made in this language. The next test's init
    // puts English back.
    AppLocalizations::setCurrent(language);
    Moment m = momentWith({}, 0);
    m.likeCount = likes;
    m.commentCount = 0;
    MomentCard *card = show(m);
    QCOMPARE(card->likeButton()->text(), label);
    QVERIFY(card->commentButton()->text().isEmpty());
    QVERIFY(card->shareButton()->text().isEmpty());
}

void TestMomentCard::opening_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("focusComment");

    QTest::newRow("comment button: the input focused") << u"momentCardComment"_s << true << true;
    QTest::newRow("the text") << u"momentCardText"_s << true << false;
    // "card" is no object name but a marker for the card itself, which the test clicks near its
    // right edge at half height.
    QTest::newRow("the card's empty part") << u"card"_s << true << false;
    QTest::newRow("share opens nothing") << u"momentCardShare"_s << false << false;
}

void TestMomentCard::opening()
{
    QFETCH(QString, part);
    QFETCH(bool, opens);
    QFETCH(bool, focusComment);
    // Has to exist before the click to record the haptic that goes with it.
    RecordingAlertFeedback haptics;
    MomentCard *card = show(momentWith({}, 0));
    // The page holding the card, remembered to tell "nothing opened" from a new page on top.
    QWidget *below = m_env.navigator().topPage();
    QWidget *target = part == u"card"_s ? card : card->findChild<QWidget *>(part);
    QVERIFY(target);
    const QPoint at =
        part == u"card"_s ? QPoint(card->width() - 30, card->height() / 2) : target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    // Ends the page transition at once, so that the top page is read in its settled state.
    m_env.navigator().finishTransition();
    auto *detail = qobject_cast<MomentDetailPage *>(m_env.navigator().topPage());
    if (!opens) {
        QCOMPARE(m_env.navigator().topPage(), below);
        // Sharing opens no page but isn't silent: it gives exactly one medium haptic.
        QCOMPARE(haptics.haptics, QList<HapticKind>{HapticKind::Medium});
        return;
    }
    QVERIFY(detail);
    QCOMPARE(detail->moment(), card->moment());
    QCOMPARE(detail->focusComment(), focusComment);
    QCOMPARE(detail->presentation(), Presentation::Standalone);
}

void TestMomentCard::likeAndMoreGoToTheCaller()
{
    MomentCard *card = show(momentWith({}, 0));
    QWidget *below = m_env.navigator().topPage();
    QSignalSpy liked(card, &MomentCard::likeClicked);
    QSignalSpy more(card, &MomentCard::moreClicked);
    card->likeButton()->click();
    card->findChild<QAbstractButton *>(u"momentCardMore"_s)->click();
    QCOMPARE(liked.size(), 1);
    QCOMPARE(more.size(), 1);
    // The card only reports these two clicks through its signals; the navigator must still show
    // the same page.
    QCOMPARE(m_env.navigator().topPage(), below);
}

void TestMomentCard::profileLocation_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<QString>("location");

    // An absent avatar leaves the parameter out, while an empty one is written as `avatar=`, so
    // the two cases stay distinct in the location.
    QTest::newRow("absent avatar") << u"42"_s << u"Bob"_s << std::optional<QString>()
                                   << u"/user/42?name=Bob"_s;
    QTest::newRow("empty avatar") << u"42"_s << u"Bob"_s << std::optional<QString>(QString())
                                  << u"/user/42?name=Bob&avatar="_s;
    // Names are percent-encoded as UTF-8, with the space as %20 and not as a plus sign. In the row
    // below, the slash becomes %2F, since a bare one would split the id into two path segments.
    QTest::newRow("李 四") << u"42"_s << u"李 四"_s << std::optional<QString>()
                           << u"/user/42?name=%E6%9D%8E%20%E5%9B%9B"_s;
    QTest::newRow("an id with a slash")
        << u"a/b"_s << u"X"_s << std::optional<QString>() << u"/user/a%2Fb?name=X"_s;
}

void TestMomentCard::profileLocation()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, avatar);
    QFETCH(QString, location);
    Moment m = momentWith({}, 0);
    m.userId = id;
    m.userName = name;
    m.userAvatar = avatar;
    MomentCard *card = show(m);
    QCOMPARE(card->profileLocation(), location);
    QTest::mouseClick(card->findChild<QWidget *>(u"momentCardName"_s), Qt::LeftButton);
    // The profile route matched, its segment decoded back into the id.
    QCOMPARE(m_env.router().top().state.pathParameters.value(u"userId"_s), id);
    QCOMPARE(m_env.router().top().state.uri.queryValue(u"name"), std::optional<QString>(name));
    // Compared as optionals, so a missing parameter has to come back as missing and an empty one
    // as an empty string.
    QCOMPARE(m_env.router().top().state.uri.queryValue(u"avatar"), avatar);
}

void TestMomentCard::pictureOpensTheViewer()
{
    MomentCard *card = show(momentWith(pool(), 10));
    // The ninth cell shows "+1" over its picture but still opens that picture, at index 8. The
    // viewer counts all ten, including the one the grid has no cell for.
    QTest::mouseClick(card->pictureGrid()->cells()[8], Qt::LeftButton);
    auto *viewer = m_env.window().findChild<MomentPictureViewer *>(u"momentImageViewer"_s);
    QVERIFY(viewer);
    QCOMPARE(viewer->index(), 8);
    QCOMPARE(viewer->positionText(), u"9 / 10"_s);
    viewer->next();
    QCOMPARE(viewer->positionText(), u"10 / 10"_s);
    // Already at the last picture, so this step must change nothing: the index stays 9 and doesn't
    // wrap round to 0.
    viewer->next();
    QCOMPARE(viewer->index(), 9);
}

void TestMomentCard::screenshots()
{
    const QStringList pictures = pool();
    QVERIFY(!pictures.isEmpty());
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        for (const int count : {0, 1, 2, 3, 10}) {
            MomentCard *card = show(momentWith(pictures, count));
            // Waits until the pictures have loaded, so none is caught half drawn. A card without
            // any passes at once, because all_of is true for an empty list.
            m_env.waitUntil([card] {
                const auto cells = card->findChildren<MomentPicture *>();
                return std::all_of(cells.begin(), cells.end(), [](MomentPicture *p) {
                    return p->picture()->state() == ChatPicture::State::Ready;
                });
            });
            m_env.account().clock().advance(500ms);
            QVERIFY(saveScreenshot(m_env.window(), u"moment_card_%1_%2"_s.arg(count).arg(
                                                       mode == ThemeMode::Dark ? u"dark"_s : u"light"_s)));
            // Takes the card's page off again before the next one is pushed; otherwise the ten
            // combinations of theme and count would pile up on the navigator.
            m_env.navigator().maybePop();
            m_env.navigator().finishTransition();
        }
    }
}

NIMBREL_TEST_MAIN(TestMomentCard)
#include "tst_moment_card.moc"
