/*
 * Downloads the two agreement texts, keeps them in a process-wide store and shows one of them as
 * styled Markdown. A download runs in runFetch(), which puts the text in the cache and then wakes
 * whoever waits on the same pending result; a waiter gets an error message or nothing, and reads
 * the text from the cache. On its first show the page runs loadAgreement(), which starts the
 * fetch, sits out the opening transition and copies the text or error into members. rebuild() then
 * picks the spinner, error or text view from those members.
 */
#include "features/auth/pages/agreement_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/pending_result.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_palette.h"
#include "shared/widgets/label_style.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAgreementPageArea = u"Agreement";
constexpr int kAgreementPageBarHeight = 56;
constexpr int kAgreementPageBarButton = 44;
constexpr int kAgreementPageBarSideMargin = 8;
constexpr int kAgreementPageTitleSize = 17;
constexpr int kAgreementPageTitleWeight = 600;
constexpr int kBodyInset = 16;
constexpr int kAgreementPageSpinnerSize = 28;
constexpr int kErrorIconSize = 64;
constexpr int kErrorTextSize = 15;
constexpr int kErrorGap = 16;
constexpr int kBodyTextSize = 15;
constexpr double kLineHeightPercent = 160;
// Indexed by heading level minus one, like the weights below: level 2 gives 20 px at weight 700.
// Both arrays and the range of levels tested in styleDocument() must change together.
constexpr double kHeadingSizes[] = {24, 20, 17};
constexpr int kHeadingWeights[] = {700, 700, 600};

// Keyed by the agreement type as an int. A type is in both tables while a cached text is being
// fetched again.
struct Store {
    QHash<int, AgreementPage::Text> cache;
    QHash<int, PendingResult<std::optional<QString>>> inflight;
};

Store &agreementPageStore()
{
    static Store s;
    return s;
}

QString networkError()
{
    return nimbrel::tr(u"ui_network_error_retry_later"_s);
}

// The fetch's result for a reply: none once the cache holds the text.
std::optional<QString> takeReply(AgreementType type, const ApiResponse<Json> &reply)
{
    // A failed reply gives its own message. Without one the result is an empty string, which is
    // still a set value and so counts as an error, unlike std::nullopt.
    if (!reply.isSuccess() || !reply.data) {
        return reply.message.value_or(QString());
    }
    if (!reply.data->is_object()) {
        return networkError();
    }
    // Both fields are read before the reader is asked for errors, so a problem with either keeps
    // the text out and leaves an older cached one in place.
    JsonReader r(*reply.data, u"agreement"_s);
    AgreementPage::Text text{r.string("content"), r.string("title")};
    if (!r.ok()) {
        log(kAgreementPageArea, u"unreadable agreement: "_s + r.error());
        return networkError();
    }
    agreementPageStore().cache.insert(int(type), std::move(text));
    return std::nullopt;
}

QCoro::Task<> runFetch(QPointer<ApiClient> client, AgreementType type,
                       PendingResult<std::optional<QString>> done)
{
    // Stands when the client no longer exists, so the waiters still get an answer.
    std::optional<QString> result = networkError();
    if (client) {
        QCoro::Task<ApiResponse<Json>> getting = client->get(agreementPath(type));
        const ApiResponse<Json> reply = co_await getting;
        result = takeReply(type, reply);
    }
    // The entry goes before the waiters wake, so one that asks again at once starts a new fetch
    // instead of joining this finished one. It goes on failure too, which lets a retry reach the
    // server.
    agreementPageStore().inflight.remove(int(type));
    done.complete(result);
}

// Wraps the message in a task, since fetchWithAppClient() is not a coroutine and has to return
// one.
QCoro::Task<std::optional<QString>> noClient()
{
    co_return networkError();
}

// The fetch of the type through the application's client.
QCoro::Task<std::optional<QString>> fetchWithAppClient(AgreementType type)
{
    NIMBREL_CHECK(hasProviderContainer(), return noClient());
    return AgreementPage::fetch(providerContainer().read(apiClientProvider), type);
}

// Shows Markdown and nothing else: no link is followed and no picture or file is ever loaded.
class InertTextBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// Headings bold in decreasing sizes, paragraphs with a line height of 1.6, quotations italic and grey.
void styleDocument(QTextDocument &document, const AppTheme &theme)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        // A block's length counts its closing separator, so one is taken off to select just the
        // text: position 10 and length 6 select 10 to 15, five characters.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        // Starts from the block's own format, because setBlockFormat() replaces it whole and the
        // heading and quotation levels are still needed below.
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
        cursor.setBlockFormat(blockFormat);
        const int level = blockFormat.headingLevel();
        if (level >= 1 && level <= 3) {
            // Replaced whole: the reader's own heading sizes give way to the page's.
            QFont font;
            font.setPixelSize(int(kHeadingSizes[level - 1]));
            font.setWeight(QFont::Weight(kHeadingWeights[level - 1]));
            QTextCharFormat heading;
            heading.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            heading.setForeground(theme.textColor);
            cursor.setCharFormat(heading);
            continue;
        }
        // Merged, not replaced, so bold and italic from the Markdown stay. Headings of level 4 and
        // deeper come this way too and keep the reader's size.
        QTextCharFormat chars;
        if (blockFormat.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
            chars.setFontItalic(true);
            chars.setForeground(theme.secondaryText);
        } else {
            chars.setForeground(theme.textColor);
        }
        cursor.mergeCharFormat(chars);
    }
}

// A flat round icon button of the top bar.
class AgreementPageBarButton : public QPushButton {
public:
    AgreementPageBarButton(AuthGlyph glyph, QWidget *parent)
        : QPushButton(parent)
        , m_glyph(glyph)
    {
        setFixedSize(kAgreementPageBarButton, kAgreementPageBarButton);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    // The base class is not called, so only the glyph is drawn. In the 44 px button the 22 px icon
    // starts at (44 - 22) / 2 = 11.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int icon = 22;
        paintAuthGlyph(painter, m_glyph, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon),
                       AppTheme::current().textColor);
    }

private:
    AuthGlyph m_glyph;
};

} // namespace

QString agreementPath(AgreementType type)
{
    return type == AgreementType::UserAgreement ? u"/app/user-agreement"_s : u"/app/privacy-policy"_s;
}

QString agreementDefaultTitleKey(AgreementType type)
{
    return type == AgreementType::UserAgreement ? u"ui_user_agreement"_s : u"ui_privacy_policy"_s;
}

// A caller that joins a running fetch does not use its own client. A cached text does not stop a
// new fetch: the page refreshes it this way, and prefetch() checks the cache itself.
QCoro::Task<std::optional<QString>> AgreementPage::fetch(ApiClient &client, AgreementType type)
{
    PendingResult<std::optional<QString>> pending;
    const auto running = agreementPageStore().inflight.constFind(int(type));
    if (running != agreementPageStore().inflight.constEnd()) {
        pending = *running;
    } else {
        // Stored before runFetch() starts, because that may finish at once and remove the entry.
        // Stored afterwards, it would stay and later callers would join a fetch that is over.
        agreementPageStore().inflight.insert(int(type), pending);
        spawn(kAgreementPageArea, runFetch(&client, type, pending));
    }
    const std::optional<QString> result = co_await pending;
    co_return result;
}

void AgreementPage::prefetch(ApiClient &client)
{
    for (AgreementType type : {AgreementType::UserAgreement, AgreementType::PrivacyPolicy}) {
        if (!agreementPageStore().cache.contains(int(type)) &&
            !agreementPageStore().inflight.contains(int(type))) {
            spawn(kAgreementPageArea, fetch(client, type));
        }
    }
}

std::optional<AgreementPage::Text> AgreementPage::cached(AgreementType type)
{
    const auto found = agreementPageStore().cache.constFind(int(type));
    if (found == agreementPageStore().cache.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool AgreementPage::isFetching(AgreementType type)
{
    return agreementPageStore().inflight.contains(int(type));
}

// Leaves the fetches in flight alone, so one that ends afterwards puts its text in the emptied
// cache.
void AgreementPage::clearCache()
{
    agreementPageStore().cache.clear();
}

// The views, label and button take m_stack or m_errorView as parent, so the header must declare
// those two first: members are initialized in the order of declaration.
AgreementPage::AgreementPage(AgreementType type, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_titleLabel(new QLabel(this))
    , m_back(new AgreementPageBarButton(AuthGlyph::Back, this))
    , m_stack(new QStackedWidget(this))
    , m_loadingView(new QWidget(m_stack))
    , m_errorView(new QWidget(m_stack))
    , m_errorLabel(new QLabel(m_errorView))
    , m_retry(new QPushButton(m_errorView))
    , m_body(new InertTextBrowser(m_stack))
{
    setObjectName(u"agreementPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    m_back->setObjectName(u"agreementBack"_s);
    m_retry->setObjectName(u"agreementRetry"_s);
    m_body->setObjectName(u"agreementBody"_s);
    m_titleLabel->setObjectName(u"agreementTitle"_s);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(kAgreementPageBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kAgreementPageBarSideMargin, 0, kAgreementPageBarSideMargin, 0);
    barRow->addWidget(m_back);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    barRow->addWidget(m_titleLabel, 1);
    // An empty widget as wide as the back button keeps the title in the middle of the bar.
    auto *balance = new QWidget(bar);
    balance->setFixedSize(kAgreementPageBarButton, kAgreementPageBarButton);
    barRow->addWidget(balance);
    connect(m_back, &QAbstractButton::clicked, this, &AgreementPage::close);

    auto *spinner = new ProgressSpinner(kAgreementPageSpinnerSize, m_loadingView);
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);

    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setSpacing(kErrorGap);
    errorColumn->addStretch();
    errorColumn->addWidget(
        new AuthGlyphView(AuthGlyph::Error, kErrorIconSize, AuthPalette::current().grey, m_errorView), 0,
        Qt::AlignHCenter);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setObjectName(u"agreementError"_s);
    errorColumn->addWidget(m_errorLabel);
    setButtonVariant(m_retry, ButtonVariant::Raised);
    m_retry->setCursor(Qt::PointingHandCursor);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    connect(m_retry, &QAbstractButton::clicked, this, &AgreementPage::reload);

    m_body->setOpenLinks(false);
    m_body->setOpenExternalLinks(false);
    m_body->setTextInteractionFlags(Qt::NoTextInteraction);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->document()->setDocumentMargin(kBodyInset);
    m_body->setFocusPolicy(Qt::NoFocus);

    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_body);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_stack, 1);

    // Lets the bar show the server's title during loading. The text still waits: m_loading starts
    // true, so rebuild() shows the spinner first.
    if (const std::optional<Text> text = cached(type)) {
        m_title = text->title;
        m_content = text->content;
    }
    // styleDocument() writes colours into the text itself, so a theme change needs rebuild() as
    // well as restyle().
    followThemeAndLanguage(this, [this] {
        restyle();
        rebuild();
    });
}

AgreementPage::~AgreementPage() = default;

QString AgreementPage::shownTitle() const
{
    return m_title.isEmpty() ? nimbrel::tr(agreementDefaultTitleKey(m_type)) : m_title;
}

void AgreementPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        // After the first frame.
        Timer::singleShot(Millis(0), this, [this] { reload(); });
    }
}

void AgreementPage::reload()
{
    spawn(kAgreementPageArea, loadAgreement());
}

// Serves the first show and the retry button. The page can be deleted during either wait, so
// members are touched afterwards only once self has been checked.
QCoro::Task<> AgreementPage::loadAgreement()
{
    const QPointer<AgreementPage> self(this);
    if (!m_loading) {
        m_loading = true;
        m_error.reset();
        rebuild();
    }
    // Noted before the fetch starts, since that may fill the cache meanwhile. It decides whether
    // this page waits for the network.
    const bool wasCached = cached(m_type).has_value();
    // Started before the wait, so download and transition run side by side: with nothing cached, a
    // 300 ms transition and a 500 ms reply take about 500 ms, not 800.
    QCoro::Task<std::optional<QString>> fetching = fetchWithAppClient(m_type);
    QCoro::Task<> waiting = waitForTransition();
    co_await waiting;
    if (!self) {
        // The fetch goes on without the page, so its text can be in the cache for the next
        // opening.
        spawn(kAgreementPageArea, std::move(fetching));
        co_return;
    }
    std::optional<QString> error;
    if (wasCached) {
        spawn(kAgreementPageArea, std::move(fetching));
    } else {
        error = co_await fetching;
        if (!self) {
            co_return;
        }
    }
    // Read after the waits, so a refresh that ended during the transition already shows. With
    // nothing cached, the fetch's message goes to m_error and rebuild() shows the error view.
    if (const std::optional<Text> text = cached(m_type)) {
        m_title = text->title;
        m_content = text->content;
        m_error.reset();
    } else {
        m_error = error;
    }
    m_loading = false;
    rebuild();
}

// Returns at once when the page is in no route or the route is not animating. Otherwise the first
// of three events ends the wait: animation finished, route destroyed or kTransitionWait over. The
// others may complete the same result again later, through their own copies of it.
QCoro::Task<> AgreementPage::waitForTransition()
{
    ModalRoute *route = ModalRoute::of(this);
    if (!route || !route->animation()->isAnimating()) {
        co_return;
    }
    PendingResult<bool> done;
    connect(route->animation(), &AnimationController::finished, route,
            [done]() mutable { done.complete(true); });
    // The application is the receiver here and for the timer, because the page and the route may
    // be gone by then.
    connect(route, &QObject::destroyed, QCoreApplication::instance(),
            [done]() mutable { done.complete(true); });
    Timer::singleShot(kTransitionWait, QCoreApplication::instance(),
                      [done]() mutable { done.complete(true); });
    co_await done;
}

void AgreementPage::restyle()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AuthPalette::current().background);
    setPalette(pal);
    styleLabel(m_titleLabel, kAgreementPageTitleSize, kAgreementPageTitleWeight, theme.textColor);
    styleLabel(m_errorLabel, kErrorTextSize, QFont::Normal, theme.secondaryText);
    // The page's text on the page's background, not the application's input look.
    m_body->setStyleSheet(
        u"QTextBrowser { background: %1; color: %2; border: none; border-radius: 0; padding: 0; "
        "font-size: %3px; }"_s
            .arg(AuthPalette::current().background.name(QColor::HexArgb),
                 theme.textColor.name(QColor::HexArgb))
            .arg(kBodyTextSize));
    QPalette bodyPalette = m_body->palette();
    bodyPalette.setColor(QPalette::Base, AuthPalette::current().background);
    bodyPalette.setColor(QPalette::Text, theme.textColor);
    m_body->setPalette(bodyPalette);
    QFont bodyFont = m_body->font();
    bodyFont.setPixelSize(kBodyTextSize);
    m_body->document()->setDefaultFont(bodyFont);
}

// Derives the view from the members alone, so it can run at any moment. Loading wins over an
// error, and an error over the text.
void AgreementPage::rebuild()
{
    m_titleLabel->setText(shownTitle());
    m_retry->setText(nimbrel::tr(u"retry"_s));
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_error) {
        m_errorLabel->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // Setting the Markdown replaces the document's content with its formats, so styleDocument()
    // has to run after it each time.
    m_body->setMarkdown(m_content);
    styleDocument(*m_body->document(), AppTheme::current());
    m_stack->setCurrentWidget(m_body);
}

// In a route the page closes that and sends no signal; elsewhere the owner has to act on
// closeRequested().
void AgreementPage::close()
{
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
        return;
    }
    Q_EMIT closeRequested();
}

} // namespace nimbrel
