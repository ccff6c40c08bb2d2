/*
 * Shows a web page on a sheet inside a modal route, under a header with an address pill and a
 * progress line. Signals of the web view update the page fields, and changed() hands these to the
 * pill and the line and emits stateChanged(). A drag on the header goes through dragStart(),
 * dragUpdate() and dragEnd(), which either closes the route or starts the settle animation. Two
 * offsets are kept: m_dragOffset follows the pointer and sets the dimming, while m_shownOffset
 * places the sheet and lags behind while the sheet slides back.
 */
#include "shared/widgets/in_app_browser.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/share_sheet.h"
#include "core/platform/system_services.h"
#include "core/platform/web_view.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/shapes.h"
#include "core/widgets/snack_bar_host.h"
#include "shared/utils/link_utils.h"
#include "shared/widgets/browser_options_sheet.h"
#include "shared/widgets/circle_icon_button.h"
#include "shared/widgets/shared_colors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr Millis kRouteDuration = 300ms;
constexpr Millis kInAppBrowserSettleDuration = 200ms;
constexpr double kRestingDim = 0.5;
constexpr double kDimFadeDistance = 300;
constexpr double kMinDimShare = 0.3;
constexpr double kScaleDistance = 2000;
constexpr double kMinScale = 0.95;
constexpr double kInAppBrowserSheetRadius = 12;
constexpr int kInAppBrowserHandleWidth = 36;
constexpr int kInAppBrowserHandleHeight = 5;
constexpr int kButtonDiameter = 36;
constexpr int kButtonIcon = 20;
constexpr int kInAppBrowserPillHeight = 36;
constexpr int kProgressLineHeight = 2;
constexpr int kHeaderSidePadding = 12;
constexpr int kInAppBrowserHeaderGap = 8;
constexpr int kDomainFontPx = 15;
constexpr int kLockSize = 14;
constexpr int kInAppBrowserSpinnerSize = 14;
constexpr Millis kInAppBrowserSpinnerStep = 50ms;
// A press that moves this far vertically starts a drag.
constexpr double kInAppBrowserDragSlopPx = 4;
// The release speed is measured over the last moves of this span.
constexpr qint64 kVelocityWindowMs = 100;
const QString kCopySnackKey = QStringLiteral("link_copied");
constexpr Millis kCopySnackDuration = 1s;
constexpr double kCopySnackRadius = 10;

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Looks at the scheme alone; it says nothing about whether the page loaded or its certificate was
// accepted.
bool isSecureAddress(const QString &url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

// ---- address pill and progress line ------------------------------------------------------------

class BrowserAddressPill : public QWidget {
public:
    explicit BrowserAddressPill(QWidget *parent)
        : QWidget(parent)
        , m_spinner(new Timer(this))
    {
        setObjectName(QStringLiteral("browserAddressPill"));
        setFixedHeight(kInAppBrowserPillHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spinner->setSingleShot(false);
        m_spinner->setInterval(kInAppBrowserSpinnerStep);
        connect(m_spinner, &Timer::timeout, this, [this] {
            // A step of 30 degrees each 50 ms makes a full turn in 12 steps, or 600 ms.
            m_spinAngle = (m_spinAngle + 30) % 360;
            update();
        });
    }

    void setState(const QString &domain, bool secure, bool loading)
    {
        m_domain = domain;
        m_secure = secure;
        m_loading = loading;
        // A running timer is left alone, since this is called again with each progress report
        // during a load.
        if (loading && !m_spinner->isActive()) {
            m_spinner->start();
        } else if (!loading) {
            m_spinner->stop();
        }
        update();
    }
    const QString &domain() const { return m_domain; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.inputFill);
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);

        QFont font = theme.text(TextRole::BodyMedium).font(p.font());
        font.setPixelSize(kDomainFontPx);
        const QFontMetrics metrics(font);
        const int lockSpace = m_secure ? kLockSize + kInAppBrowserHeaderGap / 2 : 0;
        const int spinSpace = m_loading ? kInAppBrowserSpinnerSize + kInAppBrowserHeaderGap / 2 : 0;
        // Taking off the height keeps the text clear of the two rounded ends, each half the height
        // wide. A pill 300 wide that is secure and loading leaves 300 - 36 - 18 - 18 = 228 for the
        // domain; the floor of 0 covers a very narrow pill.
        const int maxText = std::max(0, width() - height() - lockSpace - spinSpace);
        const QString text = metrics.elidedText(m_domain, Qt::ElideRight, maxText);
        const int total = lockSpace + metrics.horizontalAdvance(text) + spinSpace;
        // Lock, text and spinner are centred as one group, so the text shifts when the lock or the
        // spinner comes or goes.
        int x = (width() - total) / 2;
        const int midY = height() / 2;
        if (m_secure) {
            paintGlyph(p, Glyph::Lock, QRectF(x, midY - kLockSize / 2.0, kLockSize, kLockSize),
                       theme.secondaryText);
            x += lockSpace;
        }
        p.setFont(font);
        p.setPen(theme.textColor);
        const int textWidth = metrics.horizontalAdvance(text);
        p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += textWidth + kInAppBrowserHeaderGap / 2;
        if (m_loading) {
            ProgressSpinner::paint(p,
                                   QRectF(x, midY - kInAppBrowserSpinnerSize / 2.0, kInAppBrowserSpinnerSize,
                                          kInAppBrowserSpinnerSize),
                                   theme.secondaryText, 2, m_spinAngle);
        }
    }

private:
    Timer *m_spinner;
    QString m_domain;
    bool m_secure = false;
    bool m_loading = false;
    int m_spinAngle = 0;
};

class BrowserProgressLine : public QWidget {
public:
    explicit BrowserProgressLine(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("browserProgress"));
        setFixedHeight(kProgressLineHeight);
    }

    // The progress is a share from 0 to 1; paintEvent() clamps it, so a value outside that range
    // cannot draw past the strip.
    void setState(bool loading, double progress)
    {
        m_loading = loading;
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_loading) {
            return; // an empty strip keeps the page where it is
        }
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        QColor track = theme.brand();
        track.setAlphaF(0.2f);
        p.fillRect(rect(), track);
        p.fillRect(QRectF(0, 0, width() * std::clamp(m_progress, 0.0, 1.0), height()), theme.brand());
    }

private:
    bool m_loading = false;
    double m_progress = 0;
};

// ---- header ------------------------------------------------------------------------------------

class InAppBrowser::Header : public QWidget {
public:
    explicit Header(InAppBrowser *browser)
        : QWidget(browser->m_sheet)
        , m_browser(browser)
    {
        setObjectName(QStringLiteral("browserHeader"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::current().divider);
        const QRectF handle((width() - kInAppBrowserHandleWidth) / 2.0, kInAppBrowserHeaderGap,
                            kInAppBrowserHandleWidth, kInAppBrowserHandleHeight);
        p.drawRoundedRect(handle, kInAppBrowserHandleHeight / 2.0, kInAppBrowserHandleHeight / 2.0);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            return QWidget::mousePressEvent(event);
        }
        m_pressed = true;
        // Screen coordinates are needed because the header moves with the sheet during a drag;
        // positions relative to the header would shift under a pointer that stands still.
        m_startY = event->globalPosition().y();
        m_lastY = m_startY;
        m_samples.clear();
        addSample(m_startY);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed) {
            return;
        }
        const double y = event->globalPosition().y();
        if (!m_browser->isDragging()) {
            if (std::abs(y - m_startY) < kInAppBrowserDragSlopPx) {
                return;
            }
            m_browser->dragStart();
        }
        // Moves below the threshold leave m_lastY at the press, so the first update carries the
        // whole distance. After a press at 200, a move to 203 is ignored and one to 206 passes on
        // 6.
        m_browser->dragUpdate(y - m_lastY);
        m_lastY = y;
        addSample(y);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed || event->button() != Qt::LeftButton) {
            return;
        }
        m_pressed = false;
        if (m_browser->isDragging()) {
            // The release counts as a sample too, so a pointer that rested before letting go is
            // measured as slow. After half a second at one spot, the last move and the release are
            // the two samples left, and the speed is 0.
            addSample(event->globalPosition().y());
            m_browser->dragEnd(velocity());
        }
        event->accept();
    }

private:
    void addSample(double y)
    {
        const qint64 now = clock().monotonicMs();
        m_samples.push_back({now, y});
        // Old samples go from the front, but two always stay, because velocity() needs a pair to
        // measure between.
        while (m_samples.size() > 2 && now - m_samples.front().first > kVelocityWindowMs) {
            m_samples.pop_front();
        }
    }

    // Downward speed over the recent moves, in pixels per second.
    double velocity() const
    {
        if (m_samples.size() < 2) {
            return 0;
        }
        const auto &[t0, y0] = m_samples.front();
        const auto &[t1, y1] = m_samples.back();
        // Two samples can fall in the same millisecond, and the floor of 1 avoids dividing by
        // zero. A move of 90 pixels in 60 ms gives 1500 pixels per second.
        const qint64 dt = std::max<qint64>(1, t1 - t0);
        return (y1 - y0) * 1000.0 / double(dt);
    }

    InAppBrowser *m_browser;
    bool m_pressed = false;
    double m_startY = 0;
    double m_lastY = 0;
    // Pairs of monotonic milliseconds and screen y, oldest first.
    std::deque<std::pair<qint64, double>> m_samples;
};

// ---- the sheet ---------------------------------------------------------------------------------

namespace {

class BrowserSheet : public QWidget {
public:
    explicit BrowserSheet(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("browserSheet"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only this path is filled, so the dimmed area behind the sheet shows at the two cut
        // corners.
        const QPainterPath path = topRoundedRect(QRectF(rect()), kInAppBrowserSheetRadius);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, AppTheme::current().canvas);
    }
};

} // namespace

// ---- the browser -------------------------------------------------------------------------------

QCoro::Task<> InAppBrowser::open(QWidget *context, QString url, std::optional<QString> title)
{
    // Finishes when the route delivers its result, or at once when no route could be pushed.
    ModalRoute *route = push(context, std::move(url), std::move(title));
    if (!route) {
        co_return;
    }
    auto resultTask = route->result();
    co_await resultTask;
}

ModalRoute *InAppBrowser::push(QWidget *context, QString url, std::optional<QString> title)
{
    ModalOptions options;
    options.barrierColor = QColor::fromRgba(kBrowserBarrier);
    options.barrierDismissible = true;
    options.transition = ModalTransition::SlideUp;
    options.placement = ModalPlacement::Fill;
    options.duration = kRouteDuration;
    options.curve = QEasingCurve::OutCubic;
    return ModalRoute::push(context, new InAppBrowser(LinkUtils::withWebScheme(url), title), options);
}

// Members are built in the order the class declares them, whatever the order of this list. The
// header takes m_sheet as its parent and the pill takes m_header, so the class must declare them
// in that order. m_url is the address loaded first; m_currentUrl starts equal to it and then
// follows the page.
InAppBrowser::InAppBrowser(const QString &url, const std::optional<QString> &title, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_currentUrl(url)
    , m_pageTitle(title.value_or(QString()))
    , m_secure(isSecureAddress(url))
    , m_settle(new AnimationController(kInAppBrowserSettleDuration, this))
    , m_sheet(new BrowserSheet(this))
    , m_header(new Header(this))
    , m_pill(new BrowserAddressPill(m_header))
    , m_progressLine(new BrowserProgressLine(m_sheet))
{
    setObjectName(QStringLiteral("inAppBrowser"));

    auto *close = new CircleIconButton(Glyph::Close, kButtonDiameter, kButtonIcon, m_header);
    close->setObjectName(QStringLiteral("browserCloseButton"));
    connect(close, &QAbstractButton::clicked, this, &InAppBrowser::closeBrowser);
    auto *more = new CircleIconButton(Glyph::MoreHorizontal, kButtonDiameter, kButtonIcon, m_header);
    more->setObjectName(QStringLiteral("browserMoreButton"));
    connect(more, &QAbstractButton::clicked, this, [this] { spawn(u"WebView", showMoreOptions()); });

    auto *row = new QHBoxLayout(m_header);
    // The top margin of 8 * 2 + 5 = 21 leaves room for the handle, which the header paints from y
    // = 8 to 13. With the buttons and the bottom margin the header is 21 + 36 + 8 = 65 high.
    row->setContentsMargins(kHeaderSidePadding, kInAppBrowserHeaderGap * 2 + kInAppBrowserHandleHeight,
                            kHeaderSidePadding, kInAppBrowserHeaderGap);
    row->setSpacing(kInAppBrowserHeaderGap);
    row->addWidget(close);
    row->addWidget(m_pill, 1);
    row->addWidget(more);

    auto *column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_progressLine);

    // Runs after the pill and the progress line exist, because the handlers connected in it call
    // changed(), which uses both.
    initWebView();
    // Without a web view an empty widget takes the stretch, which keeps the header at the top and
    // the sheet filled.
    column->addWidget(m_webView ? static_cast<QWidget *>(m_webView) : new QWidget(m_sheet), 1);

    m_settle->setCurve(QEasingCurve::OutQuad);
    connect(m_settle, &AnimationController::valueChanged, this, [this] {
        // Blends from the offset at release to m_dragOffset, which dragEnd() has set to 0: a sheet
        // let go at 80 stands at 40 when the curved value is 0.5.
        m_shownOffset = m_animFrom + (m_dragOffset - m_animFrom) * m_settle->curvedValue();
        placeSheet();
    });
    // Gives the pill and the line their first state.
    changed();
}

InAppBrowser::~InAppBrowser() = default;

void InAppBrowser::initWebView()
{
    auto *service = platform().find<WebViewService>();
    // Without the service the browser still opens, with its header and an empty body; the code
    // that uses m_webView later checks it for null.
    if (!service) {
        log(u"WebView", QStringLiteral("Error: ") + notAvailableError(Component::WebView));
        return;
    }
    m_webView = service->createView(m_sheet);
    m_webView->setObjectName(QStringLiteral("browserWebView"));
    m_webView->setNavigationDelegate([](const QUrl &url) {
        // A system link goes to the launcher and is kept out of the view in either case; with no
        // launcher it is simply dropped. The delegate captures nothing, so it does not depend on
        // the browser's lifetime.
        if (LinkUtils::isSystemLink(url.toString())) {
            if (auto *launcher = platform().find<UrlLauncherService>()) {
                spawn(u"WebView", launcher->launch(url));
            }
            return NavigationDecision::Prevent;
        }
        // Pages lead only to other web pages.
        return isWebScheme(url) ? NavigationDecision::Navigate : NavigationDecision::Prevent;
    });
    connect(m_webView, &WebView::pageStarted, this, [this](const QUrl &url) {
        m_loading = true;
        // Address and lock are set at the start, so the pill names the new page while it loads,
        // and again at the end in case the final address differs.
        m_currentUrl = url.toString();
        m_secure = isSecureAddress(m_currentUrl);
        changed();
    });
    connect(m_webView, &WebView::progressChanged, this, [this](int percent) {
        // Percent becomes a share, 45 giving 0.45. Reaching 100 ends the loading state here,
        // without waiting for pageFinished.
        m_progress = percent / 100.0;
        m_loading = percent < 100;
        changed();
    });
    connect(m_webView, &WebView::pageFinished, this, [this](const QUrl &url) {
        m_loading = false;
        m_currentUrl = url.toString();
        m_secure = isSecureAddress(m_currentUrl);
        const QString title = m_webView->title();
        // A page without a title leaves the earlier one in place, be it the caller's or that of a
        // previous page.
        if (!title.isEmpty()) {
            m_pageTitle = title;
        }
        updateNavigationState();
        changed();
    });
    connect(m_webView, &WebView::resourceError, this,
            [](const QString &description) { log(u"WebView", QStringLiteral("Error: ") + description); });
    // Loading starts last, once the delegate and the connections are in place, so no early signal
    // or navigation is missed.
    m_webView->loadUrl(QUrl(m_url));
}

void InAppBrowser::updateNavigationState()
{
    if (!m_webView) {
        return;
    }
    m_canGoBack = m_webView->canGoBack();
    m_canGoForward = m_webView->canGoForward();
}

// Has to follow each change to the address, lock or loading fields; the pill and the line hold
// their own copies and do not see the fields change.
void InAppBrowser::changed()
{
    m_pill->setState(domainOf(m_currentUrl), m_secure, m_loading);
    m_progressLine->setState(m_loading, m_progress);
    Q_EMIT stateChanged();
}

QString InAppBrowser::domainOf(const QString &url)
{
    const QUrl parsed(url);
    QString host = parsed.host();
    // Text with no host to show is returned whole, so the pill still has something to display.
    if (!parsed.isValid() || host.isEmpty()) {
        return url;
    }
    // Only a leading "www." goes: "newwww.example" keeps its name.
    if (host.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        host = host.mid(4);
    }
    return host;
}

double InAppBrowser::backgroundOpacity(double dragOffset)
{
    // The dimming is 0.5 at rest and 0.25 after 150 pixels. The share stops falling at 0.3,
    // reached at 210 pixels, so the dimming never drops below 0.15.
    return kRestingDim * std::clamp(1.0 - dragOffset / kDimFadeDistance, kMinDimShare, 1.0);
}

double InAppBrowser::sheetScale(double dragOffset)
{
    // Shrinks by 1% for each 20 pixels and stops at 0.95, which is reached at 100 pixels.
    return std::clamp(1.0 - dragOffset / kScaleDistance, kMinScale, 1.0);
}

void InAppBrowser::dragStart()
{
    m_dragging = true;
    // A settle animation still running would go on writing m_shownOffset against the pointer.
    m_settle->stop();
}

void InAppBrowser::dragUpdate(double dy)
{
    // The lower bound keeps an upward drag from lifting the sheet above its resting place.
    m_dragOffset = std::clamp(m_dragOffset + dy, 0.0, kMaxDragOffset);
    if (m_dragging) {
        m_shownOffset = m_dragOffset;
        placeSheet();
    }
    update();
    Q_EMIT stateChanged();
}

void InAppBrowser::dragEnd(double downwardVelocity)
{
    // Either is enough: a long slow drag or a short fast flick. The offset is left as it is, so
    // the sheet does not jump back before the route closes.
    if (m_dragOffset > kCloseDistance || downwardVelocity > kCloseVelocity) {
        closeBrowser();
        return;
    }
    // This is both the target of the settle animation and the value the dimming is painted from;
    // m_shownOffset keeps the released position.
    m_dragOffset = 0;
    m_dragging = false;
    // The sheet slides back; the dimming returns at once.
    m_animFrom = m_shownOffset;
    // m_animFrom has to be set before this rewind, since a value change computes m_shownOffset
    // from it. At the start of the curve that gives the released offset again, so the sheet does
    // not jump.
    m_settle->setValue(0);
    m_settle->forward();
    update();
    Q_EMIT stateChanged();
}

void InAppBrowser::closeBrowser()
{
    // Used by the close button and by dragEnd(); does nothing when the browser is not inside a
    // route.
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close();
    }
}

QCoro::Task<> InAppBrowser::showMoreOptions()
{
    const QPointer<InAppBrowser> self(this);
    // Back and forward are read afresh here, as the history may have changed since the last page
    // finished.
    updateNavigationState();
    if (!self) {
        co_return;
    }
    BrowserOptionsSheet::Model model;
    model.title = m_pageTitle;
    model.url = m_currentUrl;
    model.canGoBack = m_canGoBack;
    model.canGoForward = m_canGoForward;
    // The callback holds the guarded pointer instead of `this`, because an option may be chosen
    // after the browser has been deleted.
    auto *options = new BrowserOptionsSheet(model, [self](BrowserOption option) {
        if (self) {
            self->runOption(option);
        }
    });
    BottomSheetOptions sheet;
    sheet.background = QColor(Qt::transparent);
    sheet.scrollControlled = true;
    auto showModalBottomSheetTask = showModalBottomSheet(this, options, sheet);
    co_await showModalBottomSheetTask;
}

void InAppBrowser::runOption(BrowserOption option)
{
    switch (option) {
    case BrowserOption::Back:
        if (m_webView) {
            m_webView->goBack();
        }
        break;
    case BrowserOption::Forward:
        if (m_webView) {
            m_webView->goForward();
        }
        break;
    case BrowserOption::Refresh:
        if (m_webView) {
            m_webView->reload();
        }
        break;
    case BrowserOption::CopyLink:
        // Copying, sharing and opening outside use the address the view shows now, not the one the
        // browser was opened with.
        QGuiApplication::clipboard()->setText(m_currentUrl);
        SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(kCopySnackKey))
                                     .withDuration(kCopySnackDuration)
                                     .withRadius(kCopySnackRadius));
        break;
    case BrowserOption::Share:
        if (auto *share = platform().find<ShareSheetService>()) {
            spawn(u"WebView", share->shareText(m_currentUrl));
        } else {
            log(u"WebView", notAvailableError(Component::ShareSheet));
        }
        break;
    case BrowserOption::OpenInBrowser:
        if (auto *launcher = platform().find<UrlLauncherService>()) {
            spawn(u"WebView", launcher->launch(QUrl(m_currentUrl)));
        } else {
            log(u"WebView", notAvailableError(Component::UrlLauncher));
        }
        break;
    }
}

void InAppBrowser::placeSheet()
{
    // In a browser of 1000 by 800, an offset of 60 gives a scale of 0.97 and a sheet of 970 by 776
    // at y = 60.
    const double scale = sheetScale(m_shownOffset);
    const QRect target(0, int(std::lround(m_shownOffset)), int(std::lround(width() * scale)),
                       int(std::lround(height() * scale)));
    // An unchanged rectangle is skipped, which spares the web view and the header a new layout.
    if (m_sheet->geometry() != target) {
        m_sheet->setGeometry(target);
    }
}

void InAppBrowser::resizeEvent(QResizeEvent *)
{
    // The sheet is in no layout of the browser, so its size has to be set by hand whenever the
    // browser's changes.
    placeSheet();
}

void InAppBrowser::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor dim(Qt::black);
    // Uses m_dragOffset and not m_shownOffset, which is why a released sheet gets its full dimming
    // back while it is still sliding.
    dim.setAlphaF(float(backgroundOpacity(m_dragOffset)));
    p.fillRect(rect(), dim);
}

void InAppBrowser::mousePressEvent(QMouseEvent *event)
{
    // Clicks anywhere on the page stay here, off the barrier.
    event->accept();
}

} // namespace nimbrel
