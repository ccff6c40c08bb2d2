/*
 * Lets a signed-in user approve or refuse the sign-in of another device. open() pushes the page as
 * a modal route and waits for that route's result; the buttons start confirm() or cancel(), which
 * post the session id to the server and end in finish(). finish() stores the answer once,
 * announces it and closes the route with it, which lets open() return. The flags m_busy and
 * m_cancelling and the stored m_result decide whether a press still counts. Both coroutines wait
 * for the network, so they check that the page still exists before they touch it again.
 */
#include "features/auth/pages/qr_login_confirm_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/api_client.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/snack_bar_host.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_palette.h"
#include "features/auth/widgets/auth_primary_button.h"
#include "features/auth/widgets/auth_text_button.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kQrLoginConfirmPageArea = u"QrLogin";
const QString kConfirmPath = u"/auth/qr/confirm"_s;
const QString kCancelPath = u"/auth/qr/cancel"_s;

// The 44 px button sits centred in the 56 px bar, which leaves 6 px above and below it.
constexpr int kQrLoginConfirmPageBarHeight = 56;
constexpr int kQrLoginConfirmPageBarButton = 44;
constexpr int kQrLoginConfirmPageCloseIcon = 22;
constexpr int kQrLoginConfirmPageCircle = 96;
constexpr int kDeviceIcon = 48;
constexpr double kQrLoginConfirmPageCircleOpacity = 0.12;
constexpr int kQrLoginConfirmPageTitleSize = 22;
constexpr int kQrLoginConfirmPageTitleWeight = 700;
constexpr int kAboutSize = 16;
constexpr int kNoteSize = 13;
constexpr int kQrLoginConfirmPageButtonHeight = 50;
constexpr double kQrLoginConfirmPageButtonRadius = 12;
constexpr int kCancelSize = 16;
constexpr int kCancelPadding = 12;
constexpr int kQrLoginConfirmPageSidePadding = 32;
constexpr int kMaxColumn = 420;
constexpr int kQrLoginConfirmPageBottomPadding = 32;
constexpr int kQrLoginConfirmPageBarSideMargin = 8;
constexpr int kColumnSpacing = 12;
constexpr int kQrLoginConfirmPageBadgeGap = 16;

// The accent circle with the device's icon.
class DeviceBadge : public QWidget {
public:
    explicit DeviceBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kQrLoginConfirmPageCircle, kQrLoginConfirmPageCircle);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The palette is read at paint time, so the badge needs no call from retranslate() to pick
        // up the theme's accent.
        painter.setBrush(withOpacity(AuthPalette::current().accent, kQrLoginConfirmPageCircleOpacity));
        painter.drawEllipse(rect());
    }
};

// paintEvent() does not call the base class, so the cross is all that is drawn: no button frame
// and no separate pressed or disabled look. The 22 px glyph in the 44 px button starts at (44 -
// 22) / 2 = 11 px, and the area around it still takes clicks.
class QrLoginConfirmPageCloseButton : public QPushButton {
public:
    explicit QrLoginConfirmPageCloseButton(QWidget *parent)
        : QPushButton(parent)
    {
        setFixedSize(kQrLoginConfirmPageBarButton, kQrLoginConfirmPageBarButton);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintAuthGlyph(painter, AuthGlyph::Close,
                       QRectF((width() - kQrLoginConfirmPageCloseIcon) / 2.0,
                              (height() - kQrLoginConfirmPageCloseIcon) / 2.0, kQrLoginConfirmPageCloseIcon,
                              kQrLoginConfirmPageCloseIcon),
                       AuthPalette::current().text);
    }
};

// Types are compared exactly and in lower case: "linux" gives the computer, while "Linux", an
// unknown type or no type gives the general devices glyph. deviceLabel() knows the same four
// types, so a new one belongs in both places.
AuthGlyph deviceGlyph(const std::optional<QString> &type)
{
    const QString t = type.value_or(QString());
    if (t == u"windows"_s || t == u"macos"_s || t == u"linux"_s) {
        return AuthGlyph::Computer;
    }
    if (t == u"web"_s) {
        return AuthGlyph::Globe;
    }
    return AuthGlyph::Devices;
}

} // namespace

QCoro::Task<bool> QrLoginConfirmPage::open(QWidget *context, Args args)
{
    ModalOptions options;
    // The page fills the window itself, so the barrier needs no tint. With outside presses and
    // Escape switched off, the user leaves through the page's own buttons, and the server hears of
    // a refusal.
    options.barrierColor = Qt::transparent;
    options.barrierDismissible = false;
    options.escapeDismisses = false;
    options.transition = ModalTransition::SlideUp;
    options.placement = ModalPlacement::Fill;
    ModalRoute *route = ModalRoute::push(context, new QrLoginConfirmPage(std::move(args)), options);
    if (!route) {
        co_return false;
    }
    QCoro::Task<QVariant> closing = route->result();
    const QVariant result = co_await closing;
    // The type is checked before the value because QVariant converts freely: an int 1 would also
    // give true from toBool(). A route that ends without a bool counts as not confirmed.
    co_return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

// The device's own name wins and is shown as it is, without trimming. An absent or empty name
// falls back to a translated label for the type, so no name with type "web" gives the text of
// ui_device_web, and an unknown type that of ui_device_new.
QString QrLoginConfirmPage::deviceLabel(const std::optional<QString> &type,
                                        const std::optional<QString> &name)
{
    if (name && !name->isEmpty()) {
        return *name;
    }
    const QString t = type.value_or(QString());
    if (t == u"windows"_s) {
        return nimbrel::tr(u"ui_device_windows_pc"_s);
    }
    if (t == u"macos"_s) {
        return nimbrel::tr(u"ui_device_mac"_s);
    }
    if (t == u"linux"_s) {
        return nimbrel::tr(u"ui_device_linux_pc"_s);
    }
    if (t == u"web"_s) {
        return nimbrel::tr(u"ui_device_web"_s);
    }
    return nimbrel::tr(u"ui_device_new"_s);
}

// m_args is declared before m_icon, so it is already filled when deviceGlyph() reads it; the
// parameter itself has been moved from by then. The icon's colour and the texts stay empty here
// and are set in retranslate().
QrLoginConfirmPage::QrLoginConfirmPage(Args args, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_icon(new AuthGlyphView(deviceGlyph(m_args.deviceType), kDeviceIcon, QColor(), this))
    , m_title(new QLabel(this))
    , m_about(new QLabel(this))
    , m_note(new QLabel(this))
    , m_confirm(new AuthPrimaryButton(QString(), this))
    , m_cancel(makeAuthTextButton(this))
    , m_close(new QrLoginConfirmPageCloseButton(this))
{
    setObjectName(u"qrLoginConfirmPage"_s);
    // Makes the widget paint its Window colour, which retranslate() sets. Without it the screen
    // below would show through, as the barrier is transparent.
    setAutoFillBackground(true);
    m_confirm->setObjectName(u"qrConfirmLogin"_s);
    m_cancel->setObjectName(u"qrCancelLogin"_s);
    m_close->setObjectName(u"qrConfirmClose"_s);
    m_about->setObjectName(u"qrConfirmAbout"_s);
    m_confirm->setShape(kQrLoginConfirmPageButtonHeight, kQrLoginConfirmPageButtonRadius);
    connect(m_confirm, &QAbstractButton::clicked, this,
            [this] { spawn(kQrLoginConfirmPageArea, confirm()); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { spawn(kQrLoginConfirmPageArea, cancel()); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { spawn(kQrLoginConfirmPageArea, cancel()); });

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(kQrLoginConfirmPageBarSideMargin, 0, kQrLoginConfirmPageBarSideMargin, 0);
    bar->addWidget(m_close);
    bar->addStretch();

    auto *badge = new DeviceBadge(this);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    // The icon was created as a child of the page, before the badge existed. As a child of the
    // badge it is painted after the circle, and so on top of it.
    m_icon->setParent(badge);
    badgeLayout->addWidget(m_icon, 0, Qt::AlignCenter);

    for (QLabel *label : {m_title, m_about, m_note}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }

    auto *body = new QWidget(this);
    // With 32 px of padding on both sides, 420 - 64 = 356 px remain for texts and buttons.
    body->setFixedWidth(kMaxColumn);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(kQrLoginConfirmPageSidePadding, 0, kQrLoginConfirmPageSidePadding,
                               kQrLoginConfirmPageBottomPadding);
    column->setSpacing(kColumnSpacing);
    // The two stretches share the spare height 2 to 3: of 500 spare pixels, 200 go above the badge
    // and 300 between the note and the buttons.
    column->addStretch(2);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(kQrLoginConfirmPageBadgeGap);
    column->addWidget(m_title);
    column->addWidget(m_about);
    column->addWidget(m_note);
    column->addStretch(3);
    column->addWidget(m_confirm);
    column->addWidget(m_cancel);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *barHost = new QWidget(this);
    barHost->setFixedHeight(kQrLoginConfirmPageBarHeight);
    barHost->setLayout(bar);
    page->addWidget(barHost);
    page->addWidget(body, 1, Qt::AlignHCenter);

    // Comes last because retranslate() uses the widgets built above.
    followThemeAndLanguage(this, [this] { retranslate(); });
}

QrLoginConfirmPage::~QrLoginConfirmPage() = default;

void QrLoginConfirmPage::retranslate()
{
    const AuthPalette palette = AuthPalette::current();
    QPalette pal = this->palette();
    pal.setColor(QPalette::Window, palette.background);
    setPalette(pal);
    m_icon->setColor(palette.accent);
    m_title->setText(nimbrel::tr(u"ui_login_confirm_title"_s));
    styleLabel(m_title, kQrLoginConfirmPageTitleSize, kQrLoginConfirmPageTitleWeight, palette.text);
    // The label is worked out anew each time, since its fallback by type is a translated text.
    m_about->setText(nimbrel::tr(u"ui_about_to_login_to"_s,
                                 {{u"device", deviceLabel(m_args.deviceType, m_args.deviceName)}}));
    styleLabel(m_about, kAboutSize, QFont::Normal, palette.text);
    m_note->setText(nimbrel::tr(u"ui_confirm_own_operation"_s));
    styleLabel(m_note, kNoteSize, QFont::Normal, palette.grey);
    m_confirm->setText(nimbrel::tr(u"ui_confirm_login"_s));
    m_cancel->setText(nimbrel::tr(u"cancel"_s));
    styleAuthTextButton(m_cancel, palette.grey, kCancelSize, AuthTextWeight::Regular, kCancelPadding);
}

// The confirm button shows the progress and is not disabled here; a further press is stopped by
// the m_busy check in confirm().
void QrLoginConfirmPage::setBusy(bool busy)
{
    m_busy = busy;
    m_confirm->setLoading(busy);
    m_cancel->setEnabled(!busy);
    m_close->setEnabled(!busy);
}

// Sends the approval and finishes with true when the server accepts it. On failure the page stays
// open without a result, so the user can try again or cancel.
QCoro::Task<> QrLoginConfirmPage::confirm()
{
    if (m_busy || m_result) {
        co_return;
    }
    setBusy(true);
    GlobalHaptics::medium();
    // Taken before the wait, because the page may be destroyed while the request runs; after that,
    // even reading m_result would be invalid.
    const QPointer<QrLoginConfirmPage> self(this);
    Json body = Json::object();
    body["session_id"] = m_args.sessionId;
    QCoro::Task<ApiResponse<Json>> confirming =
        providerContainer().read(apiClientProvider).post(kConfirmPath, body);
    const ApiResponse<Json> reply = co_await confirming;
    if (!self || m_result) {
        co_return;
    }
    setBusy(false);
    if (!reply.isSuccess()) {
        SnackBarHost::show(this, SnackBarOptions(reply.message.value_or(QString())));
        co_return;
    }
    // Shown before finish(), while the page is still open and can serve as its context.
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(u"ui_login_success"_s)));
    finish(true);
}

// Posts the refusal and finishes with false without looking at the reply, so a network failure
// cannot keep the user on the page. The buttons stay enabled meanwhile; m_cancelling makes a press
// on close after one on cancel do nothing, so the request goes out once.
QCoro::Task<> QrLoginConfirmPage::cancel()
{
    if (m_busy || m_cancelling || m_result) {
        co_return;
    }
    m_cancelling = true;
    const QPointer<QrLoginConfirmPage> self(this);
    Json body = Json::object();
    body["session_id"] = m_args.sessionId;
    QCoro::Task<ApiResponse<Json>> cancelling =
        providerContainer().read(apiClientProvider).post(kCancelPath, body);
    co_await cancelling;
    if (!self) {
        co_return;
    }
    m_cancelling = false;
    finish(false);
}

// The first answer stands. m_result is set before the signal, so a slot that reads result() sees
// the answer, and one that leads back here returns at once. A slot must not delete the page
// directly, because the route is looked up through it afterwards. Without a route, the signal is
// the whole effect.
void QrLoginConfirmPage::finish(bool confirmed)
{
    if (m_result) {
        return;
    }
    m_result = confirmed;
    Q_EMIT finished(confirmed);
    if (ModalRoute *route = ModalRoute::of(this)) {
        route->close(confirmed);
    }
}

} // namespace nimbrel
