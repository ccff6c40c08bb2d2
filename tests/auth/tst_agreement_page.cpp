/*
 * Checks the agreement page against the local test server: which title, text or error it shows for
 * a reply, and how openings share the cache and a running fetch. init() gives each test a new
 * AuthTestEnv and an empty cache, since the cache belongs to the process and outlives both page
 * and environment. A test usually sets the server's reply, opens the page through openPage, then
 * steps the manual clock and waits until loading ends. The reply has to be set first, because
 * opening the page can send the request.
 */
#include "auth/auth_test_env.h"
#include "support/screenshots.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/theme/theme_service.h>
#include <core/utils/async.h>
#include <core/utils/json.h>
#include <core/widgets/modal_route.h>
#include <features/auth/pages/agreement_page.h>
#include <features/auth/pages/login_page.h>
#include <features/auth/widgets/auth_sheets.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;
using namespace std::chrono_literals;

namespace {

// Used both to override a reply and to count requests, so it has to match the path the page asks
// for. An override on another path would leave the server's standard text in place.
const QString kUserPath = u"/app/user-agreement"_s;
const QString kPrivacyPath = u"/app/privacy-policy"_s;

} // namespace

// The agreement page and its process-wide cache of the two texts.
class TestAgreementPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void aLinkDuringThePrefetchSharesItsRequest();
    void replies_data();
    void replies();
    void unreachableServerShowsTheMessageAndRetry();
    void aCachedTextShowsAtOnceAndRefreshesQuietly();
    void linksAndPicturesStayInert();
    void screenshots_data();
    void screenshots();

private:
    AgreementPage *openPage(AgreementType type);
    // The cast gives QCOMPARE the same type as the plain numbers it is compared with.
    int requests(const QString &path) const { return int(m_env->server->requestsTo("GET", path).size()); }

    std::unique_ptr<AuthTestEnv> m_env;
};

void TestAgreementPage::initTestCase()
{
    // The interface language settles before the first table is written in it.
    AuthTestEnv settle;
}

void TestAgreementPage::init()
{
    // A text left by an earlier test would show without waiting for a reply and upset the checks
    // on loading and on the cache.
    AgreementPage::clearCache();
    m_env = std::make_unique<AuthTestEnv>();
}

// The theme service is a single instance that outlives the environment, so the dark screenshot row
// would otherwise colour the tests after it.
void TestAgreementPage::cleanup()
{
    m_env.reset();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
}

// Opens the agreement over the screen already in the window, or over an empty widget if the test
// has shown none. Returns null when no route opened or its content is not an AgreementPage.
AgreementPage *TestAgreementPage::openPage(AgreementType type)
{
    QWidget *host = m_env->page ? m_env->page.data() : m_env->show(new QWidget);
    ModalRoute *route = openAgreement(host, type);
    return route ? qobject_cast<AgreementPage *>(route->content()) : nullptr;
}

void TestAgreementPage::aLinkDuringThePrefetchSharesItsRequest()
{
    m_env->server->override("GET", kUserPath,
                            server::ServerReply::ok({{"title", "Terms"}, {"content", "# Hi"}}).after(2s));
    m_env->show(new LoginPage);
    // The request must have reached the server before the page opens; otherwise the page could be
    // the one that starts the fetch, and nothing would be shared.
    QVERIFY(m_env->server.waitForRequests("GET", kUserPath));
    QVERIFY(AgreementPage::isFetching(AgreementType::UserAgreement));

    AgreementPage *page = openPage(AgreementType::UserAgreement);
    QVERIFY(page);
    // The reply is due after 2 s: at 1 s the page still loads, and at 2.5 s the reply is past due.
    m_env->advance(1s);
    QVERIFY(page->isLoading());
    m_env->advance(1500ms);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->title(), u"Terms"_s);
    // The login page and the agreement page both wanted this text, yet one request served them.
    // The privacy policy was asked for once as well, by the login page's prefetch.
    QCOMPARE(requests(kUserPath), 1);
    QCOMPARE(requests(kPrivacyPath), 1);
    QVERIFY(!AgreementPage::isFetching(AgreementType::UserAgreement));
}

void TestAgreementPage::replies_data()
{
    QTest::addColumn<QString>("reply"); // the envelope's data as JSON
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error"); // empty: none

    // Qt Test calls a `_data` slot before init(), so this lookup runs without an environment and
    // relies on the language settled in initTestCase.
    const QString fallback = nimbrel::tr(u"ui_privacy_policy"_s);
    QTest::newRow("title and text") << uR"({"title":"Privacy","content":"# Ours\n\ntext"})"_s << 0
                                    << u"Privacy"_s << u"# Ours\n\ntext"_s << QString();
    QTest::newRow("no title: the default title")
        << uR"({"content":"text"})"_s << 0 << fallback << u"text"_s << QString();
    QTest::newRow("no content: an empty page, no error")
        << uR"({"title":"P"})"_s << 0 << u"P"_s << QString() << QString();
    // A title of the wrong type spoils the whole reply: the valid content `x` is not shown either,
    // and the network error stands in its place.
    QTest::newRow("a title that is not text") << uR"({"title":5,"content":"x"})"_s << 0 << fallback
                                              << QString() << nimbrel::tr(u"ui_network_error_retry_later"_s);
    QTest::newRow("a refusal: its message") << QString() << 503 << fallback << QString() << u"maintenance"_s;
    // Code 0 with null data still counts as an error, and the envelope's own message, here
    // `success`, becomes the error text. Data that merely lacks its content does not.
    QTest::newRow("success without data: its message")
        << QString() << 0 << fallback << QString() << u"success"_s;
}

void TestAgreementPage::replies()
{
    QFETCH(QString, reply);
    QFETCH(int, code);
    QFETCH(QString, shownTitle);
    QFETCH(QString, content);
    QFETCH(QString, error);

    // A non-zero code is sent as a refusal without data. For code 0 the row's JSON becomes the
    // data, and an empty string stands for null data.
    if (code != 0) {
        m_env->server->override("GET", kPrivacyPath, server::ServerReply::envelope(code, u"maintenance"_s));
    } else {
        m_env->server->override(
            "GET", kPrivacyPath,
            server::ServerReply::envelope(0, u"success"_s,
                                          reply.isEmpty() ? Json() : Json::parse(reply.toStdString())));
    }
    AgreementPage *page = openPage(AgreementType::PrivacyPolicy);
    m_env->advance(AgreementPage::kTransitionWait);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->shownTitle(), shownTitle);
    QCOMPARE(page->findChild<QLabel *>(u"agreementTitle"_s)->text(), shownTitle);
    // The page reports no error as nullopt, not as an empty string, so the table's empty entry is
    // converted before the comparison.
    QCOMPARE(page->errorText(), error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    if (error.isEmpty()) {
        QCOMPARE(page->content(), content);
        QVERIFY(page->body()->isVisible());
    } else {
        QVERIFY(page->retryButton()->isVisible());
    }
}

void TestAgreementPage::unreachableServerShowsTheMessageAndRetry()
{
    // Every connection is closed unanswered, through the REST client's re-sends.
    const int down = m_env->server->override("GET", kUserPath, server::ServerReply::drop());
    AgreementPage *page = openPage(AgreementType::UserAgreement);
    // Gives the re-sends up to 40 steps of 250 ms, 10 s on the manual clock, and stops as soon as
    // the page gives up. The check after the loop catches the case where it never did.
    for (int i = 0; i < 40 && page->isLoading(); ++i) {
        m_env->advance(250ms);
    }
    QVERIFY(!page->isLoading());
    QVERIFY(page->errorText().has_value());
    QVERIFY(!page->errorText()->isEmpty());
    QVERIFY(page->retryButton()->isVisible());
    // A failure must not be cached, or the next opening would show it as a text.
    QVERIFY(!AgreementPage::cached(AgreementType::UserAgreement));

    // The server is back.
    m_env->server->removeOverride(down);
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    // Checked before any reply can be handled: the click itself puts the page back into loading.
    QVERIFY(page->isLoading());
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->errorText(), std::nullopt);
    QCOMPARE(page->title(), u"User Agreement"_s);
    QVERIFY(page->body()->toPlainText().contains(u"Welcome to Nimbrel"_s));
}

void TestAgreementPage::aCachedTextShowsAtOnceAndRefreshesQuietly()
{
    // QCoro starts a task as soon as it is called, so the fetch runs while settle waits for the
    // cache to fill; spawn takes the task over afterwards.
    QCoro::Task<std::optional<QString>> fetching =
        AgreementPage::fetch(m_env->container.read(apiClientProvider), AgreementType::UserAgreement);
    QVERIFY(m_env->settle([] { return AgreementPage::cached(AgreementType::UserAgreement).has_value(); }));
    spawn(u"Test", std::move(fetching));

    // The refresh of the second opening fails: the cached text stays.
    m_env->server->override("GET", kUserPath, server::ServerReply::failure(500, 500, u"boom"_s));
    AgreementPage *page = openPage(AgreementType::UserAgreement);
    // Read before the clock moves or the refresh is answered, so this title can only come from the
    // cache.
    QCOMPARE(page->title(), u"User Agreement"_s);
    m_env->advance(AgreementPage::kTransitionWait);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QCOMPARE(page->errorText(), std::nullopt);
    QVERIFY(m_env->server.waitForRequests("GET", kUserPath, 2));
    // The failed refresh has to be over before the cache is read, or the last check would pass
    // without having tested anything.
    QVERIFY(m_env->settle([] { return !AgreementPage::isFetching(AgreementType::UserAgreement); }));
    QCOMPARE(AgreementPage::cached(AgreementType::UserAgreement)->title, u"User Agreement"_s);
}

void TestAgreementPage::linksAndPicturesStayInert()
{
    // The bytes need not be a picture: what counts is whether the file is requested at all.
    m_env->server->setFile(u"/pic.png"_s, QByteArray("not a picture"), "image/png");
    const QString markdown =
        u"[a link](https://example.org) ![pic](%1/pic.png) ![local](file:///etc/hostname)"_s.arg(
            m_env->server.origin());
    m_env->server->override("GET", kUserPath,
                            server::ServerReply::ok({{"title", "T"}, {"content", markdown}}));
    AgreementPage *page = openPage(AgreementType::UserAgreement);
    m_env->advance(AgreementPage::kTransitionWait);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QVERIFY(!page->body()->openLinks());
    QVERIFY(!page->body()->openExternalLinks());
    QCOMPARE(page->body()->textInteractionFlags(), Qt::NoTextInteraction);
    // Asks for the local file directly, because a picture that failed to load would look the same
    // as one that was never read.
    QVERIFY(
        page->body()->loadResource(QTextDocument::ImageResource, QUrl(u"file:///etc/hostname"_s)).isNull());
    // Leaves time for a late picture request, then expects the wait for a first one to fail.
    m_env->advance(1s);
    QVERIFY(!m_env->server.waitForRequests("GET", u"/pic.png"_s, 1, 100ms));
}

void TestAgreementPage::screenshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAgreementPage::screenshots()
{
    QFETCH(bool, dark);
    // Set before the page opens, so that it is built in the look that is saved.
    ThemeService::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
    AgreementPage *page = openPage(AgreementType::UserAgreement);
    m_env->advance(AgreementPage::kTransitionWait);
    QVERIFY(m_env->settle([&] { return !page->isLoading(); }));
    QVERIFY(saveScreenshot(m_env->window, dark ? u"auth_agreement_dark"_s : u"auth_agreement_light"_s));
}

NIMBREL_TEST_MAIN(TestAgreementPage)
#include "tst_agreement_page.moc"
