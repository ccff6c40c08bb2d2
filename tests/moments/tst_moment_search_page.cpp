/*
 * Drives the moment search page through its own widgets and checks which keywords reach the local
 * server and which view and results follow. A test puts the page on the screen with open(),
 * searches mostly with submit(), which presses Return and waits for searchFinished, and can read
 * the server's request log through sentKeywords(). Overrides on the server replace, delay or hang
 * an answer where a test needs a failure or a certain order. open() stores the page that submit()
 * works on, so it has to come first. The environment is started before and reset after every test,
 * which keeps one test's requests and overrides out of the next.
 */
#include "support/manual_clock.h"
#include "support/moment_screen_env.h"
#include "support/screenshots.h"
#include "support/server/server_reply.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/state/provider_container.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/lazy_list_view.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/moments/pages/moment_search_page.h>
#include <features/moments/panels/desktop_moment_search_panel.h>
#include <features/moments/providers/moment_provider.h>
#include <features/moments/widgets/moment_card.h>
#include <features/moments/widgets/moment_pictures.h>
#include <shared/navigation/desktop_state.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;
using server::ServerReply;

namespace {

// Serves both to pick searches out of the request log and to override their answers, so the two
// cannot drift apart.
const QString kSearchPath = u"/moment/search"_s;

} // namespace

// The moment search offscreen against the local server's demo moments: what is sent, which view
// shows for each answer, the newest search winning, and back in both presentations.
class TestMomentSearchPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensOnTheSuggestionsWithTheFieldFocused();
    void blankKeywordsSendNothing_data();
    void blankKeywordsSendNothing();
    void keywordIsSentUntrimmed();
    void findsDemoPostsAsCards();
    void unusableAnswerShowsTheEmptyView_data();
    void unusableAnswerShowsTheEmptyView();
    void chipSearchesInTheInterfaceLanguage_data();
    void chipSearchesInTheInterfaceLanguage();
    void lateOlderAnswerIsDropped();
    void clearingDropsTheRunningSearch();
    void likeGoesToTheFeed();
    void backEmbeddedClosesThePanel();
    void backStandalonePops();
    void screenshots();

private:
    MomentSearchPage *open(Presentation presentation = Presentation::Standalone);
    QStringList sentKeywords();
    // Submits the field as Enter does and waits for the answer.
    bool submit(const QString &text);

    MomentScreenEnv m_env;
    // The page open() made last, which submit() needs to be set. It is handed to m_env and not
    // deleted here.
    MomentSearchPage *m_page = nullptr;
};

void TestMomentSearchPage::init()
{
    AppLocalizations::setCurrent(AppLanguage::en);
    QVERIFY(m_env.start(u"alice"_s));
}

void TestMomentSearchPage::cleanup()
{
    // The pointer is dropped before the environment that was given the page is torn down.
    m_page = nullptr;
    m_env.reset();
    // The language is shared by the whole process and the chip test switches it. Qt Test runs
    // cleanup() after a failed check too, so the next test starts in English either way.
    AppLocalizations::setCurrent(AppLanguage::en);
}

// Standalone goes onto the navigator above the page already there, so back has something to return
// to. Embedded is shown alone, without a push.
MomentSearchPage *TestMomentSearchPage::open(Presentation presentation)
{
    m_page = presentation == Presentation::Standalone ? m_env.push(new MomentSearchPage(presentation))
                                                      : m_env.showAlone(new MomentSearchPage(presentation));
    return m_page;
}

// Matches method and path, so other traffic in the same log does not count. Keywords come back
// exactly as the query carried them, in log order.
QStringList TestMomentSearchPage::sentKeywords()
{
    QStringList keywords;
    for (const server::ServerRequest &request : m_env.account().server()->requests()) {
        if (request.method == "GET" && request.path == kSearchPath) {
            keywords.append(request.queryValue(u"keyword"_s));
        }
    }
    return keywords;
}

bool TestMomentSearchPage::submit(const QString &text)
{
    // Connected before the key press, so a search that finishes at once is still counted. The spy
    // sees a finish of any search, so an older one must be held back while this waits.
    QSignalSpy finished(m_page, &MomentSearchPage::searchFinished);
    m_page->field()->setText(text);
    QTest::keyClick(m_page->field(), Qt::Key_Return);
    return m_env.waitUntil([&finished] { return finished.count() > 0; });
}

void TestMomentSearchPage::opensOnTheSuggestionsWithTheFieldFocused()
{
    MomentSearchPage *page = open();
    QCOMPARE(page->view(), MomentSearchPage::View::Suggestions);
    QVERIFY(!page->clearButton()->isVisible());
    QCOMPARE(page->keywordChips().size(), 6);
    // The label carries a leading # that is only decoration: the search itself goes out without
    // it.
    QCOMPARE(page->keywordChips().first()->text(), u"#"_s + nimbrel::tr(u"mo_kw_tech"_s));
    // Focused after the first frame, not in the constructor.
    QVERIFY(m_env.waitUntil([page] { return page->field()->hasFocus(); }));
    page->field()->setText(u"x"_s);
    QVERIFY(page->clearButton()->isVisible());
}

void TestMomentSearchPage::blankKeywordsSendNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"   "_s;
    QTest::newRow("tab and newline") << u"\t \n"_s;
}

void TestMomentSearchPage::blankKeywordsSendNothing()
{
    QFETCH(QString, text);
    MomentSearchPage *page = open();
    page->field()->setText(text);
    QTest::keyClick(page->field(), Qt::Key_Return);
    // A real search sent afterwards is the first one the server sees.
    QVERIFY(submit(u"trail"_s));
    // A blank that was sent would show up as an extra entry ahead of trail.
    QCOMPARE(sentKeywords(), QStringList{u"trail"_s});
}

// Surrounding spaces may decide whether a search starts, as the blank rows show, but they are not
// cut from the keyword that is sent.
void TestMomentSearchPage::keywordIsSentUntrimmed()
{
    open();
    QVERIFY(submit(u" hiking "_s));
    QCOMPARE(sentKeywords(), QStringList{u" hiking "_s});
}

void TestMomentSearchPage::findsDemoPostsAsCards()
{
    MomentSearchPage *page = open();
    // Upper case on purpose: the demo posts are expected to match whatever the case.
    QVERIFY(submit(u"HIKING"_s));
    QCOMPARE(page->view(), MomentSearchPage::View::Results);
    QVERIFY(!page->results().isEmpty());
    for (const Moment &moment : page->results()) {
        const bool matches =
            moment.content.contains(u"hiking"_s, Qt::CaseInsensitive) || moment.topics.contains(u"hiking"_s);
        QVERIFY2(matches, qPrintable(moment.content));
    }
    // Having results says nothing about widgets yet, so pending events run before the list is
    // searched for cards.
    drainEvents();
    QVERIFY(!page->resultList()->findChildren<MomentCard *>().isEmpty());
}

void TestMomentSearchPage::unusableAnswerShowsTheEmptyView_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<int>("status");
    QTest::newRow("data is an object") << Json{{"code", 0}, {"data", {{"list", Json::array()}}}} << 200;
    QTest::newRow("no data") << Json{{"code", 0}, {"message", "ok"}} << 200;
    // The body's code and the HTTP status fail separately: this row is refused by code 500 under a
    // 200, the next one fails in both.
    QTest::newRow("refused") << Json{{"code", 500}, {"message", "boom"}} << 200;
    QTest::newRow("server error") << Json{{"code", 500}, {"message", "boom"}} << 500;
    // The array is well formed here and only its single element is unusable. It must not turn up
    // as a result.
    QTest::newRow("an element that is no moment")
        << Json{{"code", 0}, {"data", Json::array({{{"id", "x"}, {"created_at", "not a time"}}})}} << 200;
}

void TestMomentSearchPage::unusableAnswerShowsTheEmptyView()
{
    QFETCH(Json, answer);
    QFETCH(int, status);
    MomentSearchPage *page = open();
    // A first search with results, so that a failure has something to leave behind.
    QVERIFY(submit(u"hiking"_s));
    QVERIFY(!page->results().isEmpty());
    // Set only now, so that the first search still got the server's own answer.
    m_env.account().server()->override("GET", kSearchPath, ServerReply::json(answer, status));
    QVERIFY(submit(u"design"_s));
    QCOMPARE(page->view(), MomentSearchPage::View::Empty);
    QVERIFY(page->results().isEmpty());
}

void TestMomentSearchPage::chipSearchesInTheInterfaceLanguage_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::newRow("English") << AppLanguage(AppLanguage::en);
    QTest::newRow("Simplified Chinese") << AppLanguage(AppLanguage::zhCN);
}

void TestMomentSearchPage::chipSearchesInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    // Has to happen before open(), as the page takes its chip labels from the language current at
    // that time.
    AppLocalizations::setCurrent(language);
    MomentSearchPage *page = open();
    const QString life = nimbrel::tr(u"mo_kw_life"_s);
    QCOMPARE(page->keywordChips().at(1)->text(), u"#"_s + life);
    // submit() would type into the field, but this search starts from the chip, so the test waits
    // with its own spy.
    QSignalSpy finished(page, &MomentSearchPage::searchFinished);
    page->keywordChips().at(1)->click();
    QVERIFY(m_env.waitUntil([&finished] { return finished.count() > 0; }));
    QCOMPARE(sentKeywords(), QStringList{life});
    QCOMPARE(page->field()->text(), life);
    // Everything above compares against the same lookup and would also hold for a key without a
    // translation. The literal rules that out.
    if (language == AppLanguage::zhCN) {
        QCOMPARE(life, u"生活"_s);
    }
}

void TestMomentSearchPage::lateOlderAnswerIsDropped()
{
    MomentSearchPage *page = open();
    // The first search's answer (one post about the palette) is held back on the clock.
    const Json late = Json{
        {"code", 0}, {"data", Json::array({{{"id", "late"}, {"user_id", "u"}, {"content", "late one"}}})}};
    // The 1 limits the override to one request, leaving the second search to the server's own
    // answer.
    m_env.account().server()->override("GET", kSearchPath, ServerReply::json(late).after(2s), 1);
    QSignalSpy finished(page, &MomentSearchPage::searchFinished);
    page->field()->setText(u"first"_s);
    QTest::keyClick(page->field(), Qt::Key_Return);
    // The first request has to take the delayed answer before the second is sent, or the two could
    // swap.
    QVERIFY(m_env.account().server().waitForRequests("GET", kSearchPath));
    QVERIFY(submit(u"hiking"_s));
    const QList<Moment> newer = page->results();
    QVERIFY(!newer.isEmpty());
    m_env.account().clock().advance(2s);
    // The dropped search reports its end too, so two finishes mean the old answer has been dealt
    // with. Checking earlier would prove nothing. Had it won, the results would be the single post
    // with the id late.
    QVERIFY(m_env.waitUntil([&finished] { return finished.count() >= 2; }));
    QCOMPARE(page->results().size(), newer.size());
    QCOMPARE(page->results().first().id, newer.first().id);
    QCOMPARE(page->view(), MomentSearchPage::View::Results);
}

void TestMomentSearchPage::clearingDropsTheRunningSearch()
{
    MomentSearchPage *page = open();
    m_env.account().server()->override("GET", kSearchPath, ServerReply::hang(), 1);
    QSignalSpy finished(page, &MomentSearchPage::searchFinished);
    page->field()->setText(u"hiking"_s);
    QTest::keyClick(page->field(), Qt::Key_Return);
    // Checked without waiting: the key press itself switches the view.
    QCOMPARE(page->view(), MomentSearchPage::View::Searching);
    // The request must be hanging at the server before the clear, so that there is an answer to
    // release afterwards.
    QVERIFY(m_env.account().server().waitForHanging(1));
    page->clearButton()->click();
    QCOMPARE(page->view(), MomentSearchPage::View::Suggestions);
    QVERIFY(page->field()->text().isEmpty());
    m_env.account().server()->releaseHanging();
    // Waits for the dropped search to end, since only then could its answer have brought the
    // results view back.
    QVERIFY(m_env.waitUntil([&finished] { return finished.count() > 0; }));
    QCOMPARE(page->view(), MomentSearchPage::View::Suggestions);
    QVERIFY(page->results().isEmpty());
}

void TestMomentSearchPage::likeGoesToTheFeed()
{
    // A copy taken before the click, so it keeps the old like state to compare with. The same
    // words must find exactly one post in the search below.
    const std::optional<Moment> inFeed = m_env.feedMoment(u"Sunrise from"_s);
    QVERIFY(inFeed);
    MomentSearchPage *page = open();
    QVERIFY(submit(u"Sunrise from"_s));
    QCOMPARE(page->results().size(), 1);
    drainEvents();
    const QList<MomentCard *> cards = page->resultList()->findChildren<MomentCard *>();
    QCOMPARE(cards.size(), 1);
    const bool wasLiked = inFeed->isLiked;
    cards.first()->likeButton()->click();
    MomentNotifier &feed = m_env.account().container().read(momentProvider);
    // Compares with the old state instead of expecting true, so it works whether or not the post
    // was liked at the start.
    QVERIFY(m_env.waitUntil([&] { return feed.momentById(inFeed->id)->isLiked != wasLiked; }));
    // The result itself stays as the server gave it.
    QCOMPARE(page->results().first().isLiked, wasLiked);
}

void TestMomentSearchPage::backEmbeddedClosesThePanel()
{
    ProviderContainer &c = m_env.account().container();
    // The panel state is opened first, otherwise finding it closed at the end would mean nothing.
    c.read(desktopProfileProvider).set({.type = DesktopPanelType::momentSearch});
    auto *panel = m_env.showAlone(new DesktopMomentSearchPanel);
    auto *page = panel->findChild<MomentSearchPage *>();
    QVERIFY(page);
    QCOMPARE(page->presentation(), Presentation::Embedded);
    // Back in the embedded form may only close the panel, so the navigator's top page must be the
    // same afterwards.
    QWidget *top = m_env.navigator().topPage();
    page->backButton()->click();
    QVERIFY(c.read(desktopProfileProvider).state().isClosed());
    QCOMPARE(m_env.navigator().topPage(), top);
}

void TestMomentSearchPage::backStandalonePops()
{
    QWidget *below = m_env.navigator().topPage();
    MomentSearchPage *page = open();
    QCOMPARE(m_env.navigator().topPage(), page);
    page->backButton()->click();
    // The pop is run to its end before the top page is compared.
    m_env.navigator().finishTransition();
    QCOMPARE(m_env.navigator().topPage(), below);
}

void TestMomentSearchPage::screenshots()
{
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        ThemeService::instance().setThemeMode(mode);
        const QString suffix = mode == ThemeMode::Dark ? u"dark"_s : u"light"_s;
        MomentSearchPage *page = open();
        QVERIFY(saveScreenshot(m_env.window(), u"moment_search_suggestions_"_s + suffix));
        QVERIFY(submit(u"hiking"_s));
        // The check for an empty list matters because all_of is true for no elements, which would
        // end the wait before any picture exists. The outcome is not verified, so the shot is
        // taken even if a picture does not become ready.
        m_env.waitUntil([page] {
            const auto pictures = page->findChildren<MomentPicture *>();
            return !pictures.isEmpty() && std::all_of(pictures.begin(), pictures.end(), [](MomentPicture *p) {
                return p->picture()->state() == ChatPicture::State::Ready;
            });
        });
        m_env.account().clock().advance(500ms);
        QVERIFY(saveScreenshot(m_env.window(), u"moment_search_results_"_s + suffix));
        QVERIFY(submit(u"nothing like this"_s));
        drainEvents();
        QVERIFY(saveScreenshot(m_env.window(), u"moment_search_empty_"_s + suffix));
        // Leaves the navigator as it was, so the second theme opens its page from the same place.
        m_env.navigator().maybePop();
        m_env.navigator().finishTransition();
    }
    // The theme service is one instance for the process, so the light theme is put back for
    // whatever runs next.
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

NIMBREL_TEST_MAIN(TestMomentSearchPage)
#include "tst_moment_search_page.moc"
