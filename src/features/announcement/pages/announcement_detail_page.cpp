/*
 * Shows one announcement by fetching it anew and choosing among four views in a stack. The
 * constructor starts load(), which ends in the withdrawn text, in a link opened and the page
 * popped, or in render(). State lives in a few flags: body() derives the view from them and
 * showBody() applies it, so a change to a flag has to be followed by showBody(). When the web view
 * cannot be made or fails before its document has finished, showPlainText() drops it for good and
 * labels take over.
 */
#include "features/announcement/pages/announcement_detail_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/system_services.h"
#include "core/platform/web_view.h"
#include "core/services/api/api_config.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/announcement/providers/announcement_provider.h"
#include "features/announcement/utils/announcement_colors.h"
#include "features/announcement/utils/announcement_document.h"
#include "features/announcement/utils/announcement_time.h"
#include "features/announcement/widgets/announcement_app_bar.h"
#include "shared/widgets/in_app_browser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kAnnouncementDetailPageArea = u"Announcement";
constexpr int kAnnouncementDetailPageSpinner = 24;
constexpr int kWithdrawnSize = 14;
constexpr int kColumnMaxWidth = 760;
constexpr int kMarginSide = 18;
constexpr int kMarginTop = 20;
constexpr int kMarginBottom = 48;
constexpr int kAnnouncementDetailPageTitleSize = 22;
constexpr int kAnnouncementDetailPageTitleGap = 10;
constexpr int kAnnouncementDetailPageTimeSize = 13;
constexpr int kAnnouncementDetailPageTimeGap = 20;
constexpr int kAnnouncementDetailPageTextSize = 16;

void setLabelStyle(QLabel *label, int size, QFont::Weight weight, QRgb color)
{
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(p);
}

} // namespace

// Takes its texts by value because the coroutine can be suspended after the caller's own strings
// are gone.
QCoro::Task<> openAnnouncementLink(QWidget *context, QString address, Presentation presentation,
                                   std::optional<QString> title)
{
    if (presentation == Presentation::Standalone) {
        QCoro::Task<> browsing = InAppBrowser::open(context, address, title);
        co_await browsing;
        co_return;
    }
    // Only the copy is lowered for the scheme test; the path in the address may depend on its
    // case.
    const QString lower = address.toLower();
    if (!lower.startsWith(u"http://"_s) && !lower.startsWith(u"https://"_s)) {
        address.prepend(u"https://"_s);
    }
    // Strict mode rejects a malformed address instead of repairing it, and the host test catches
    // one that is nothing but a scheme.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        log(kAnnouncementDetailPageArea, u"an announcement link that is not an address was not opened"_s);
        co_return;
    }
    auto *launcher = platform().find<UrlLauncherService>();
    if (!launcher) {
        log(kAnnouncementDetailPageArea, u"no way to open links outside the application"_s);
        co_return;
    }
    QCoro::Task<bool> launching = launcher->launch(url);
    co_await launching;
}

AnnouncementDetailPage::AnnouncementDetailPage(qint64 announcementId,
                                               const std::optional<Announcement> &announcement,
                                               Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_announcementId(announcementId)
    , m_announcement(announcement)
    , m_presentation(presentation)
    , m_appBar(
          new AnnouncementAppBar(AnnouncementAppBar::Back::Shown, AnnouncementAppBar::Badge::Hidden, this))
    , m_stack(new QStackedWidget(this))
    , m_loadingView(new QWidget)
    , m_withdrawnText(new QLabel)
    , m_plainView(new QScrollArea)
    , m_plainTitle(new QLabel)
    , m_plainTime(new QLabel)
    , m_plainBody(new QLabel)
{
    setObjectName(u"announcementDetailPage"_s);
    setAutoFillBackground(true);
    connect(m_appBar, &AnnouncementAppBar::backClicked, this, [this] { popAnnouncementPage(this); });

    auto *loading = new QVBoxLayout(m_loadingView);
    loading->addStretch();
    loading->addWidget(new ProgressSpinner(kAnnouncementDetailPageSpinner, m_loadingView), 0,
                       Qt::AlignHCenter);
    loading->addStretch();

    m_withdrawnText->setObjectName(u"announcementWithdrawn"_s);
    m_withdrawnText->setAlignment(Qt::AlignCenter);
    m_withdrawnText->setWordWrap(true);

    m_plainView->setObjectName(u"announcementPlainText"_s);
    m_plainView->setFrameShape(QFrame::NoFrame);
    m_plainView->setWidgetResizable(true);
    m_plainView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // `outer` fills the scroll area while `column` inside it stops growing at 760 px, which keeps
    // lines readable in a wide window.
    auto *outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(outer);
    column->setMaximumWidth(kColumnMaxWidth);
    auto *text = new QVBoxLayout(column);
    text->setContentsMargins(kMarginSide, kMarginTop, kMarginSide, kMarginBottom);
    text->setSpacing(0);
    for (QLabel *label : {m_plainTitle, m_plainTime, m_plainBody}) {
        label->setWordWrap(true);
        // Plain text keeps a title or body that contains markup characters from being taken for
        // rich text by the label.
        label->setTextFormat(Qt::PlainText);
    }
    m_plainBody->setObjectName(u"announcementPlainBody"_s);
    m_plainBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_plainBody->setContextMenuPolicy(Qt::DefaultContextMenu);
    text->addWidget(m_plainTitle);
    text->addSpacing(kAnnouncementDetailPageTitleGap);
    text->addWidget(m_plainTime);
    text->addSpacing(kAnnouncementDetailPageTimeGap);
    text->addWidget(m_plainBody);
    text->addStretch();
    centre->addWidget(column, 1);
    m_plainView->setWidget(outer);
    // Scroll area, viewport and content would each paint a ground of their own; with the fill off
    // the page's canvas colour shows through.
    m_plainView->viewport()->setAutoFillBackground(false);
    outer->setAutoFillBackground(false);

    // The web view is not among these: render() adds it to the stack when it is first needed.
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_withdrawnText);
    m_stack->addWidget(m_plainView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_stack, 1);

    followThemeAndLanguage(this, [this] { onThemeOrLanguage(); });
    // m_loading starts out true, so this shows the spinner until load() has an answer.
    showBody();
    spawn(kAnnouncementDetailPageArea, load());
}

AnnouncementDetailPage::~AnnouncementDetailPage() = default;

// The order of the tests matters: withdrawn outranks loading, and loading outranks a finished
// body. During load() a fallback may thus set m_plainText early and the spinner still stays until
// m_loading is cleared.
AnnouncementDetailPage::Body AnnouncementDetailPage::body() const
{
    if (m_withdrawn) {
        return Body::Withdrawn;
    }
    if (m_loading) {
        return Body::Loading;
    }
    // The web view pointer is a QPointer and may be null without the fallback having been chosen;
    // the spinner stands in for that case.
    if (m_plainText || !m_webView) {
        return m_plainText ? Body::PlainText : Body::Loading;
    }
    return Body::WebView;
}

// Fetches the record even when the list handed one over, and shows nothing of the old one
// meanwhile.
QCoro::Task<> AnnouncementDetailPage::load()
{
    // Lives in the coroutine's own frame, so it can still be asked after the page has been deleted
    // during a wait. No member may be touched before that check.
    const QPointer<AnnouncementDetailPage> self(this);
    QCoro::Task<std::optional<Announcement>> fetching =
        providerContainer().read(announcementSummaryProvider).fetchDetail(m_announcementId);
    const std::optional<Announcement> fetched = co_await fetching;
    if (!self) {
        co_return;
    }
    // No record means withdrawn, deleted or a failed request; the three are not told apart here.
    if (!fetched) {
        m_loading = false;
        m_withdrawn = true;
        showBody();
        co_return;
    }
    // m_loading stays true on this path, so the spinner remains until the link has been dealt with
    // and the page goes.
    if (fetched->isLink()) {
        QCoro::Task<> opening = openAnnouncementLink(this, fetched->linkUrl, m_presentation, fetched->title);
        co_await opening;
        if (self) {
            popAnnouncementPage(this);
        }
        co_return;
    }
    // Stored before render(), because the plain-text fallback and a later redraw for the theme
    // read m_announcement.
    m_announcement = fetched;
    render(*fetched, AppTheme::current().isDark());
    // Cleared only after render() has settled on a web view or plain text, so showBody() finds the
    // final choice.
    m_loading = false;
    showBody();
}

// Creates the web view on the first call and reuses it later; a redraw for another brightness only
// loads a new document into it.
void AnnouncementDetailPage::render(const Announcement &announcement, bool dark)
{
    m_renderedDark = dark;
    // Until the new document has finished, an error counts as a failed render again, also on a
    // redraw.
    m_pageLoaded = false;
    if (!m_webView) {
        auto *service = platform().find<WebViewService>();
        WebView *view = service ? service->createView(nullptr) : nullptr;
        if (!view) {
            log(kAnnouncementDetailPageArea, u"WebView render failed: no web view on this system"_s);
            showPlainText();
            return;
        }
        m_webView = view;
        view->setObjectName(u"announcementWebView"_s);
        m_stack->addWidget(view);
        // The delegate has no receiver object that would end it with the page, as the connections
        // below have, hence the guarded pointer.
        const QPointer<AnnouncementDetailPage> self(this);
        // Only the page's own document is ever loaded: every followed link is decided here.
        view->setNavigationDelegate([self](const QUrl &url) {
            if (self && announcementLinkAction(url) == AnnouncementLinkAction::OpenOutside) {
                spawn(kAnnouncementDetailPageArea,
                      openAnnouncementLink(self, url.toString(), self->m_presentation));
            }
            return NavigationDecision::Prevent;
        });
        connect(view, &WebView::pageFinished, this, [this] { m_pageLoaded = true; });
        connect(view, &WebView::resourceError, this, [this](const QString &error) {
            // An error after the document has finished leaves it on show. The second test covers a
            // view that is already given up: it lives on until deleteLater() takes effect and may
            // still report errors.
            if (!m_pageLoaded && !m_plainText) {
                log(kAnnouncementDetailPageArea, u"WebView render failed: "_s + error);
                showPlainText();
            }
        });
    }
    // The API origin is the base address, against which relative paths in the body are resolved.
    m_webView->loadHtml(announcementHtml(announcement, dark), QUrl(ApiConfig::apiOrigin() + u"/"_s));
}

void AnnouncementDetailPage::showPlainText()
{
    if (m_webView) {
        // This can run inside a signal of the view itself, so the view must not be deleted on the
        // spot. The pointer is cleared at once so that body() and a theme change stop using it.
        m_webView->deleteLater();
        m_webView = nullptr;
    }
    // Nothing sets this back to false: once in plain text, the page stays there.
    m_plainText = true;
    showBody();
}

void AnnouncementDetailPage::showBody()
{
    switch (body()) {
    case Body::Withdrawn:
        m_stack->setCurrentWidget(m_withdrawnText);
        break;
    case Body::Loading:
        m_stack->setCurrentWidget(m_loadingView);
        break;
    case Body::PlainText:
        // The labels are filled on each call rather than once, so text that depends on the
        // language is renewed when onThemeOrLanguage() ends here.
        if (m_announcement) {
            m_plainTitle->setText(m_announcement->title);
            m_plainTime->setText(announcementFeedTime(m_announcement->publishedAt));
            m_plainBody->setText(announcementPlainText(m_announcement->content));
        }
        m_stack->setCurrentWidget(m_plainView);
        break;
    case Body::WebView:
        m_stack->setCurrentWidget(m_webView);
        break;
    }
}

void AnnouncementDetailPage::onThemeOrLanguage()
{
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();
    QPalette page = palette();
    page.setColor(QPalette::Window, theme.canvas);
    setPalette(page);
    m_appBar->setFill(theme.canvas);
    m_withdrawnText->setText(nimbrel::tr(u"an_withdrawn"_s));
    setLabelStyle(m_withdrawnText, kWithdrawnSize, QFont::Normal, theme.secondaryText.rgba());
    const QRgb text = dark ? announcement_colors::kTextDark : announcement_colors::kTextLight;
    setLabelStyle(m_plainTitle, kAnnouncementDetailPageTitleSize, QFont::Bold, text);
    setLabelStyle(m_plainTime, kAnnouncementDetailPageTimeSize, QFont::Normal,
                  dark ? announcement_colors::kSecondaryDark : announcement_colors::kSecondaryLight);
    setLabelStyle(m_plainBody, kAnnouncementDetailPageTextSize, QFont::Normal, text);
    // Reloads only when the brightness differs from the rendered one: light to dark does, one dark
    // theme to another does not. Before the first render m_renderedDark is empty and load() takes
    // the brightness current at that time.
    if (m_renderedDark && *m_renderedDark != dark && m_announcement && m_webView) {
        render(*m_announcement, dark);
    }
    showBody();
}

} // namespace nimbrel
