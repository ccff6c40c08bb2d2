/*
 * Covers links in message text from recognition to opening. Text is split into plain and link
 * spans; a link then goes either to the system's launcher (phone, mail, SMS) or to the browser
 * inside the application (web addresses), and LinkText joins the two by turning a click into an
 * opened link. Each test that opens something builds a Fixture with a window, a fake launcher,
 * fake web views and a clock moved by hand, so nothing leaves the process. Opening a web address
 * is a coroutine that stays suspended until the browser is closed.
 */
#include "support/fake_ui_platform.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/widgets/modal_route.h>
#include <core/widgets/overlay_host.h>
#include <shared/utils/link_utils.h>
#include <shared/widgets/in_app_browser.h>
#include <shared/widgets/link_text.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using nimbrel::test::FakeUrlLauncher;
using nimbrel::test::FakeWebViewService;
using nimbrel::test::ScopedManualClock;

// Makes the span list usable as a test data column. The macro has to stand outside any namespace,
// hence its place above the anonymous one.
Q_DECLARE_METATYPE(QList<nimbrel::LinkSpan>)

namespace {

LinkSpan plain(const QString &text)
{
    return {text, false};
}
LinkSpan link(const QString &text)
{
    return {text, true};
}

// The window is large enough for the 400 by 100 text placed at (10, 10) in the last test, so
// clicks land inside it.
struct Fixture : nimbrel::test::BrowserPlatform {
    Fixture()
        : BrowserPlatform(QSize(600, 500))
    {
    }
};

} // namespace

class TestLinkUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitsTextIntoSpans_data();
    void splitsTextIntoSpans();
    void opensLinks_data();
    void opensLinks();
    void goneContextOpensNothing();
    void linkTextOpensTheClickedLink();
};

// Two rules hold in all rows: the spans joined together give back the text unchanged, and
// punctuation after an address stays part of the link. An address ends at white space or an angle
// bracket, not at a comma or a full stop.
void TestLinkUtils::splitsTextIntoSpans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<LinkSpan>>("spans");

    QTest::newRow("www with a trailing comma")
        << u"see www.example.com, and more"_s
        << QList<LinkSpan>{plain(u"see "_s), link(u"www.example.com,"_s), plain(u" and more"_s)};
    QTest::newRow("two addresses, one space")
        << u"http://a.com https://b.com/x?y=1"_s
        << QList<LinkSpan>{link(u"http://a.com"_s), plain(u" "_s), link(u"https://b.com/x?y=1"_s)};
    QTest::newRow("starts with an address")
        << u"https://a.com is it"_s << QList<LinkSpan>{link(u"https://a.com"_s), plain(u" is it"_s)};
    QTest::newRow("ends with an address")
        << u"look: http://a.com/p."_s << QList<LinkSpan>{plain(u"look: "_s), link(u"http://a.com/p."_s)};
    QTest::newRow("capitals") << u"WWW.EXAMPLE.COM or HTTPS://X.Y"_s
                              << QList<LinkSpan>{link(u"WWW.EXAMPLE.COM"_s), plain(u" or "_s),
                                                 link(u"HTTPS://X.Y"_s)};
    QTest::newRow("mail and phone are no links")
        << u"mailto:a@b.com tel:12345 sms:1"_s << QList<LinkSpan>{plain(u"mailto:a@b.com tel:12345 sms:1"_s)};
    QTest::newRow("angle brackets end it")
        << u"<https://a.com>"_s << QList<LinkSpan>{plain(u"<"_s), link(u"https://a.com"_s), plain(u">"_s)};
    // The link starts right after a letter, with no space before it, and non-Latin characters in
    // the path belong to it. U+3000 counts as white space and goes to the plain span that follows.
    QTest::newRow("ideographic space ends it")
        << QString::fromUtf8("看https://a.com/路径\u3000后面")
        << QList<LinkSpan>{plain(QString::fromUtf8("看")), link(QString::fromUtf8("https://a.com/路径")),
                           plain(QString::fromUtf8("\u3000后面"))};
    QTest::newRow("line break ends it")
        << u"www.a.com\nnext"_s << QList<LinkSpan>{link(u"www.a.com"_s), plain(u"\nnext"_s)};
    // A prefix alone is not enough; something must follow it directly. The failed matches do not
    // break the text up either, so it stays one span.
    QTest::newRow("bare www. is none")
        << u"www. and http://"_s << QList<LinkSpan>{plain(u"www. and http://"_s)};
    // Empty text gives an empty list, not a list with one empty span.
    QTest::newRow("empty") << QString() << QList<LinkSpan>{};
}

void TestLinkUtils::splitsTextIntoSpans()
{
    QFETCH(QString, text);
    QFETCH(QList<LinkSpan>, spans);
    QCOMPARE(LinkUtils::splitLinks(text), spans);
    // The expected answer is derived from the row's spans, so containsLink() is held to the same
    // rules as splitLinks() without a column of its own.
    const bool hasLink = std::any_of(spans.begin(), spans.end(), [](const LinkSpan &s) { return s.isLink; });
    QCOMPARE(LinkUtils::containsLink(text), hasLink);
}

// Each row fills one of the two target columns and leaves the other empty; the test function picks
// its branch by whether the system column is empty.
void TestLinkUtils::opensLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("system");

    QTest::newRow("www with a comma") << u"www.example.com,"_s << u"https://www.example.com,"_s << QString();
    QTest::newRow("http as is") << u"http://example.com/a"_s << u"http://example.com/a"_s << QString();
    QTest::newRow("capital scheme as is")
        << u"HTTPS://Example.com"_s << u"HTTPS://Example.com"_s << QString();
    QTest::newRow("phone") << u"tel:+4912345"_s << QString() << u"tel:+4912345"_s;
    QTest::newRow("mail") << u"mailto:a@example.com"_s << QString() << u"mailto:a@example.com"_s;
    QTest::newRow("sms in capitals") << u"SMS:12345"_s << QString() << u"SMS:12345"_s;
}

void TestLinkUtils::opensLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, browser);
    QFETCH(QString, system);
    Fixture f;
    bool done = false;
    // A coroutine lambda reads its captures from the closure object, not from its own frame. The
    // closure is therefore a named local that is still there when the coroutine resumes after the
    // browser closes.
    auto open = [&]() -> QCoro::Task<> {
        auto openLinkTask = LinkUtils::openLink(&f.window, url);
        co_await openLinkTask;
        done = true;
    };
    auto task = open();
    // The clock stands still unless the test moves it, so this step carries the opening forward
    // without real waiting.
    f.clock.advance(400ms);

    if (!system.isEmpty()) {
        // The launcher case has nothing to wait for, so the task is finished by now, and no web
        // view may have been created.
        QVERIFY(done);
        QCOMPARE(f.launcher->launched, QList<QUrl>{QUrl(system)});
        QVERIFY(f.webViews->views.isEmpty());
        return;
    }
    QVERIFY(f.launcher->launched.isEmpty());
    QVERIFY(f.webViews->lastView());
    QCOMPARE(f.webViews->lastView()->loaded, QList<QUrl>{QUrl(browser)});
    // openLink waits until the browser is closed.
    QVERIFY(!done);
    f.window.findChild<InAppBrowser *>()->closeBrowser();
    // Closing needs the clock as well: openLink() is expected to have returned once this time has
    // passed.
    f.clock.advance(400ms);
    QVERIFY(done);
}

void TestLinkUtils::goneContextOpensNothing()
{
    Fixture f;
    bool done = false;
    auto open = [&](QWidget *context) -> QCoro::Task<> {
        const QString url = u"www.example.com"_s;
        auto openLinkTask = LinkUtils::openLink(context, url);
        co_await openLinkTask;
        done = true;
    };
    auto task = open(nullptr);
    // Checked without moving the clock, so with a null context the task has to run to its end at
    // once.
    QVERIFY(done);
    QVERIFY(f.webViews->views.isEmpty());
}

void TestLinkUtils::linkTextOpensTheClickedLink()
{
    Fixture f;
    TextStyle style;
    style.size = 16;
    style.color = Qt::black;
    auto *text =
        new LinkText(u"go www.one.com now"_s, style, style.withColor(Qt::blue), QSizeF(40, 12), &f.window);
    text->setGeometry(10, 10, 400, 100);
    text->show();
    QCOMPARE(text->spans(), (QList<LinkSpan>{plain(u"go "_s), link(u"www.one.com"_s), plain(u" now"_s)}));

    // Find the link along the first line.
    const int y = text->heightForWidth(400) / 2;
    QPoint onLink;
    // Where the link begins depends on the font, so it is searched for from the left. The extra 3
    // pixels move the point off the link's edge, and since x + 3 is at least 3 the point is no
    // longer null and the loop ends.
    for (int x = 0; x < 400 && onLink.isNull(); ++x) {
        if (!text->linkAt(QPointF(x, y)).isEmpty()) {
            onLink = QPoint(x + 3, y);
        }
    }
    QVERIFY(!onLink.isNull());
    QVERIFY(text->linkAt(QPointF(1, y)).isEmpty()); // "go " is plain

    QSignalSpy activated(text, &LinkText::linkActivated);
    QTest::mouseClick(text, Qt::LeftButton, {}, onLink);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().toString(), u"www.one.com"_s);
    f.clock.advance(400ms);
    QCOMPARE(f.webViews->lastView()->loaded, QList<QUrl>{QUrl(u"https://www.one.com"_s)});
    f.window.findChild<InAppBrowser *>()->closeBrowser();
    f.clock.advance(400ms);

    // A new text leaves none of the old links.
    text->setText(u"plain words only, no address at all"_s);
    QCOMPARE(text->spans(), QList<LinkSpan>{plain(u"plain words only, no address at all"_s)});
    QVERIFY(text->linkAt(onLink).isEmpty());
    QTest::mouseClick(text, Qt::LeftButton, {}, onLink);
    // The click hits the same spot as before, so a count still at 1 shows that the old link area
    // went away with the old text.
    QCOMPARE(activated.count(), 1);
}

NIMBREL_TEST_MAIN(TestLinkUtils)
#include "tst_link_utils.moc"
