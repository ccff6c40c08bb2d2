/*
 * Drives the in-app browser sheet over a test window, with fakes standing in for the web view, the
 * system launcher and the share sheet. A test opens the browser through the fixture, then either
 * plays the page's part on the fake view or acts as the user on the sheet, its drag and its
 * options. Animations run on a manual clock, so they move only when a test advances it. Closed
 * sheets are deleted through the event queue, so some checks need that drained too. The static
 * helpers for dimming, scale and domain are checked without a window.
 */
#include "support/fake_ui_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/platform/plugin_registry.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <core/widgets/snack_bar_host.h>
#include <shared/widgets/browser_options_sheet.h>
#include <shared/widgets/in_app_browser.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::FakeShareSheet;
using nimbrel::test::FakeUrlLauncher;
using nimbrel::test::FakeWebView;
using nimbrel::test::FakeWebViewService;
using nimbrel::test::ScopedManualClock;

namespace {

// A window with an overlay and the platform fakes the browser reaches.
struct InAppBrowserFixture : nimbrel::test::BrowserPlatform {
    InAppBrowserFixture()
        : BrowserPlatform(QSize(900, 700))
    {
    }

    // Pushes the browser and moves the clock 400 ms on, so tests start after the opening
    // transition. The result is null if no route was made or its content is not a browser, which
    // the first test checks.
    InAppBrowser *open(const QString &url, std::optional<QString> title = std::nullopt)
    {
        route = InAppBrowser::push(&window, url, std::move(title));
        clock.advance(400ms);
        return route ? qobject_cast<InAppBrowser *>(route->content()) : nullptr;
    }
    FakeWebView *view() const { return webViews->lastView(); }
    // The options sheet on screen (a closed one is deleted first).
    BrowserOptionsSheet *optionsSheet() const
    {
        // deleteLater() leaves a closed sheet among the window's children until its event is
        // delivered, so findChild() could otherwise return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<BrowserOptionsSheet *>();
    }

    // Turns null once the route is deleted, so a test can tell a gone route from one that is still
    // closing.
    QPointer<ModalRoute> route;
};

} // namespace

class TestInAppBrowser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsTheAddress_data();
    void loadsTheAddress();
    void followsThePage();
    void keepsTitleWhenPageHasNone();
    void decidesWherePagesLead_data();
    void decidesWherePagesLead();
    void dragRelease_data();
    void dragRelease();
    void dragOffsetStopsAt400();
    void dimmingAndScale_data();
    void dimmingAndScale();
    void domainInThePill_data();
    void domainInThePill();
    void moreOptionsRows_data();
    void moreOptionsRows();
    void optionsAct_data();
    void optionsAct();
    void copyLinkShowsSnackBar();
    void closeButtonEndsOpen();
};

// An address without a scheme gets https, while a given scheme is kept. Only https counts as
// secure.
void TestInAppBrowser::loadsTheAddress_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("secure");

    QTest::newRow("no scheme") << u"example.com/a?b=1"_s << u"https://example.com/a?b=1"_s << true;
    QTest::newRow("www") << u"www.example.com"_s << u"https://www.example.com"_s << true;
    QTest::newRow("http") << u"http://example.com"_s << u"http://example.com"_s << false;
    QTest::newRow("https") << u"https://example.com"_s << u"https://example.com"_s << true;
    // The scheme is recognised whatever its case: the text gets no second scheme in front and is
    // not rewritten in lower case.
    QTest::newRow("scheme in capitals") << u"HTTP://Example.com/x"_s << u"HTTP://Example.com/x"_s << false;
}

void TestInAppBrowser::loadsTheAddress()
{
    QFETCH(QString, given);
    QFETCH(QString, loaded);
    QFETCH(bool, secure);
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(given);
    QVERIFY(browser);
    // Comparing the whole list also checks that the address was loaded just once.
    QCOMPARE(f.view()->loaded, QList<QUrl>{QUrl(loaded)});
    // This compares text. QUrl lowers the case of scheme and host, so the line above would not
    // notice a change of case.
    QCOMPARE(browser->currentUrl(), loaded);
    QCOMPARE(browser->isSecure(), secure);
    // The fake page has not reported a finish, so loading is still on.
    QVERIFY(browser->isLoading());
}

void TestInAppBrowser::followsThePage()
{
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com"_s, u"Given title"_s);
    QCOMPARE(browser->pageTitle(), u"Given title"_s);

    // The page moves on by itself from https to http, so address and padlock state must follow the
    // page and not the address first opened.
    f.view()->startPage(QUrl(u"http://example.com/next"_s));
    QVERIFY(browser->isLoading());
    QCOMPARE(browser->currentUrl(), u"http://example.com/next"_s);
    QVERIFY(!browser->isSecure());
    // The view reports percent and the browser keeps a fraction: 40 becomes 0.4.
    f.view()->setProgress(40);
    QCOMPARE(browser->progress(), 0.4);
    QVERIFY(browser->isLoading());

    // Title and history are set before the finish is reported, because that is when the browser
    // reads them.
    f.view()->documentTitle = u"Next page"_s;
    f.view()->back = true;
    f.view()->finishPage(QUrl(u"https://example.com/final"_s));
    QVERIFY(!browser->isLoading());
    QCOMPARE(browser->currentUrl(), u"https://example.com/final"_s);
    QVERIFY(browser->isSecure());
    QCOMPARE(browser->pageTitle(), u"Next page"_s);
    QVERIFY(browser->canGoBack());
    QVERIFY(!browser->canGoForward());

    // A progress report that arrives after the finish must not bring the loading state back.
    f.view()->setProgress(100);
    QVERIFY(!browser->isLoading());
}

void TestInAppBrowser::keepsTitleWhenPageHasNone()
{
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com"_s, u"From the caller"_s);
    // An empty document title must not replace the one the caller gave.
    f.view()->documentTitle.clear();
    f.view()->finishPage(QUrl(u"https://example.com"_s));
    QCOMPARE(browser->pageTitle(), u"From the caller"_s);
}

// There are three outcomes: web addresses load in the view, phone, mail and sms links go to the
// system, and the rest are refused, with neither column true.
void TestInAppBrowser::decidesWherePagesLead_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("navigates");
    QTest::addColumn<bool>("toSystem");

    QTest::newRow("https") << u"https://example.com/b"_s << true << false;
    QTest::newRow("http") << u"http://example.com/b"_s << true << false;
    QTest::newRow("phone") << u"tel:+4912345"_s << false << true;
    QTest::newRow("mail") << u"mailto:a@example.com"_s << false << true;
    QTest::newRow("sms") << u"sms:12345"_s << false << true;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false << false;
    QTest::newRow("other app") << u"intent://x"_s << false << false;
}

void TestInAppBrowser::decidesWherePagesLead()
{
    QFETCH(QString, target);
    QFETCH(bool, navigates);
    QFETCH(bool, toSystem);
    InAppBrowserFixture f;
    f.open(u"https://example.com"_s);
    const NavigationDecision decision = f.view()->requestNavigation(QUrl(target));
    QCOMPARE(decision == NavigationDecision::Navigate, navigates);
    // For web and refused addresses the list must be empty, so a refused link is not quietly
    // passed to the system instead.
    QCOMPARE(f.launcher->launched, toSystem ? QList<QUrl>{QUrl(target)} : QList<QUrl>{});
}

// Releasing closes the sheet when it was dragged more than 150 px or is moving down faster than
// 500 px/s. Both limits are exclusive: 150 and 500 stay open, 151 and 600 close.
void TestInAppBrowser::dragRelease_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("velocity");
    QTest::addColumn<bool>("closes");

    QTest::newRow("149 px, slow") << 149.0 << 0.0 << false;
    QTest::newRow("150 px, slow") << 150.0 << 0.0 << false;
    QTest::newRow("151 px, slow") << 151.0 << 0.0 << true;
    QTest::newRow("20 px, 600 px/s down") << 20.0 << 600.0 << true;
    QTest::newRow("20 px, 500 px/s down") << 20.0 << 500.0 << false;
    // Distance alone is enough, even when the release velocity points back up.
    QTest::newRow("200 px, flung up") << 200.0 << -900.0 << true;
}

void TestInAppBrowser::dragRelease()
{
    QFETCH(double, distance);
    QFETCH(double, velocity);
    QFETCH(bool, closes);
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com"_s);

    browser->dragStart();
    browser->dragUpdate(distance);
    QCOMPARE(browser->sheet()->y(), qRound(distance)); // follows the finger at once
    browser->dragEnd(velocity);

    QCOMPARE(f.route->isClosing(), closes);
    if (!closes) {
        // The logical offset drops to 0 at once, while the sheet on screen takes 200 ms to get
        // there. That is why offset and dimming are checked before the clock moves and the
        // position after.
        QCOMPARE(browser->dragOffset(), 0.0);
        QVERIFY(!browser->isDragging());
        QCOMPARE(InAppBrowser::backgroundOpacity(browser->dragOffset()), 0.5); // the dimming is back at once
        f.clock.advance(100ms);
        QVERIFY(browser->sheet()->y() > 0); // the sheet slides back
        f.clock.advance(100ms);
        QCOMPARE(browser->sheet()->y(), 0);
    }
}

void TestInAppBrowser::dragOffsetStopsAt400()
{
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com"_s);
    browser->dragStart();
    browser->dragUpdate(350);
    browser->dragUpdate(300);
    // 350 + 300 = 650 is held at 400.
    QCOMPARE(browser->dragOffset(), 400.0);
    browser->dragUpdate(-500);
    // 400 - 500 = -100 is held at 0. Had the full 650 been remembered, 150 would be left here.
    QCOMPARE(browser->dragOffset(), 0.0);
}

// Opacity is 0.5 * (1 - offset / 300) but at least 0.15: 60 px gives 0.5 * 0.8 = 0.4, and 210 px
// gives 0.5 * 0.3 = 0.15, the floor. Scale is 1 - offset / 2000 but at least 0.95: 60 px gives
// 0.97, and 100 px reaches the floor.
void TestInAppBrowser::dimmingAndScale_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");

    QTest::newRow("at rest") << 0.0 << 0.5 << 1.0;
    QTest::newRow("60 px") << 60.0 << 0.4 << 0.97;
    QTest::newRow("100 px") << 100.0 << 0.5 * (1.0 - 100.0 / 300.0) << 0.95;
    QTest::newRow("210 px") << 210.0 << 0.15 << 0.95;
    QTest::newRow("400 px") << 400.0 << 0.15 << 0.95;
}

void TestInAppBrowser::dimmingAndScale()
{
    QFETCH(double, offset);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    // The comparison is relative, which works here because no expected value is 0.
    QVERIFY(qFuzzyCompare(InAppBrowser::backgroundOpacity(offset), opacity));
    QVERIFY(qFuzzyCompare(InAppBrowser::sheetScale(offset), scale));
}

void TestInAppBrowser::domainInThePill_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("domain");

    QTest::newRow("www") << u"https://www.example.com/page"_s << u"example.com"_s;
    QTest::newRow("no www") << u"https://news.example.com"_s << u"news.example.com"_s;
    QTest::newRow("www inside the name") << u"https://newwww.example.com"_s << u"newwww.example.com"_s;
    QTest::newRow("www. later in the host") << u"https://a.www.example.com"_s << u"a.www.example.com"_s;
    QTest::newRow("port and path") << u"http://www.example.com:8080/x"_s << u"example.com"_s;
    // Without a host the whole address is shown, so the pill is not empty.
    QTest::newRow("no host") << u"about:blank"_s << u"about:blank"_s;
}

void TestInAppBrowser::domainInThePill()
{
    QFETCH(QString, url);
    QFETCH(QString, domain);
    QCOMPARE(InAppBrowser::domainOf(url), domain);
}

void TestInAppBrowser::moreOptionsRows_data()
{
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");

    // These four rows appear in this order whatever the history. Back and forward, when possible,
    // come before them.
    const QStringList always{u"browserOptionRefresh"_s, u"browserOptionCopyLink"_s, u"browserOptionShare"_s,
                             u"browserOptionOpenInBrowser"_s};
    QTest::newRow("no history") << false << false << QString() << always;
    QTest::newRow("back") << true << false << u"Page"_s << QStringList{u"browserOptionBack"_s} + always;
    QTest::newRow("forward") << false << true << QString() << QStringList{u"browserOptionForward"_s} + always;
    QTest::newRow("both") << true << true << u"Page"_s
                          << QStringList{u"browserOptionBack"_s, u"browserOptionForward"_s} + always;
}

void TestInAppBrowser::moreOptionsRows()
{
    QFETCH(bool, back);
    QFETCH(bool, forward);
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    InAppBrowserFixture f;
    InAppBrowser *browser =
        f.open(u"https://example.com/a"_s, title.isEmpty() ? std::nullopt : std::optional(title));
    // The history is read when the sheet opens, not before.
    f.view()->back = back;
    f.view()->forward = forward;
    QVERIFY(!browser->canGoBack());

    auto task = browser->showMoreOptions();
    // Runs the sheet's opening animation. The task stays pending until the sheet is answered.
    f.clock.advance(300ms);
    BrowserOptionsSheet *sheet = f.optionsSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->rowNames(), rows);
    // Title and address form one heading: without a title the address is left out as well.
    const bool titled = !title.isEmpty();
    QCOMPARE(sheet->findChild<QWidget *>(u"browserOptionsTitle"_s) != nullptr, titled);
    QCOMPARE(sheet->findChild<QWidget *>(u"browserOptionsUrl"_s) != nullptr, titled);

    sheet->findChild<QAbstractButton *>(u"browserOptionsCancel"_s)->click();
    f.clock.advance(300ms);
    nimbrel::test::drainEvents();
    QVERIFY(!f.optionsSheet());
    QVERIFY(f.route && !f.route->isClosing()); // only the sheet closed
}

// Copying the link is left to copyLinkShowsSnackBar(), which also has to look at the clipboard and
// the message.
void TestInAppBrowser::optionsAct_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("back") << u"browserOptionBack"_s;
    QTest::newRow("forward") << u"browserOptionForward"_s;
    QTest::newRow("refresh") << u"browserOptionRefresh"_s;
    QTest::newRow("share") << u"browserOptionShare"_s;
    QTest::newRow("open in browser") << u"browserOptionOpenInBrowser"_s;
}

void TestInAppBrowser::optionsAct()
{
    QFETCH(QString, row);
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com/a"_s);
    // Both directions are made possible so that the back and forward rows exist to be clicked.
    f.view()->back = true;
    f.view()->forward = true;
    auto task = browser->showMoreOptions();
    f.clock.advance(300ms);
    f.optionsSheet()->findChild<QAbstractButton *>(row)->click();
    f.clock.advance(300ms);
    nimbrel::test::drainEvents();
    QVERIFY(!f.optionsSheet());

    FakeWebView *view = f.view();
    // Each line checks one action both ways: done once if its row was clicked, and not at all
    // otherwise.
    QCOMPARE(view->backs, row == u"browserOptionBack"_s ? 1 : 0);
    QCOMPARE(view->forwards, row == u"browserOptionForward"_s ? 1 : 0);
    QCOMPARE(view->reloads, row == u"browserOptionRefresh"_s ? 1 : 0);
    QCOMPARE(f.share->shared,
             row == u"browserOptionShare"_s ? QStringList{u"https://example.com/a"_s} : QStringList{});
    QCOMPARE(f.launcher->launched, row == u"browserOptionOpenInBrowser"_s
                                       ? QList<QUrl>{QUrl(u"https://example.com/a"_s)}
                                       : QList<QUrl>{});
}

void TestInAppBrowser::copyLinkShowsSnackBar()
{
    InAppBrowserFixture f;
    InAppBrowser *browser = f.open(u"https://example.com/copied"_s);
    auto task = browser->showMoreOptions();
    f.clock.advance(300ms);
    f.optionsSheet()->findChild<QAbstractButton *>(u"browserOptionCopyLink"_s)->click();

    // Checked before the clock moves, so the copy must happen on the click and not after the sheet
    // has closed.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"https://example.com/copied"_s);
    const std::optional<SnackBarOptions> bar = SnackBarHost::of(&f.window)->currentOptions();
    QVERIFY(bar);
    QCOMPARE(bar->message, nimbrel::tr(u"link_copied"_s));
    QCOMPARE(bar->duration, Millis(1000));
    QCOMPARE(bar->radius, std::optional<double>(10));
    QVERIFY(bar->floating);
    // Two seconds cover the one-second message and its way out.
    f.clock.advance(2s);
    QVERIFY(!SnackBarHost::of(&f.window)->current());
}

void TestInAppBrowser::closeButtonEndsOpen()
{
    InAppBrowserFixture f;
    bool ended = false;
    // The lambda has a name because a coroutine reads its captures from the lambda object. A
    // temporary would be gone by the time the coroutine resumes after co_await.
    auto open = [&]() -> QCoro::Task<> {
        const QString url = u"example.com"_s;
        const std::optional<QString> noTitle;
        auto openTask = InAppBrowser::open(&f.window, url, noTitle);
        co_await openTask;
        ended = true;
    };
    auto task = open();
    f.clock.advance(400ms);
    auto *close = f.window.findChild<QAbstractButton *>(u"browserCloseButton"_s);
    QVERIFY(close);
    close->click();
    // The click only starts the closing. The awaited task ends once the transition has run, after
    // the clock moves on.
    QVERIFY(!ended);
    f.clock.advance(400ms);
    QVERIFY(ended);
}

NIMBREL_TEST_MAIN(TestInAppBrowser)
#include "tst_in_app_browser.moc"
