/*
 * Runs a small HTTP server in the test process and checks what the web view loads, shows and
 * refuses. Signal spies, the text browser and the current address show the view's side, while the
 * server's list of hits shows what really went over the network. Link clicks are imitated by
 * emitting the browser's anchorClicked signal, which takes them past the navigation delegate.
 * Server and view share one event loop, so a test has to let it run before it looks at the result
 * of a load. The cleaning of HTML is also tested on its own, on plain strings.
 */
#include "support/test_main.h"

#include <linux_web_view.h>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTextBrowser>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::host::LinuxWebView;

namespace {

// Holds one script, a style sheet, two pictures, a frame and a link. Fetching any of these
// addresses would add a line to the server's hits, and the script would betray itself by its text.
const QByteArray kPage = R"(<html><head><title>First page</title>
<script>document.write('SCRIPTED')</script>
<link rel="stylesheet" href="/style.css"></head>
<body><p>Body text</p><img src="/logo.png" alt="Logo"><img src="/pixel.png">
<iframe src="/frame"></iframe><a href="/second">next</a></body></html>)";

// Pages on loopback; counts what was asked for.
struct Server {
    Server()
    {
        // The handlers keep a pointer to this object, so it has to stay in place while the server
        // runs. The QHttpServer member already rules out copying.
        server.route(QStringLiteral("/first"), [this] {
            hits.append(u"/first"_s);
            return QHttpServerResponse("text/html; charset=utf-8", kPage);
        });
        server.route(QStringLiteral("/second"), [this] {
            hits.append(u"/second"_s);
            return QHttpServerResponse("text/html",
                                       "<html><head><title>Second</title></head><body>Two</body></html>");
        });
        server.route(QStringLiteral("/notes.txt"), [this] {
            hits.append(u"/notes.txt"_s);
            return QHttpServerResponse("text/plain", "<b>not bold</b>");
        });
        server.route(QStringLiteral("/missing"), [this] {
            hits.append(u"/missing"_s);
            return QHttpServerResponse("text/html", "<p>Not here</p>",
                                       QHttpServerResponder::StatusCode::NotFound);
        });
        server.route(QStringLiteral("/moved"), [this] {
            hits.append(u"/moved"_s);
            QHttpServerResponse response(QHttpServerResponder::StatusCode::Found);
            // url() is called when the request comes in, not when the route is set up, so it sees
            // the port that listen() has assigned by then.
            response.setHeader("Location", url(u"/second"_s).toEncoded());
            return response;
        });
        // Takes the single-segment paths without a route of their own, so that an unexpected
        // request leaves its path in hits. It comes last because routes are tried in the order
        // they were added.
        server.route(QStringLiteral("/<arg>"), [this](const QString &path) {
            hits.append(u"/"_s + path);
            return QHttpServerResponse("image/png", QByteArray());
        });
        // Port 0 lets the system choose a free one, so parallel runs do not collide. The result is
        // 0 if listening failed.
        port = server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }

    QHttpServer server;
    quint16 port = 0;
    QStringList hits;
};

} // namespace

class TestLinuxWebView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsPagesWithoutScriptsOrRemoteResources();
    void followsLinksOnlyToWebPages();
    void refusesNonWebAddresses_data();
    void refusesNonWebAddresses();
    void showsPlainTextAsText();
    void reportsFailures();
    void sanitizesHtml_data();
    void sanitizesHtml();
};

void TestLinuxWebView::showsPagesWithoutScriptsOrRemoteResources()
{
    Server server;
    QVERIFY(server.port);
    LinuxWebView view;
    QSignalSpy started(&view, &WebView::pageStarted);
    QSignalSpy finished(&view, &WebView::pageFinished);
    QSignalSpy progress(&view, &WebView::progressChanged);

    view.loadUrl(server.url(u"/first"_s));
    // Checked without waiting: pageStarted has to come out of loadUrl() itself, while pageFinished
    // needs the event loop.
    QCOMPARE(started.count(), 1);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toUrl(), server.url(u"/first"_s));
    QCOMPARE(progress.last().first().toInt(), 100);
    QCOMPARE(view.title(), u"First page"_s);

    const QString shown = view.browser()->toPlainText();
    QVERIFY(shown.contains(u"Body text"_s));
    // A picture is replaced by its alternative text in brackets; the second one has none and
    // leaves no trace.
    QVERIFY(shown.contains(u"[Logo]"_s));
    QVERIFY(!shown.contains(u"SCRIPTED"_s));
    QVERIFY(!shown.contains(u"document.write"_s));
    // That something does not happen cannot be polled for, so late requests get 100 ms to show up.
    QTest::qWait(100);
    // Nothing the page refers to was fetched.
    QCOMPARE(server.hits, QStringList{u"/first"_s});
}

void TestLinuxWebView::followsLinksOnlyToWebPages()
{
    Server server;
    LinuxWebView view;
    QList<QUrl> asked;
    // Notes each address it is asked about and refuses only /blocked, so the list shows both what
    // was asked and in which form.
    view.setNavigationDelegate([&](const QUrl &url) {
        asked.append(url);
        return url.path() == u"/blocked"_s ? NavigationDecision::Prevent : NavigationDecision::Navigate;
    });
    QSignalSpy finished(&view, &WebView::pageFinished);
    view.loadUrl(server.url(u"/first"_s));
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(asked.isEmpty()); // the view's own load is not asked about

    // A relative link resolves against the page.
    Q_EMIT view.browser()->anchorClicked(QUrl(u"/second"_s));
    QTRY_COMPARE(finished.count(), 2);
    // The delegate is given the full address, already resolved, not the relative one from the
    // link.
    QCOMPARE(asked, QList<QUrl>{server.url(u"/second"_s)});
    QCOMPARE(view.title(), u"Second"_s);
    QVERIFY(view.canGoBack());
    QVERIFY(!view.canGoForward());

    // The delegate may refuse; script, file and other schemes never load.
    for (const QString &target :
         {u"/blocked"_s, u"javascript:alert(1)"_s, u"file:///etc/hostname"_s, u"data:text/html,x"_s}) {
        Q_EMIT view.browser()->anchorClicked(QUrl(target));
    }
    QTest::qWait(100);
    // Still the two loads from before: none of the four targets has finished a page, nor changed
    // the current address below.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(view.currentUrl(), server.url(u"/second"_s));

    view.goBack();
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(view.currentUrl(), server.url(u"/first"_s));
    // The first page is the start of the history; going back keeps the second one as the way
    // forward.
    QVERIFY(!view.canGoBack());
    QVERIFY(view.canGoForward());
    view.goForward();
    QTRY_COMPARE(finished.count(), 4);
    QCOMPARE(view.title(), u"Second"_s);

    // Redirects land on their target, which becomes the current address.
    view.loadUrl(server.url(u"/moved"_s));
    // One more finish for two requests: the redirect is not reported as a page of its own.
    QTRY_COMPARE(finished.count(), 5);
    QCOMPARE(view.currentUrl(), server.url(u"/second"_s));
}

void TestLinuxWebView::refusesNonWebAddresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("file") << QUrl(u"file:///etc/hostname"_s);
    QTest::newRow("script") << QUrl(u"javascript:alert(1)"_s);
    QTest::newRow("ftp") << QUrl(u"ftp://example.com/x"_s);
    // The scheme is allowed here, but without a host there is nothing to connect to.
    QTest::newRow("no host") << QUrl(u"https://"_s);
}

void TestLinuxWebView::refusesNonWebAddresses()
{
    QFETCH(QUrl, url);
    LinuxWebView view;
    QSignalSpy started(&view, &WebView::pageStarted);
    QSignalSpy errors(&view, &WebView::resourceError);
    view.loadUrl(url);
    // No event loop runs in between, so the refusal has to be reported within loadUrl(): one
    // error, and no start that would leave a caller waiting for a finish.
    QCOMPARE(started.count(), 0);
    QCOMPARE(errors.count(), 1);
    QVERIFY(view.browser()->toPlainText().isEmpty());
}

void TestLinuxWebView::showsPlainTextAsText()
{
    Server server;
    LinuxWebView view;
    QSignalSpy finished(&view, &WebView::pageFinished);
    view.loadUrl(server.url(u"/notes.txt"_s));
    QTRY_COMPARE(finished.count(), 1);
    // The tags stay visible because the content type is text/plain. Read as HTML, they would be
    // gone from the plain text.
    QCOMPARE(view.browser()->toPlainText(), u"<b>not bold</b>"_s);
    QVERIFY(view.title().isEmpty());
}

void TestLinuxWebView::reportsFailures()
{
    Server server;
    LinuxWebView view;
    QSignalSpy finished(&view, &WebView::pageFinished);
    QSignalSpy errors(&view, &WebView::resourceError);

    view.loadUrl(server.url(u"/missing"_s));
    QTRY_COMPARE(finished.count(), 1);
    // An HTTP error is reported besides the finish, not instead of it, so a caller waiting for the
    // end is served either way.
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.first().first().toString().contains(u"404"_s));
    QVERIFY(view.browser()->toPlainText().contains(u"Not here"_s)); // the server's own page

    // Nothing listens on port 1.
    LinuxWebView other;
    QSignalSpy otherFinished(&other, &WebView::pageFinished);
    QSignalSpy otherErrors(&other, &WebView::resourceError);
    other.loadUrl(QUrl(QStringLiteral("http://127.0.0.1:1/none")));
    // A refused connection ends the same way, with one finish and one error, though there is no
    // page to show.
    QTRY_COMPARE(otherFinished.count(), 1);
    QCOMPARE(otherErrors.count(), 1);
}

void TestLinuxWebView::sanitizesHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shown");

    QTest::newRow("script") << u"a<script>x()</script>b"_s << u"ab"_s;
    // Tag names count in any case, a script may span lines, and a space may stand before the end
    // tag's bracket.
    QTest::newRow("script in capitals, over lines") << u"a<SCRIPT type=\"x\">\nx()\n</SCRIPT >b"_s << u"ab"_s;
    // Each script ends at its nearest end tag. Matching up to the last one would swallow "keep".
    QTest::newRow("two scripts keep the text between")
        << u"<script>1</script>keep<script>2</script>"_s << u"keep"_s;
    QTest::newRow("frames and objects") << u"<iframe src=x>f</iframe><object data=y>o</object>t"_s << u"t"_s;
    // No end tag follows, so searching for one must not take the rest of the text along.
    QTest::newRow("self-closed script") << u"<script src=\"/x.js\"/>t"_s << u"t"_s;
    // The bracket inside the quotes does not end the tag. The text goes back into HTML, so its own
    // brackets are escaped and cannot become a new tag.
    QTest::newRow("picture with text") << u"<img src=\"a.png\" alt=\"A <b>\">"_s << u"[A &lt;b&gt;]"_s;
    QTest::newRow("picture without text") << u"x<img src='a.png'>y"_s << u"xy"_s;
    QTest::newRow("style sheet link") << u"<link rel=stylesheet href=/s.css>t"_s << u"t"_s;
    // Left as it is: scripts do not run in the view, so this text is meant for its readers.
    QTest::newRow("no-script text stays")
        << u"<noscript>Enable it</noscript>"_s << u"<noscript>Enable it</noscript>"_s;
}

void TestLinuxWebView::sanitizesHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, shown);
    QCOMPARE(LinuxWebView::sanitizeHtml(html), shown);
}

NIMBREL_TEST_MAIN(TestLinuxWebView)
#include "tst_linux_web_view.moc"
