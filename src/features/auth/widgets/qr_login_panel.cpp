/*
 * Runs a sign-in by QR code as a chain of coroutines. createSession() clears the last session,
 * asks the server for a new one, renders its code and starts a repeating timer. Each tick goes
 * through poll() and pollOnce() to applyStatus(), which moves the phase on and hands a confirmed
 * answer to completeLogin(). Phase changes go through setPhase(), and the card reads phase,
 * picture and texts back from the panel when it syncs or paints. A coroutine may outlive the
 * panel, so each one tests a QPointer after waiting, before it touches a member.
 */
#include "features/auth/widgets/qr_login_panel.h"

#include "core/utils/json.h"
#include "features/auth/utils/device_identity.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/auth/widgets/auth_colors.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_palette.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/label_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kQrLoginPanelArea = u"QrLogin";
const QString kCreatePath = u"/auth/qr/create"_s;
const QString kStatusPath = u"/auth/qr/status"_s;
const QString kQrLoginPanelHome = u"/home"_s;
const QString kQrLoginPanelLoginPrefix = u"nimbrel://login?sid="_s;

constexpr double kQrLoginPanelCardRadius = 16;
constexpr double kQrLoginPanelOverlayRadius = 8;
constexpr int kShadowLayers = 6;
// Also the empty margin round the card: the widget is 220 + 2 * 10 = 240 px on each side, so the
// shadow has room inside it.
constexpr int kQrLoginPanelShadowSpread = 10;
constexpr int kCardShadowOffset = 4;
constexpr int kQrLoginPanelSpinnerSize = 28;
constexpr int kQrLoginPanelCheckSize = 48;
constexpr int kRefreshSize = 44;
constexpr int kOverlayTitleSize = 15;
constexpr int kOverlayTitleWeight = 600;
constexpr int kQrLoginPanelOverlayTextSize = 13;
constexpr int kOverlayGap = 8;
constexpr int kOverlayPadding = 14;
constexpr double kOverlaySubOpacity = 0.8;
constexpr int kQrLoginPanelTitleSize = 22;
constexpr int kQrLoginPanelTitleWeight = 700;
constexpr int kQrLoginPanelSubtitleSize = 14;
constexpr int kQrLoginPanelHintSize = 13;
constexpr int kHintIcon = 18;
constexpr int kQrLoginPanelHintGap = 8;
constexpr int kQrLoginPanelSectionGap = 20;
constexpr int kMsPerSecond = 1000;

// The white card with the code and the phase drawn over it.
class QrCard : public QWidget {
public:
    // The card is built in the middle of the panel's constructor, so it reads nothing from the
    // panel here. The first sync() decides whether the spinner shows.
    explicit QrCard(QrLoginPanel *panel)
        : QWidget(panel)
        , m_panel(panel)
        , m_spinner(new ProgressSpinner(kQrLoginPanelSpinnerSize, this))
    {
        setObjectName(u"qrLoginCard"_s);
        setFixedSize(QrLoginPanel::kCardSide + 2 * kQrLoginPanelShadowSpread,
                     QrLoginPanel::kCardSide + 2 * kQrLoginPanelShadowSpread);
        m_spinner->hide();
    }

    QRectF cardRect() const
    {
        return QRectF(kQrLoginPanelShadowSpread, kQrLoginPanelShadowSpread, QrLoginPanel::kCardSide,
                      QrLoginPanel::kCardSide);
    }
    // The square that holds the code and its overlay: 220 - 2 * 12 = 196 px on each side, starting
    // at (22, 22) in the widget. Clicks are tested against the same square.
    QRectF innerRect() const
    {
        return cardRect().adjusted(QrLoginPanel::kCardMargin, QrLoginPanel::kCardMargin,
                                   -QrLoginPanel::kCardMargin, -QrLoginPanel::kCardMargin);
    }

    // Brings cursor and spinner in line with the phase. It reads the phase from the panel, so the
    // panel has to store a new phase before calling this.
    void sync()
    {
        using Phase = QrLoginPanel::Phase;
        const Phase phase = m_panel->phase();
        const bool refreshable = phase == Phase::Expired || phase == Phase::Error;
        setCursor(refreshable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (phase == Phase::Loading || phase == Phase::Confirmed) {
            m_spinner->setColor(AuthPalette::current().accent);
            const QRectF inner = innerRect();
            // The middle of the inner square is at 120. Loading centres the 28 px spinner at 120 -
            // 14 = 106; confirmed lifts it to 120 - 28 - 8 = 84, because the text of that phase
            // starts at 120.
            const double top = phase == Phase::Loading
                                   ? inner.center().y() - kQrLoginPanelSpinnerSize / 2.0
                                   : inner.center().y() - kQrLoginPanelSpinnerSize - kOverlayGap;
            m_spinner->move(int(inner.center().x() - kQrLoginPanelSpinnerSize / 2.0), int(top));
            m_spinner->show();
        } else {
            m_spinner->hide();
        }
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        using Phase = QrLoginPanel::Phase;
        const Phase phase = m_panel->phase();
        // Only the two phases that offer a refresh react. refresh() switches to loading before its
        // first wait, so a quick second click no longer passes this test.
        if (event->button() == Qt::LeftButton && (phase == Phase::Expired || phase == Phase::Error) &&
            innerRect().contains(event->position())) {
            m_panel->refresh();
        }
    }

    // Paints from back to front: shadow, white card, code, then the overlay with its icon and
    // lines. Overlay texts are fetched on each paint, so a change of language needs no more than
    // update().
    void paintEvent(QPaintEvent *) override
    {
        using Phase = QrLoginPanel::Phase;
        const AuthPalette palette = AuthPalette::current();
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF card = cardRect();
        painter.setPen(Qt::NoPen);
        // Six faint layers, the widest first, with spreads from 10 px down to about 1.7 px. They
        // overlap more the nearer they are to the card, which gives a soft edge. The radius grows
        // with the spread, so the corners stay parallel to those of the card.
        for (int i = kShadowLayers; i >= 1; --i) {
            const double spread = double(kQrLoginPanelShadowSpread) * i / kShadowLayers;
            painter.setBrush(withOpacity(palette.cardShadow, 1.0 / kShadowLayers));
            painter.drawRoundedRect(
                card.translated(0, kCardShadowOffset).adjusted(-spread, -spread, spread, spread),
                kQrLoginPanelCardRadius + spread, kQrLoginPanelCardRadius + spread);
        }
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, kQrLoginPanelCardRadius, kQrLoginPanelCardRadius);

        const Phase phase = m_panel->phase();
        const QRectF inner = innerRect();
        // After expiry the image is still held by the panel but no longer drawn, so the dark
        // overlay lies on the plain white card and an ended code cannot be scanned.
        const bool showsCode =
            phase == Phase::Pending || phase == Phase::Scanned || phase == Phase::Confirmed;
        if (showsCode && !m_panel->codeImage().isNull()) {
            painter.drawImage(inner, m_panel->codeImage());
        }
        const QStringList texts = m_panel->overlayTexts();
        switch (phase) {
        case Phase::Loading:
        case Phase::Pending:
            break;
        case Phase::Scanned:
        case Phase::Confirmed: {
            QPainterPath overlay;
            overlay.addRoundedRect(inner, kQrLoginPanelOverlayRadius, kQrLoginPanelOverlayRadius);
            painter.fillPath(overlay, palette.lightOverlay);
            double y = inner.center().y() - kOverlayGap;
            // The 48 px check starts at (96, 64) and ends at 112, 8 px above the middle. Confirmed
            // draws no icon, because the spinner, a child widget painted above all this, ends at
            // the same height.
            if (phase == Phase::Scanned) {
                const QRectF check(inner.center().x() - kQrLoginPanelCheckSize / 2.0,
                                   y - kQrLoginPanelCheckSize, kQrLoginPanelCheckSize,
                                   kQrLoginPanelCheckSize);
                paintAuthGlyph(painter, AuthGlyph::CheckCircleOutline, check, palette.accent);
            }
            drawLines(painter, texts, inner, y + kOverlayGap, palette.qrInk,
                      QColor::fromRgba(auth_colors::kOverlayGrey));
            break;
        }
        case Phase::Expired:
        case Phase::Error: {
            QPainterPath overlay;
            overlay.addRoundedRect(inner, kQrLoginPanelOverlayRadius, kQrLoginPanelOverlayRadius);
            painter.fillPath(overlay, palette.darkOverlay);
            const double y = inner.center().y() - kOverlayGap;
            const QRectF icon(inner.center().x() - kRefreshSize / 2.0, y - kRefreshSize, kRefreshSize,
                              kRefreshSize);
            paintAuthGlyph(painter, AuthGlyph::Refresh, icon, Qt::white);
            drawLines(painter, texts, inner, y + kOverlayGap, Qt::white,
                      withOpacity(Qt::white, kOverlaySubOpacity));
            break;
        }
        }
    }

private:
    // The first line as a title, the others smaller; each wraps inside the card.
    void drawLines(QPainter &painter, const QStringList &lines, const QRectF &inner, double top,
                   const QColor &titleColor, const QColor &textColor)
    {
        // y moves down line by line. A translated text may wrap into several rows, so the height
        // it really takes is measured and the next line starts 4 px below that.
        double y = top;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QFont font = this->font();
            font.setPixelSize(i == 0 ? kOverlayTitleSize : kQrLoginPanelOverlayTextSize);
            font.setWeight(i == 0 ? QFont::Weight(kOverlayTitleWeight) : QFont::Normal);
            painter.setFont(font);
            painter.setPen(i == 0 ? titleColor : textColor);
            // The box is 196 - 2 * 14 = 168 px wide and reaches from y to the bottom of the inner
            // square.
            const QRectF box(inner.left() + kOverlayPadding, y, inner.width() - 2 * kOverlayPadding,
                             inner.bottom() - y);
            const QRectF used = painter.boundingRect(box, Qt::AlignHCenter | Qt::TextWordWrap, lines.at(i));
            painter.drawText(box, Qt::AlignHCenter | Qt::TextWordWrap, lines.at(i));
            y += used.height() + kOverlayGap / 2.0;
        }
    }

    QrLoginPanel *m_panel;
    ProgressSpinner *m_spinner;
};

// Adds a centred row of glyph and label to the column and returns the label still empty, for
// retranslate() to fill. The row layout has no parent at first; addLayout() hands it to the
// column.
QLabel *hintRow(QVBoxLayout *column, AuthGlyph glyph, QWidget *parent, const QColor &color)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(kQrLoginPanelHintGap);
    row->addStretch();
    row->addWidget(new AuthGlyphView(glyph, kHintIcon, color, parent));
    auto *label = new QLabel(parent);
    row->addWidget(label);
    row->addStretch();
    column->addLayout(row);
    return label;
}

} // namespace

QString QrLoginPanel::loginText(const QString &sessionId)
{
    return kQrLoginPanelLoginPrefix + sessionId;
}

QrLoginPanel::QrLoginPanel(bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_isDark(isDark)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
{
    setObjectName(u"qrLoginPanel"_s);
    m_card = new QrCard(this);
    m_pollTimer.setSingleShot(false);
    // The timer goes on ticking while a request is under way. poll() drops such ticks, so a slow
    // server gets no second request on top of the first.
    connect(&m_pollTimer, &Timer::timeout, this, [this] { spawn(kQrLoginPanelArea, poll()); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kQrLoginPanelHintGap);
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The card widget brings 10 px of shadow margin of its own, so only 20 - 10 = 10 px are added
    // here and below it.
    column->addSpacing(kQrLoginPanelSectionGap - kQrLoginPanelShadowSpread);
    column->addWidget(m_card, 0, Qt::AlignHCenter);
    column->addSpacing(kQrLoginPanelSectionGap - kQrLoginPanelShadowSpread);
    const AuthPalette palette = AuthPalette::of(isDark);
    m_openApp = hintRow(column, AuthGlyph::Phone, this, palette.grey);
    m_tapScan = hintRow(column, AuthGlyph::Scanner, this, palette.grey);
    column->addStretch(1);
    m_openApp->setObjectName(u"qrLoginOpenApp"_s);
    m_tapScan->setObjectName(u"qrLoginTapScan"_s);

    // retranslate() writes to both hint labels and the card, so all of them have to exist before
    // it is registered.
    followThemeAndLanguage(this, [this] { retranslate(); });
    // A QCoro task runs at once up to its first wait, so the loading phase is set, and its signal
    // sent, before the constructor returns. A caller who connects afterwards reads phase() for the
    // starting value.
    spawn(kQrLoginPanelArea, createSession());
}

QrLoginPanel::~QrLoginPanel() = default;

void QrLoginPanel::retranslate()
{
    const AuthPalette palette = AuthPalette::of(m_isDark);
    const QString app = nimbrel::tr(u"app_name"_s);
    m_title->setText(nimbrel::tr(u"ui_qr_login"_s));
    styleLabel(m_title, kQrLoginPanelTitleSize, kQrLoginPanelTitleWeight, palette.text);
    m_subtitle->setText(nimbrel::tr(u"ui_qr_login_subtitle"_s, {{u"app", app}}));
    styleLabel(m_subtitle, kQrLoginPanelSubtitleSize, QFont::Normal, palette.grey);
    m_openApp->setText(nimbrel::tr(u"ui_open_mobile_app"_s, {{u"app", app}}));
    styleLabel(m_openApp, kQrLoginPanelHintSize, QFont::Normal, palette.grey);
    m_tapScan->setText(nimbrel::tr(u"ui_tap_scan_qr_above"_s));
    styleLabel(m_tapScan, kQrLoginPanelHintSize, QFont::Normal, palette.grey);
    // The card holds no texts of its own; repainting makes it ask overlayTexts() again in the new
    // language.
    m_card->update();
}

// The card draws the first entry as a title and the rest smaller. Loading and pending return
// nothing, as the spinner or the code stands alone.
QStringList QrLoginPanel::overlayTexts() const
{
    switch (m_phase) {
    case Phase::Loading:
    case Phase::Pending:
        return {};
    case Phase::Scanned:
        return {nimbrel::tr(u"ui_scan_success"_s),
                m_scannerNickname ? nimbrel::tr(u"ui_confirm_on_phone_of"_s, {{u"name", *m_scannerNickname}})
                                  : nimbrel::tr(u"ui_confirm_login_on_phone"_s)};
    case Phase::Confirmed:
        return {nimbrel::tr(u"ui_logging_in"_s)};
    case Phase::Expired:
        return {nimbrel::tr(u"ui_qr_expired"_s), nimbrel::tr(u"ui_tap_to_refresh"_s)};
    case Phase::Error:
        return {nimbrel::tr(u"ui_load_failed"_s), nimbrel::tr(u"ui_tap_to_refresh"_s)};
    }
    return {};
}

void QrLoginPanel::setDark(bool isDark)
{
    if (m_isDark != isDark) {
        m_isDark = isDark;
        retranslate();
    }
}

void QrLoginPanel::refresh()
{
    spawn(kQrLoginPanelArea, createSession());
}

// The order matters: sync() reads the stored phase, and listeners of the signal should find both
// panel and card up to date. The signal also goes out when the phase is the same as before.
void QrLoginPanel::setPhase(Phase phase)
{
    m_phase = phase;
    static_cast<QrCard *>(m_card)->sync();
    Q_EMIT phaseChanged(phase);
}

void QrLoginPanel::stopPolling()
{
    m_pollTimer.stop();
}

QCoro::Task<> QrLoginPanel::createSession()
{
    // All traces of the old session go before the first wait. With the id cleared, a status answer
    // still on its way no longer matches and is dropped by pollOnce().
    stopPolling();
    m_sessionId.reset();
    m_expiresAtMs.reset();
    m_scannerNickname.reset();
    m_codeImage = QImage();
    setPhase(Phase::Loading);

    const QPointer<QrLoginPanel> self(this);
    ProviderContainer &container = providerContainer();
    QCoro::Task<DeviceIdentity> readingDevice = readDeviceIdentity(container);
    const DeviceIdentity device = co_await readingDevice;
    if (!self) {
        co_return;
    }
    Json body = Json::object();
    body["device_id"] = device.id;
    body["device_type"] = device.type;
    body["device_name"] = device.name;
    QCoro::Task<ApiResponse<Json>> creating = container.read(apiClientProvider).post(kCreatePath, body);
    const ApiResponse<Json> reply = co_await creating;
    if (!self) {
        co_return;
    }
    // The order of the tests matters, since the data may be read only once it is known to be
    // there. Polling is still stopped here, so the error stays until a refresh.
    if (!reply.isSuccess() || !reply.data || !reply.data->is_object()) {
        log(kQrLoginPanelArea, u"create failed with code %1"_s.arg(reply.code));
        setPhase(Phase::Error);
        co_return;
    }
    JsonReader r(*reply.data, u"qr session"_s);
    const QString sessionId = r.string("session_id");
    const std::optional<double> expiresIn = r.optDouble("expires_in");
    // Without a session id there is nothing to show or to ask about.
    if (!r.ok() || sessionId.isEmpty()) {
        log(kQrLoginPanelArea, u"create reply without a usable session"_s);
        setPhase(Phase::Error);
        co_return;
    }
    // Fractions of a second are cut off, so 119.9 gives 119 s. A reply without a lifetime gets the
    // default of 180 s.
    const qint64 lifetimeSeconds =
        expiresIn ? qint64(std::trunc(*expiresIn)) : qint64(kDefaultLifetime.count());
    m_sessionId = sessionId;
    // The monotonic clock is not moved by changes of the system time. With the clock at 5000 ms
    // and a lifetime of 120 s the deadline is 125000.
    m_expiresAtMs = clock().monotonicMs() + lifetimeSeconds * kMsPerSecond;
    // The code is rendered in device pixels to stay sharp on scaled screens. The inner side is 220
    // - 24 = 196, so a ratio of 1.5 asks for 294 pixels with a quiet margin of 15, and setting the
    // ratio on the image brings it back to 196 logical pixels.
    const int inner = kCardSide - 2 * kCardMargin;
    const qreal ratio = devicePixelRatioF();
    m_codeImage = QrCode::encode(loginText(sessionId))
                      .render(int(std::lround(inner * ratio)), AuthPalette::of(m_isDark).qrInk,
                              int(std::lround(kQuietMargin * ratio)));
    m_codeImage.setDevicePixelRatio(ratio);
    // Id, deadline and image are in place by now, so whoever reacts to the signal can read them.
    setPhase(Phase::Pending);
    startPolling();
}

void QrLoginPanel::startPolling()
{
    m_pollTimer.stop();
    // The first status request follows one interval later, not at once.
    m_pollTimer.start(kPollInterval);
}

QCoro::Task<> QrLoginPanel::poll()
{
    // Skips the tick while an earlier request is open, while no session exists, and once the login
    // is confirmed.
    if (m_busy || !m_sessionId || m_phase == Phase::Confirmed) {
        co_return;
    }
    const QPointer<QrLoginPanel> self(this);
    m_busy = true;
    // An exception must not leave the busy flag set, or every later tick would be skipped. It is
    // only logged, and the next tick tries again.
    try {
        QCoro::Task<> once = pollOnce();
        co_await once;
    } catch (...) {
        log(kQrLoginPanelArea, u"status check failed"_s);
    }
    if (self) {
        m_busy = false;
    }
}

QCoro::Task<> QrLoginPanel::pollOnce()
{
    // The deadline itself still counts as valid: with 125000, expiry starts at 125001. No request
    // is sent for an expired session.
    if (m_expiresAtMs && clock().monotonicMs() > *m_expiresAtMs) {
        stopPolling();
        setPhase(Phase::Expired);
        co_return;
    }
    const QPointer<QrLoginPanel> self(this);
    // Copied, because a refresh during the wait can clear or replace the member. poll() has
    // already made sure that there is an id.
    const QString sessionId = *m_sessionId;
    QCoro::Task<ApiResponse<Json>> asking =
        providerContainer().read(apiClientProvider).get(kStatusPath, {{u"session_id"_s, sessionId}});
    const ApiResponse<Json> reply = co_await asking;
    // An answer about an older session says nothing about this one.
    if (!self || !reply.data || m_phase == Phase::Confirmed || m_sessionId != sessionId) {
        // A reply without data changes nothing either, so one failed request does not end the
        // session.
        co_return;
    }
    applyStatus(*reply.data);
}

// Maps one status answer to a phase. Answers that cannot be read, and status words not listed
// here, leave phase and timer alone, so the next tick asks again.
void QrLoginPanel::applyStatus(const Json &data)
{
    if (!data.is_object()) {
        return;
    }
    JsonReader r(data, u"qr status"_s);
    const std::optional<QString> status = r.optString("status");
    if (!r.ok() || !status) {
        return;
    }
    if (*status == u"pending"_s) {
        // Pending may come back after scanned, and then the name of the scanner goes too. The test
        // keeps the usual repeated answer from sending a signal on each tick.
        if (m_phase != Phase::Pending) {
            m_scannerNickname.reset();
            setPhase(Phase::Pending);
        }
    } else if (*status == u"scanned"_s) {
        const std::optional<QString> nickname = r.optString("scanner_nickname");
        // An empty nickname counts as none, so the overlay picks the text without a name. The
        // phase is set again on each scanned answer, which also shows a name that arrives later.
        m_scannerNickname = nickname && !nickname->isEmpty() ? nickname : std::nullopt;
        setPhase(Phase::Scanned);
    } else if (*status == u"confirmed"_s) {
        // Stopped before anything else, since a confirmed answer ends the asking whether or not it
        // turns out to be usable.
        stopPolling();
        const std::optional<QString> token = r.optString("token");
        const auto user = data.find("user");
        // The end of the object has to be ruled out before the user is looked at. Without token or
        // user the card turns to expired, which offers a refresh.
        if (!r.ok() || !token || token->isEmpty() || user == data.end() || user->is_null()) {
            log(kQrLoginPanelArea, u"confirmed without a token or a user"_s);
            setPhase(Phase::Expired);
            return;
        }
        setPhase(Phase::Confirmed);
        spawn(kQrLoginPanelArea, completeLogin(*token, *user));
    } else if (*status == u"cancelled"_s || *status == u"expired"_s) {
        stopPolling();
        setPhase(Phase::Expired);
    }
}

// Token and user are taken by value: the reply they come from is gone once pollOnce() finishes,
// while this coroutine may still be waiting.
QCoro::Task<> QrLoginPanel::completeLogin(QString token, Json user)
{
    const QPointer<QrLoginPanel> self(this);
    QCoro::Task<bool> signingIn = providerContainer().read(authServiceProvider).loginWithToken(token, user);
    const bool signedIn = co_await signingIn;
    if (!self) {
        co_return;
    }
    if (!signedIn) {
        setPhase(Phase::Error);
        co_return;
    }
    // The flag is not reset by a new session, so a panel navigates at most once.
    if (m_navigated) {
        co_return;
    }
    m_navigated = true;
    log(kQrLoginPanelArea, u"signed in, navigating to "_s + kQrLoginPanelHome);
    if (Router *router = AppNavigation::routerOf(this)) {
        router->go(kQrLoginPanelHome);
    }
}

} // namespace nimbrel
