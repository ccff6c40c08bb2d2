/*
 * Opens the main window where it was last, keeps its size, position and maximized flag in the
 * preference store, and hides, shows and closes it for its callers. initialize() has to succeed
 * first: it reads the stored values, fits the position to the screens now present, awaits the
 * window and then calls listenToWindow(), which sets m_window. The window methods check m_window
 * and leave the window alone without it. Moves and resizes start m_saveTimer, whose timeout calls
 * saveWindowState(); a closing window saves at once.
 */
#include "core/services/desktop/window_service.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/platform/system_services.h"
#include "core/platform/window_manager.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QIcon>
#include <QRect>

#include <cmath>
#include <limits>

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowServiceArea = u"Window";
constexpr QSize kDefaultSize(1200, 800);
constexpr QSize kMinimumSize(800, 600);
constexpr auto kSaveDelay = 500ms;
constexpr double kDefaultSidebarWidth = 320;
// A stored position counts as reachable while this much of the window's top edge, where the title
// bar is, lies on a screen.
constexpr int kTitleStripHeight = 32;
constexpr int kMinReachableTitleWidth = 64;

const QString kWidthKey = QStringLiteral("window_width");
const QString kHeightKey = QStringLiteral("window_height");
const QString kXKey = QStringLiteral("window_x");
const QString kYKey = QStringLiteral("window_y");
const QString kMaximizedKey = QStringLiteral("window_maximized");
const QString kSidebarWidthKey = QStringLiteral("sidebar_width");

// Takes a whole number where no real one is stored, so an integer 1200 reads as 1200.0. Infinite
// and not-a-number values count as absent, which sends callers to their defaults and keeps such
// values out of toPixels().
std::optional<double> readReal(const PreferenceStore &prefs, const QString &key)
{
    std::optional<double> value = prefs.getDouble(key).value;
    if (!value) {
        if (const auto whole = prefs.getInt(key).value) {
            value = double(*whole);
        }
    }
    if (value && !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// The value must be finite. It is clamped to a quarter of the int range, 536870911 either way,
// before rounding, so a huge stored number cannot overflow int and a position plus a size still
// fits.
int toPixels(double value)
{
    constexpr double kLimit = std::numeric_limits<int>::max() / 4;
    return int(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// The top-left corner that keeps a window of `size` inside `screen` (its top-left corner when the
// window is larger than the screen).
QPoint clampOnto(const QRect &screen, QPoint topLeft, QSize size)
{
    // With a 1920x1080 screen at (0, 0) and a 1200x800 window the limits are 720 and 280, so
    // (3000, -50) becomes (720, 0). The outer max keeps the upper limit from falling below the
    // lower one, which std::clamp does not allow: a window 2000 wide would give -80 and gets 0.
    const int maxX = std::max(screen.left(), screen.left() + screen.width() - size.width());
    const int maxY = std::max(screen.top(), screen.top() + screen.height() - size.height());
    return {std::clamp(topLeft.x(), screen.left(), maxX), std::clamp(topLeft.y(), screen.top(), maxY)};
}

QPoint centredOn(const QRect &screen, QSize size)
{
    // A 1200x800 window on a 1920x1080 screen at (0, 0) lands at (360, 140).
    const QPoint centred(screen.left() + (screen.width() - size.width()) / 2,
                         screen.top() + (screen.height() - size.height()) / 2);
    return clampOnto(screen, centred, size);
}

// Measures the strip against each screen by itself, so pieces on two screens do not add up. On a
// screen 1920 wide starting at 0, a window 1200 wide passes at x = 1850, where 70 pixels are left,
// but not at x = 1870, where 50 are. Vertically one row of pixels is enough.
bool titleBarReachable(const QRect &window, const QList<QRect> &screens)
{
    const QRect strip(window.topLeft(), QSize(window.width(), kTitleStripHeight));
    const int needed = std::min(kMinReachableTitleWidth, window.width());
    for (const QRect &screen : screens) {
        const QRect part = strip.intersected(screen);
        if (part.width() >= needed && part.height() > 0) {
            return true;
        }
    }
    return false;
}

// Zero when the point lies inside the rectangle. Coordinates can reach hundreds of millions, and
// their squares need 64 bits. The caller only compares distances, so no root is taken.
qint64 squaredDistance(const QPoint &point, const QRect &rect)
{
    const qint64 dx = point.x() < rect.left()    ? rect.left() - point.x()
                      : point.x() > rect.right() ? point.x() - rect.right()
                                                 : 0;
    const qint64 dy = point.y() < rect.top()      ? rect.top() - point.y()
                      : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

// A window last closed on a screen that is no longer there comes back onto the nearest one.
QPoint placeOnScreens(QPoint stored, QSize size, const QList<QRect> &screens)
{
    const QRect window(stored, size);
    if (screens.isEmpty() || titleBarReachable(window, screens)) {
        return stored;
    }
    const QRect *nearest = &screens.first();
    for (const QRect &screen : screens) {
        // Distances run from the window's centre; on a tie the earlier screen stays.
        if (squaredDistance(window.center(), screen) < squaredDistance(window.center(), *nearest)) {
            nearest = &screen;
        }
    }
    // With one 1920x1080 screen at (0, 0), a 1200x800 window stored at (2500, 100) comes back at
    // (720, 100).
    return clampOnto(*nearest, stored, size);
}

QList<QRect> presentScreens()
{
    if (auto *screens = platform().find<ScreenInfoService>()) {
        return screens->availableGeometries();
    }
    return {};
}

void windowServiceLogFailure(const QString &what, const NativeResult &result)
{
    log(kWindowServiceArea, what + result.error());
}

NativeResult windowServiceFailed(const QString &why)
{
    log(kWindowServiceArea, QStringLiteral("Failed to initialize: ") + why);
    return NativeResult::failure(why);
}

} // namespace

WindowService &WindowService::instance()
{
    static WindowService *service = new WindowService;
    return *service;
}

WindowService::WindowService(QObject *parent)
    : QObject(parent)
{
    // Moves and resizes share this one timer, so the store is not written for each of the many
    // signals a drag can send.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelay);
    connect(&m_saveTimer, &Timer::timeout, this, [this] { spawn(kWindowServiceArea, saveWindowState()); });
}

WindowService::~WindowService() = default;

QCoro::Task<NativeResult> WindowService::initialize()
{
    if (m_initialized) {
        co_return NativeResult::success();
    }
    if (m_initializing) {
        co_return NativeResult::failure(QStringLiteral("the window is still being opened"));
    }
    auto *window = platform().find<WindowManager>();
    const auto *prefs = platform().find<PreferenceStore>();
    if (!window || !prefs) {
        co_return windowServiceFailed(
            notAvailableError(!window ? Component::WindowManager : Component::PreferenceStore));
    }
    m_initializing = true;

    const QSize size(toPixels(readReal(*prefs, kWidthKey).value_or(kDefaultSize.width())),
                     toPixels(readReal(*prefs, kHeightKey).value_or(kDefaultSize.height())));
    const std::optional<double> x = readReal(*prefs, kXKey);
    const std::optional<double> y = readReal(*prefs, kYKey);
    const bool maximized = prefs->getBool(kMaximizedKey).valueOr(false);
    const QList<QRect> screens = presentScreens();
    // The minimum size passed in the options can enlarge the window, so placement reckons with
    // 800x600 for a stored 700x500.
    const QSize shownSize = size.expandedTo(kMinimumSize);

    WindowOptions options;
    options.size = size;
    options.minimumSize = kMinimumSize;
    // One coordinate without the other is of no use, so the window is then centred on the first
    // screen; a complete stored position is applied after the wait instead.
    if ((!x || !y) && !screens.isEmpty()) {
        options.position = centredOn(screens.first(), shownSize);
    }
    options.title = nimbrel::tr(QStringLiteral("app_name"));
    options.icon = QIcon(QStringLiteral(":/assets/logo.png"));
    options.titleBarHidden = true;

    // Either object can go while the wait is suspended; the service is checked first because
    // clearing m_initializing already touches it.
    const QPointer<WindowService> alive(this);
    const QPointer<WindowManager> windowAlive(window);
    auto waitUntilReadyToShowTask = window->waitUntilReadyToShow(options);
    const NativeResult ready = co_await waitUntilReadyToShowTask;
    if (!alive) {
        co_return NativeResult::failure(QStringLiteral("the window service is gone"));
    }
    m_initializing = false;
    if (!windowAlive) {
        co_return windowServiceFailed(QStringLiteral("the main window is gone"));
    }
    if (!ready) {
        co_return windowServiceFailed(ready.error());
    }

    // Position and maximizing come before show(), so the window need not jump after it appears.
    // All the steps run before any result is looked at: a failed setPosition() makes initialize()
    // fail but does not keep show() from being called.
    QList<NativeResult> steps;
    if (x && y) {
        steps.append(
            window->setPosition(placeOnScreens(QPoint(toPixels(*x), toPixels(*y)), shownSize, screens)));
    }
    if (maximized) {
        steps.append(window->maximize());
    }
    steps.append(window->show());
    steps.append(window->focus());
    for (const NativeResult &step : steps) {
        if (!step) {
            co_return windowServiceFailed(step.error());
        }
    }

    // Connected only after the steps above, so signals sent while they place the window start no
    // save, and a failed attempt leaves no connections behind for the next one to double.
    listenToWindow(window);
    m_initialized = true;
    log(kWindowServiceArea,
        QStringLiteral("Initialized with size: %1x%2").arg(size.width()).arg(size.height()));
    co_return NativeResult::success();
}

void WindowService::listenToWindow(WindowManager *window)
{
    m_window = window;
    connect(window, &WindowManager::moved, this, &WindowService::onWindowMoved);
    connect(window, &WindowManager::resized, this, &WindowService::onWindowResized);
    connect(window, &WindowManager::closing, this, &WindowService::onWindowClose);
    connect(window, &WindowManager::stateChanged, this, &WindowService::windowStateChanged);
}

void WindowService::onWindowMoved()
{
    restartSaveTimer();
}

void WindowService::onWindowResized()
{
    restartSaveTimer();
}

void WindowService::restartSaveTimer()
{
    m_saveTimer.start();
}

void WindowService::onWindowClose()
{
    m_saveTimer.stop();
    // The program ends with the window: the state must be written before this handler returns.
    QCoro::Task<bool> save = saveWindowState();
    // QCoro tasks start running at once, so with a store that answers without suspending, the save
    // is finished by here; otherwise the write may come too late, which the log records.
    if (!save.isReady()) {
        log(kWindowServiceArea,
            QStringLiteral("the preference store is still writing while the window closes"));
    }
    spawn(kWindowServiceArea, std::move(save));
}

QCoro::Task<bool> WindowService::saveWindowState()
{
    auto *prefs = platform().find<PreferenceStore>();
    const std::optional<WindowStatus> status = m_window ? m_window->status() : std::nullopt;
    if (!prefs || !status) {
        log(kWindowServiceArea, QStringLiteral("Failed to save state: ") +
                                    (prefs ? QStringLiteral("the main window is gone")
                                           : notAvailableError(Component::PreferenceStore)));
        co_return false;
    }
    QList<std::pair<QString, double>> reals;
    // While the window is maximized only the flag is written, so the stored size and position of
    // the last normal window survive.
    if (!status->maximized) {
        reals = {{kWidthKey, status->size.width()},
                 {kHeightKey, status->size.height()},
                 {kXKey, status->position.x()},
                 {kYKey, status->position.y()}};
    }
    // Keys written before a failure stay written; the rest is skipped.
    for (const auto &[key, value] : reals) {
        auto setDoubleTask = prefs->setDouble(key, value);
        if (!co_await setDoubleTask) {
            log(kWindowServiceArea, QStringLiteral("Failed to save state: cannot write %1").arg(key));
            co_return false;
        }
    }
    auto setBoolTask = prefs->setBool(kMaximizedKey, status->maximized);
    if (!co_await setBoolTask) {
        log(kWindowServiceArea, QStringLiteral("Failed to save state: cannot write %1").arg(kMaximizedKey));
        co_return false;
    }
    log(kWindowServiceArea, QStringLiteral("State saved successfully"));
    co_return true;
}

// Closes whatever the save returned: a failed write does not keep the window open. The service or
// the window may have gone during the wait, hence the check after it.
QCoro::Task<> WindowService::close()
{
    m_saveTimer.stop();
    const QPointer<WindowService> alive(this);
    auto saveWindowStateTask = saveWindowState();
    co_await saveWindowStateTask;
    if (!alive || !m_window) {
        co_return;
    }
    if (const NativeResult closed = m_window->close(); !closed) {
        windowServiceLogFailure(QStringLiteral("Failed to close the window: "), closed);
    }
}

void WindowService::minimizeToTray()
{
    if (!m_window) {
        return;
    }
    if (const NativeResult hidden = m_window->hide(); !hidden) {
        windowServiceLogFailure(QStringLiteral("Failed to hide the window: "), hidden);
        return;
    }
    // Set only once hide() has worked, so the flag does not claim a hidden window that is still on
    // screen.
    m_hiddenToTray = true;
}

void WindowService::restoreFromTray()
{
    if (!m_window) {
        return;
    }
    const NativeResult shown = m_window->show();
    const NativeResult focused = shown ? m_window->focus() : shown;
    if (!focused) {
        windowServiceLogFailure(QStringLiteral("Failed to show the window: "), focused);
        return;
    }
    m_hiddenToTray = false;
}

void WindowService::minimize()
{
    if (m_window) {
        m_window->minimize();
    }
}

void WindowService::toggleMaximized()
{
    if (m_window) {
        isMaximized() ? m_window->unmaximize() : m_window->maximize();
    }
}

bool WindowService::isMaximized() const
{
    const std::optional<WindowStatus> status = m_window ? m_window->status() : std::nullopt;
    return status && status->maximized;
}

void WindowService::closeWindow()
{
    if (m_window) {
        m_window->close();
    }
}

void WindowService::startDragging()
{
    if (m_window) {
        m_window->startDragging();
    }
}

// A missing store, a missing value and a non-finite one all give 320. The width is not limited to
// a range here.
double WindowService::getSidebarWidth() const
{
    const auto *prefs = platform().find<PreferenceStore>();
    return prefs ? readReal(*prefs, kSidebarWidthKey).value_or(kDefaultSidebarWidth) : kDefaultSidebarWidth;
}

// Only a missing store is logged here; a failed write reaches the caller just as false.
QCoro::Task<bool> WindowService::saveSidebarWidth(double width)
{
    auto *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        log(kWindowServiceArea, QStringLiteral("cannot save the sidebar width: ") +
                                    notAvailableError(Component::PreferenceStore));
        co_return false;
    }
    auto setDoubleTask = prefs->setDouble(kSidebarWidthKey, width);
    co_return co_await setDoubleTask;
}

} // namespace nimbrel
