/*
 * Shows an animated start screen and leaves it once the sign-in status is settled. Construction
 * starts the entrance clock and sends a ping; from then on a repeating timer asks for repaints
 * while the page is visible. The paint code derives opacity, scale and spinner angle from the
 * clock, so no animation state is stored between frames. Separately, onAuthStatus passes the first
 * settled status to navigate, which waits briefly and then sends the router to the home or login
 * route.
 */
#include "features/splash/pages/splash_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "shared/navigation/app_navigation.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kSplashPageArea = u"Splash";
constexpr auto kSplashPageFrameInterval = 16ms;
constexpr auto kSpinnerTurn = 1400ms;

constexpr int kSplashPageLogoSide = 120;
constexpr int kLogoRadius = 28;
constexpr int kSplashPageLogoToName = 24;
constexpr int kNameToSlogan = 8;
constexpr int kSloganToSpinner = 48;
constexpr int kSplashPageNameSize = 28;
constexpr int kSplashPageNameWeight = 600;
constexpr double kNameSpacing = 2;
constexpr int kSloganSize = 14;
constexpr double kSloganSpacing = 4;
constexpr int kSplashPageSpinnerSide = 24;
constexpr double kSplashPageSpinnerStroke = 2;
constexpr double kSpinnerOpacity = 0.6;
constexpr double kSpinnerSweepDegrees = 270;
constexpr double kScaleFrom = 0.8;

const QString kLogoPath = QStringLiteral(":/assets/logo.png");

} // namespace

SplashPage::SplashPage(QWidget *parent)
    : QWidget(parent)
    , m_logo(kLogoPath)
{
    setObjectName(QStringLiteral("splashPage"));
    // The timer must repeat, because each timeout produces just one frame.
    m_frame.setSingleShot(false);
    connect(&m_frame, &Timer::timeout, this, &SplashPage::tick);
    // The entrance counts from construction, not from the first show, so a page shown late starts
    // part of the way through.
    m_startMs = clock().monotonicMs();
    requestPermissions();
}

SplashPage::~SplashPage() = default;

void SplashPage::onAuthStatus(AuthStatus status)
{
    // These two mean the answer is still open. Any other status counts as settled and goes on to
    // navigate.
    if (status == AuthStatus::Initial || status == AuthStatus::Loading) {
        return;
    }
    navigate(status);
}

// Elapsed time over 800 ms, held within 0 and 1: 400 ms gives 0.5, and anything past 800 ms stays
// at 1. The monotonic clock keeps a change of the system time from making the animation jump.
double SplashPage::entranceProgress() const
{
    const double elapsed = double(clock().monotonicMs() - m_startMs);
    return std::clamp(elapsed / double(kEntranceDuration.count()), 0.0, 1.0);
}

double SplashPage::opacity() const
{
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // A cubic ease-out: fast at first, then slowing down. The last point must be (1, 1) for the
    // curve to end at full opacity.
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return easeOut.valueForProgress(entranceProgress());
}

double SplashPage::scale() const
{
    // Goes from 0.8 to 1.0, but OutBack overshoots its end before settling, so the content is
    // briefly larger than full size.
    return kScaleFrom +
           (1.0 - kScaleFrom) * QEasingCurve(QEasingCurve::OutBack).valueForProgress(entranceProgress());
}

void SplashPage::requestPermissions()
{
    if (m_permissionsRequested) {
        return;
    }
    // Set before the request goes out, so any later call returns at once.
    m_permissionsRequested = true;
    NIMBREL_CHECK(hasProviderContainer(), return );
    // The first network access of the process; what it answers does not matter.
    spawn(kSplashPageArea, pingServer(providerContainer().read(apiClientProvider)));
}

// Static, so the coroutine holds no pointer to the page and does not depend on its lifetime. The
// client is held by reference and must outlive the request. The path and the task are locals of
// the coroutine, which keeps them alive while it is suspended.
QCoro::Task<> SplashPage::pingServer(ApiClient &api)
{
    const QString path = QStringLiteral("/ping");
    auto getTask = api.get(path);
    co_await getTask;
}

void SplashPage::navigate(AuthStatus status)
{
    if (m_navigated) {
        return;
    }
    // Set before the delay, not after it: the first settled status fixes the target, and another
    // one arriving within the 300 ms changes nothing.
    m_navigated = true;
    // Only Authenticated leads home; every other status that gets here goes to the login route.
    const QString target =
        status == AuthStatus::Authenticated ? QStringLiteral("/home") : QStringLiteral("/login");
    // Destroying the page cancels the timer: a page no longer shown leads nowhere.
    Timer::singleShot(kNavigationDelay, this, [this, target] {
        if (Router *router = AppNavigation::routerOf(this)) {
            log(kSplashPageArea, QStringLiteral("leaving for ") + target);
            router->go(target);
        }
    });
}

void SplashPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Frames are requested only between show and hide, so a hidden page causes no repaints. The
    // timer keeps running after the entrance because the spinner still turns.
    m_frame.start(kSplashPageFrameInterval);
}

void SplashPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frame.stop();
}

void SplashPage::tick()
{
    update();
}

void SplashPage::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const QColor &background = theme.canvas;
    const QColor &textColor = theme.textColor;

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.fillRect(rect(), background);

    const QFont nameFont = pixelFont(kSplashPageNameSize, kSplashPageNameWeight, kNameSpacing, font());
    const QFont sloganFont = pixelFont(kSloganSize, QFont::Normal, kSloganSpacing, font());
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics sloganMetrics(sloganFont);
    // Adds up to 224 px plus the two text heights. The sum must list the same parts as the y steps
    // below, or the column would sit off centre.
    const int columnHeight = kSplashPageLogoSide + kSplashPageLogoToName + nameMetrics.height() +
                             kNameToSlogan + sloganMetrics.height() + kSloganToSpinner +
                             kSplashPageSpinnerSide;

    // Moving the origin to the centre first makes the scale grow outwards from there. All
    // coordinates below are relative to that point, which is why y starts at minus half the column
    // height.
    painter.translate(rect().center());
    painter.scale(scale(), scale());
    painter.setOpacity(opacity());
    int y = -columnHeight / 2;

    const QRect logoRect(-kSplashPageLogoSide / 2, y, kSplashPageLogoSide, kSplashPageLogoSide);
    // If the logo could not be loaded, a rounded tile in the brand colour takes the same space.
    if (!m_logo.isNull()) {
        painter.drawPixmap(logoRect, m_logo);
    } else {
        QPainterPath tile;
        tile.addRoundedRect(logoRect, kLogoRadius, kLogoRadius);
        painter.fillPath(tile, theme.brand());
    }
    y += kSplashPageLogoSide + kSplashPageLogoToName;

    painter.setPen(textColor);
    painter.setFont(nameFont);
    // The text boxes span the page's full width around the origin, so centring in them centres the
    // text on the page.
    const QRect nameRect(-width() / 2, y, width(), nameMetrics.height());
    painter.drawText(nameRect, Qt::AlignCenter, nimbrel::tr(QStringLiteral("app_name")));
    y += nameMetrics.height() + kNameToSlogan;

    painter.setPen(theme.secondaryText);
    painter.setFont(sloganFont);
    const QRect sloganRect(-width() / 2, y, width(), sloganMetrics.height());
    painter.drawText(sloganRect, Qt::AlignCenter, nimbrel::tr(QStringLiteral("ui_splash_slogan")));
    y += sloganMetrics.height() + kSloganToSpinner;

    QColor spinner = theme.brand();
    // This alpha multiplies with the painter's opacity, so the spinner fades in with the rest and
    // ends at 0.6.
    spinner.setAlphaF(float(kSpinnerOpacity));
    painter.setPen(QPen(spinner, kSplashPageSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
    // The fraction of the current 1400 ms turn: 350 ms into it gives 0.25. Taking it from the
    // clock keeps the speed steady even when frames are dropped.
    const double turn = double(clock().monotonicMs() % kSpinnerTurn.count()) / double(kSpinnerTurn.count());
    // Pulled in by half the stroke on each side, because the pen is centred on the outline and
    // would otherwise reach outside the 24 px square.
    const QRectF arc =
        QRectF(-kSplashPageSpinnerSide / 2.0, y, kSplashPageSpinnerSide, kSplashPageSpinnerSide)
            .adjusted(kSplashPageSpinnerStroke / 2, kSplashPageSpinnerStroke / 2,
                      -kSplashPageSpinnerStroke / 2, -kSplashPageSpinnerStroke / 2);
    // Qt counts arc angles in sixteenths of a degree, positive being counter-clockwise. The minus
    // sign makes the spinner turn clockwise: 0.25 of a turn starts at -1440, which is -90 degrees.
    // The sweep of 270 degrees leaves a quarter open.
    painter.drawArc(arc, int(-turn * 360 * 16), int(kSpinnerSweepDegrees * 16));
}

} // namespace nimbrel
