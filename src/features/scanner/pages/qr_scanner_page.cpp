/*
 * Runs the camera scanner page and acts on the codes it reads. createScanner() wires a platform
 * scanner to the page, startCamera() moves the view from the spinner to the preview, and a failure
 * at any time goes through onFailed() to the error view with its retry button. A detected code
 * passes from onDetected() to handleCode(), which sends it to the sign-in path, the profile path
 * or a refusal. m_busy is set before that work begins and is released by the timer in rearm(). The
 * coroutines hold a QPointer to the page and test it after a wait before they touch members again.
 */
#include "features/scanner/pages/qr_scanner_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/auth/pages/qr_login_confirm_page.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/glyph_icon.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/tool_icons.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kQrScannerPageArea = u"Scanner";
const QString kQrScannerPageLoginPrefix = u"nimbrel://login"_s;
const QString kUserPrefix = u"nimbrel://user/"_s;
const QString kScanPath = u"/auth/qr/scan"_s;

constexpr int kQrScannerPageBarHeight = 56;
constexpr int kQrScannerPageBackSide = 48;
constexpr int kQrScannerPageTitleSize = 17;
constexpr double kGuideShare = 0.68; // of the preview's shorter side
constexpr double kGuideStroke = 3;
constexpr double kGuideRadius = 20;
constexpr int kTorchSide = 56;
constexpr int kTorchIcon = 26;
constexpr int kQrScannerPageHintSize = 14;
constexpr int kQrScannerPageBottomGap = 60;
constexpr int kHintToTorch = 20;
constexpr int kErrorTitleSize = 18;
constexpr int kErrorCodeSize = 12;
constexpr int kErrorIcon = 64;
constexpr int kQrScannerPageButtonHeight = 48;
constexpr int kErrorColumn = 360;
constexpr int kQrScannerPageSpinner = 36;

QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

// The switch has no default, so a compiler can warn when an enumerator is added; GenericError and
// values outside the enumeration reach the general text after it.
QString hintKeyOf(BarcodeScannerError error)
{
    switch (error) {
    case BarcodeScannerError::PermissionDenied:
        return u"ch_camera_permission_denied"_s;
    case BarcodeScannerError::Unsupported:
        return u"ch_scan_unsupported"_s;
    case BarcodeScannerError::GenericError:
        break;
    }
    return u"ch_camera_start_failed"_s;
}

} // namespace

// The newest camera picture, cut to fill, under the square guide.
class ScannerPreview : public QWidget {
public:
    explicit ScannerPreview(QWidget *parent)
        : QWidget(parent)
    {
        // Tells Qt that the widget paints all of its pixels, so Qt erases nothing beforehand.
        // paintEvent() therefore has to fill the whole rectangle even when there is no frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // QImage shares its pixels, so the assignment does not copy the picture. Several update()
    // calls before the next paint merge into one, and then only the newest frame is drawn.
    void setFrame(const QImage &frame)
    {
        m_frame = frame;
        update();
    }
    // Drops the last picture, so a later start does not open with an old frame.
    void clear()
    {
        m_frame = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_frame.isNull()) {
            // Scales by the larger of the two ratios and centres the result. A 1280x720 frame in a
            // 400x800 widget grows by 800 / 720 to about 1422x800 and starts at x = (400 - 1422) /
            // 2 = -511, so the sides fall outside the widget and no bars remain.
            const QSizeF covered = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((width() - covered.width()) / 2.0, (height() - covered.height()) / 2.0,
                                covered.width(), covered.height());
            p.drawImage(target, m_frame);
        }
        // In a 400x800 widget the side is 400 * 0.68 = 272, and the square starts at (64, 264).
        const double side = std::min(width(), height()) * kGuideShare;
        const QRectF guide((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        p.setPen(QPen(AppTheme::current().brand(), kGuideStroke));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(guide, kGuideRadius, kGuideRadius);
    }

private:
    QImage m_frame;
};

// Members are initialised in the order of their declaration, so m_errorView must stay declared
// before the three labels that take it as parent.
QRScannerPage::QRScannerPage(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new ProgressSpinner(kQrScannerPageSpinner, this))
    , m_preview(new ScannerPreview(this))
    , m_errorView(new QWidget(this))
    , m_title(new QLabel(this))
    , m_hint(new QLabel(this))
    , m_errorTitle(new QLabel(m_errorView))
    , m_errorHint(new QLabel(m_errorView))
    , m_errorCode(new QLabel(m_errorView))
{
    setObjectName(u"qRScannerPage"_s);
    setAutoFillBackground(false);
    m_spinner->setColor(Qt::white);

    m_back = new PaintedButton(
        QSize(kQrScannerPageBackSide, kQrScannerPageBackSide),
        [](QPainter &p, const QRectF &box, bool) {
            paintGlyph(p, Glyph::Back, box.adjusted(12, 12, -12, -12), Qt::white);
        },
        this);
    m_back->setObjectName(u"scannerBack"_s);
    connect(m_back, &QAbstractButton::clicked, this, &QRScannerPage::closePage);

    m_title->setObjectName(u"scannerTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    styleLabel(m_title, kQrScannerPageTitleSize, 600, Qt::white);
    m_hint->setObjectName(u"scannerHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    styleLabel(m_hint, kQrScannerPageHintSize, 400, whiteAt(0.7));

    // The painter reads m_torchOn on every paint, so a change of that flag needs only an update()
    // of the button.
    m_torch = new PaintedButton(
        QSize(kTorchSide, kTorchSide),
        [this](QPainter &p, const QRectF &box, bool) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_torchOn ? AppTheme::current().brand() : whiteAt(0.15));
            p.drawEllipse(box);
            const QRectF icon(box.center().x() - kTorchIcon / 2.0, box.center().y() - kTorchIcon / 2.0,
                              kTorchIcon, kTorchIcon);
            paintToolIcon(p, m_torchOn ? ToolIcon::TorchOn : ToolIcon::TorchOff, icon, Qt::white);
        },
        this);
    m_torch->setObjectName(u"scannerTorch"_s);
    connect(m_torch, &QAbstractButton::clicked, this, [this] { spawn(kQrScannerPageArea, toggleTorch()); });

    // The error view: icon, title, hint, code, retry.
    auto *column = new QVBoxLayout(m_errorView);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);
    column->addStretch(1);
    // Only reserves 64 by 64 pixels in the column. The page finds it by its object name and paints
    // the symbol at its place, so the name must stay the same as in paintEvent().
    auto *icon = new QWidget(m_errorView);
    icon->setFixedSize(kErrorIcon, kErrorIcon);
    icon->setObjectName(u"scannerErrorIcon"_s);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    for (QLabel *label : {m_errorTitle, m_errorHint, m_errorCode}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    m_errorTitle->setObjectName(u"scannerErrorTitle"_s);
    m_errorHint->setObjectName(u"scannerErrorHint"_s);
    m_errorCode->setObjectName(u"scannerErrorCode"_s);
    styleLabel(m_errorTitle, kErrorTitleSize, 600, Qt::white);
    styleLabel(m_errorHint, kQrScannerPageHintSize, 400, whiteAt(0.6));
    styleLabel(m_errorCode, kErrorCodeSize, 400, whiteAt(0.35));
    auto *retry = new QPushButton(m_errorView);
    retry->setObjectName(u"scannerRetry"_s);
    retry->setFixedHeight(kQrScannerPageButtonHeight);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                         " font-size: 16px; font-weight: 600; }"_s.arg(AppTheme::current().brand().name()));
    m_retry = retry;
    connect(m_retry, &QAbstractButton::clicked, this, [this] { spawn(kQrScannerPageArea, restartCamera()); });
    column->addSpacing(8);
    column->addWidget(m_retry);
    column->addStretch(1);

    // From here on the order matters: without a scanner, startCamera() reports Unsupported at its
    // first step, and the handler then writes to the error labels and the retry button, which have
    // to exist by then.
    setView(View::Starting);
    followThemeAndLanguage(this, [this] { retranslate(); });
    createScanner();
    spawn(kQrScannerPageArea, startCamera());
}

QRScannerPage::~QRScannerPage() = default;

// A parent is painted before its children, so the symbol drawn here lies beneath the error view.
// This is also why setView() has to update the page itself and not only its children.
void QRScannerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_view == View::Error) {
        // The icon of the error view sits in its placeholder widget.
        if (QWidget *icon = m_errorView->findChild<QWidget *>(u"scannerErrorIcon"_s)) {
            const QRect box(icon->mapTo(this, QPoint(0, 0)), icon->size());
            paintToolIcon(p, ToolIcon::NoCamera, QRectF(box), whiteAt(0.6));
        }
    }
}

void QRScannerPage::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// The page has no layout object of its own. This must run after a change of size, of the hint's
// text or of the torch button's visibility, since the hint's place depends on all three.
void QRScannerPage::layoutChildren()
{
    m_preview->setGeometry(rect());
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_back->move(4, (kQrScannerPageBarHeight - kQrScannerPageBackSide) / 2);
    // Keeps 48 + 8 = 56 pixels free on both sides, though only the left holds a button, so the
    // title is centred on the page. On very narrow pages the width stops at 0.
    m_title->setGeometry(kQrScannerPageBackSide + 8, 0,
                         std::max(0, width() - 2 * (kQrScannerPageBackSide + 8)), kQrScannerPageBarHeight);
    const int column = std::min(kErrorColumn, width());
    m_errorView->setGeometry((width() - column) / 2, kQrScannerPageBarHeight, column,
                             std::max(0, height() - kQrScannerPageBarHeight));
    // With a height of 800 the torch starts at 800 - 60 - 56 = 684 and the hint ends at 664;
    // without a torch the hint moves down and ends at 740.
    const int torchTop = height() - kQrScannerPageBottomGap - kTorchSide;
    m_torch->move((width() - kTorchSide) / 2, torchTop);
    const int hintHeight = m_hint->sizeHint().height();
    // isVisibleTo() is used because isVisible() stays false until the page itself is on screen,
    // which would place the hint too low on the first layout.
    const int hintBottom =
        m_torch->isVisibleTo(this) ? torchTop - kHintToTorch : height() - kQrScannerPageBottomGap;
    m_hint->setGeometry(16, hintBottom - hintHeight, std::max(0, width() - 32), hintHeight);
    // The preview covers the whole page; raising these two keeps the bar above it for painting and
    // for clicks.
    m_back->raise();
    m_title->raise();
}

// Also writes the error texts, which is why onFailed() calls it. The error is stored as a value
// and not as text, so a language change can build the sentences again.
void QRScannerPage::retranslate()
{
    m_title->setText(nimbrel::tr(u"ch_scan"_s));
    m_hint->setText(nimbrel::tr(u"ch_qr_scan_hint"_s));
    m_errorTitle->setText(nimbrel::tr(u"ch_camera_access_failed"_s));
    m_retry->setText(nimbrel::tr(u"retry"_s));
    if (m_error) {
        m_errorHint->setText(nimbrel::tr(hintKeyOf(*m_error)));
        QString code = nimbrel::tr(u"ch_error_code"_s, {{u"code", barcodeScannerErrorName(*m_error)}});
        if (!m_errorDetails.isEmpty()) {
            code += u'\n' + m_errorDetails;
        }
        m_errorCode->setText(code);
    }
    // The hint's height comes from its new text, so the children are placed last.
    layoutChildren();
}

// Shows the widgets of one state and hides the others. Visibility has to be settled before
// layoutChildren(), which asks whether the torch is shown.
void QRScannerPage::setView(View view)
{
    m_view = view;
    m_spinner->setVisible(view == View::Starting);
    m_preview->setVisible(view == View::Preview);
    m_hint->setVisible(view == View::Preview);
    m_torch->setVisible(view == View::Preview && m_scanner && m_scanner->hasTorch());
    m_errorView->setVisible(view == View::Error);
    if (view != View::Preview) {
        m_preview->clear();
    }
    layoutChildren();
    update();
}

// Leaves m_scanner null when there is no platform, no service or no available scanner;
// startCamera() turns that into the Unsupported error. The signals are connected before the start,
// so a failure during the start is not missed.
void QRScannerPage::createScanner()
{
    m_scanner = nullptr;
    NIMBREL_CHECK(hasPlatform(), return );
    auto *service = platform().find<BarcodeScannerService>();
    if (!service || !service->isAvailable()) {
        return;
    }
    m_scanner = service->createScanner(this);
    connect(m_scanner, &BarcodeScanner::detected, this, &QRScannerPage::onDetected);
    connect(m_scanner, &BarcodeScanner::frameReady, m_preview, &ScannerPreview::setFrame);
    connect(m_scanner, &BarcodeScanner::failed, this, &QRScannerPage::onFailed);
}

QCoro::Task<> QRScannerPage::startCamera()
{
    if (!m_scanner) {
        onFailed(BarcodeScannerError::Unsupported, QString());
        co_return;
    }
    // Cleared before the start, because a value found after the wait means that onFailed() ran in
    // the meantime and already chose the error view.
    m_error.reset();
    m_errorDetails.clear();
    const QPointer<QRScannerPage> self(this);
    const QPointer<BarcodeScanner> scanner = m_scanner;
    QCoro::Task<> starting = scanner->start();
    co_await starting;
    // The page may have been destroyed or the scanner replaced during the wait. `self` is tested
    // first because m_scanner belongs to the page.
    if (!self || scanner != m_scanner) {
        co_return;
    }
    if (!m_error) {
        setView(View::Preview);
    }
}

QCoro::Task<> QRScannerPage::restartCamera()
{
    const QPointer<QRScannerPage> self(this);
    QPointer<BarcodeScanner> old = m_scanner;
    // Cleared before the wait, so a startCamera() still waiting for the old scanner sees that it
    // has been replaced, and setView() hides the torch.
    m_scanner = nullptr;
    setView(View::Starting);
    if (old) {
        // Codes and failures sent while the old scanner stops must no longer reach the page.
        old->disconnect(this);
        QCoro::Task<> stopping = old->stop();
        co_await stopping;
        // Done before the test of `self`, so the scanner goes even when the page closed during the
        // wait. If it was destroyed already, the QPointer gives null and delete does nothing.
        delete old.data();
    }
    if (!self) {
        co_return;
    }
    m_torchOn = false;
    createScanner();
    auto starting = startCamera();
    co_await starting;
}

QCoro::Task<> QRScannerPage::toggleTorch()
{
    if (!m_scanner) {
        co_return;
    }
    const QPointer<QRScannerPage> self(this);
    QCoro::Task<> toggling = m_scanner->toggleTorch();
    co_await toggling;
    if (self) {
        m_torchOn = !m_torchOn;
        m_torch->update();
    }
}

// The error is stored first, since retranslate() builds the texts from it and startCamera() reads
// it after its wait.
void QRScannerPage::onFailed(BarcodeScannerError error, const QString &details)
{
    m_error = error;
    m_errorDetails = details;
    retranslate();
    setView(View::Error);
}

// Handles the first code of a report and drops the rest. m_busy is set before the coroutine is
// spawned, so the same code seen in the next frames is ignored until rearm() has run its delay.
void QRScannerPage::onDetected(const QStringList &codes)
{
    if (m_busy || codes.isEmpty() || codes.constFirst().isEmpty()) {
        return;
    }
    m_busy = true;
    GlobalHaptics::medium();
    spawn(kQrScannerPageArea, handleCode(codes.constFirst()));
}

// Takes the text by value: the coroutine's frame then owns it, while a reference could outlive the
// string at the first wait.
QCoro::Task<> QRScannerPage::handleCode(QString text)
{
    if (text.startsWith(kQrScannerPageLoginPrefix)) {
        auto handling = handleLoginCode(text);
        co_await handling;
    } else if (text.startsWith(kUserPrefix)) {
        handleUserCode(text);
    } else {
        showMessage(nimbrel::tr(u"ch_qr_unrecognized"_s));
        rearm();
    }
}

QCoro::Task<> QRScannerPage::handleLoginCode(QString text)
{
    const QString sid = QUrlQuery(QUrl(text)).queryItemValue(u"sid"_s, QUrl::FullyDecoded);
    if (sid.isEmpty()) {
        showMessage(nimbrel::tr(u"ch_qr_invalid"_s));
        rearm();
        co_return;
    }
    const QPointer<QRScannerPage> self(this);
    // The camera rests during the request and the confirmation; the refused and the unconfirmed
    // paths start it again.
    if (m_scanner) {
        QCoro::Task<> stopping = m_scanner->stop();
        co_await stopping;
    }
    if (!self) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    QCoro::Task<ApiResponse<Json>> posting =
        providerContainer().read(apiClientProvider).post(kScanPath, Json{{"session_id", sid}});
    const ApiResponse<Json> reply = co_await posting;
    if (!self) {
        co_return;
    }
    if (!reply.isSuccess()) {
        const QString message = reply.message.value_or(QString());
        showMessage(message.isEmpty() ? nimbrel::tr(u"operation_failed"_s) : message);
        auto starting = startCamera();
        co_await starting;
        if (self) {
            rearm();
        }
        co_return;
    }
    // The reader keeps a reference: the data must outlive it.
    const Json data = reply.data && reply.data->is_object() ? *reply.data : Json::object();
    JsonReader device(data);
    const std::optional<QString> deviceType = device.optString("device_type");
    const std::optional<QString> deviceName = device.optString("device_name");
    QCoro::Task<bool> confirming = QrLoginConfirmPage::open(
        this, {.sessionId = sid, .deviceType = deviceType, .deviceName = deviceName});
    const bool confirmed = co_await confirming;
    if (!self) {
        co_return;
    }
    // After a confirmation the page closes with m_busy still set, so no further code is taken on
    // the way out.
    if (confirmed) {
        closePage();
        co_return;
    }
    auto starting = startCamera();
    co_await starting;
    // Rearmed after the start has finished, so the delay counts from then and not from the user's
    // answer.
    if (self) {
        rearm();
    }
}

QString QRScannerPage::userLocationOf(const QString &text)
{
    QString id;
    const QUrl url(text, QUrl::StrictMode);
    // Split while still encoded, so an encoded "/" stays inside its segment.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : QString();
    if (url.isValid() && path.size() > 1) {
        id = QUrl::fromPercentEncoding(path.mid(1).split(u'/').constLast().toUtf8());
    } else {
        // Reached when strict parsing refuses the text or the path is empty or a lone "/". The id
        // is then what lies between the prefix and the first "?", which may be nothing.
        id = text.mid(kUserPrefix.size());
        id = id.left(id.indexOf(u'?') < 0 ? id.size() : id.indexOf(u'?'));
        id = QUrl::fromPercentEncoding(id.toUtf8());
    }
    // One path segment: a "." or ".." would walk the route.
    if (id.isEmpty() || id == u"."_s || id == u".."_s) {
        return {};
    }
    // Encodes everything but letters, digits and "-._~", so a "/", "?" or "#" in the id cannot end
    // the segment. The result is ASCII, so Latin-1 loses nothing.
    return u"/user/"_s + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void QRScannerPage::handleUserCode(const QString &text)
{
    const QString location = userLocationOf(text);
    if (location.isEmpty()) {
        showMessage(nimbrel::tr(u"ch_qr_invalid"_s));
        rearm();
        return;
    }
    log(kQrScannerPageArea, u"a user code opens a profile"_s);
    // Emitted even when there is no route to replace. With one, the pop before the push puts the
    // profile in the scanner's place, so going back does not lead to the camera. m_busy stays set
    // on this path.
    Q_EMIT replacedBy(location);
    if (Router *router = AppNavigation::routerOf(this); router && router->canPop()) {
        router->pop();
        router->push(location);
    }
}

// Only the latest call may release the page. After calls at 0 ms and 500 ms, the timer at 800 ms
// still carries the older number and does nothing; the one at 1300 ms clears m_busy.
void QRScannerPage::rearm()
{
    const quint64 generation = ++m_rearmGeneration;
    Timer::singleShot(kRearmDelay, this, [this, generation] {
        if (generation == m_rearmGeneration) {
            m_busy = false;
        }
    });
}

void QRScannerPage::showMessage(const QString &text)
{
    if (isVisible()) {
        SnackBarHost::show(this, SnackBarOptions(text));
    }
}

// The signal goes out before the pop, while the page is still in its route.
void QRScannerPage::closePage()
{
    Q_EMIT closeRequested();
    if (Router *router = AppNavigation::routerOf(this); router && router->canPop()) {
        router->pop();
    }
}

} // namespace nimbrel
