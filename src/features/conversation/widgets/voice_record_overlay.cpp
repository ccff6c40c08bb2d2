/*
 * Shows a running voice recording and turns a click or a sideways drag into a request to send or
 * cancel. The recorder's state arrives through onRecorder, which keeps the seconds and the level
 * and asks for a repaint; paintEvent lays out and draws everything but the send button, a child
 * widget. The mouse handlers feed dragStart, dragBy and dragEnd, and setWillCancel moves the
 * indicator and the hint between their two looks. The panel stops no recording itself: it emits a
 * signal and leaves the rest to the receiver.
 */
#include "features/conversation/widgets/voice_record_overlay.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/services/voice_record_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/utils/check.h"
#include "core/utils/running_time.h"
#include "core/widgets/animation_controller.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/messages/widgets/message_bubble/media_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr double kVoiceRecordOverlayPadX = 12;
constexpr double kIndicator = 44;     // px, the arrow's circle
constexpr double kIndicatorBig = 56;  // px while a release would cancel
constexpr double kIndicatorIcon = 20; // px
constexpr double kVoiceRecordOverlayHintGap = 8;
constexpr double kVoiceRecordOverlayHintPx = 13;
constexpr double kTimerPx = 16;
constexpr double kVoiceRecordOverlayDot = 8;
constexpr double kVoiceRecordOverlayPillPadX = 12;
constexpr double kVoiceRecordOverlayPillHeight = 32;
constexpr double kMeterWidth = 60;
constexpr double kMeterHeight = 40;
constexpr double kMeterGap = 8;
constexpr int kSendSize = 48;
constexpr double kSendIcon = 22;
constexpr double kBarThickness = 3;
constexpr auto kVoiceRecordOverlayPulsePeriod = 1000ms;
constexpr auto kIndicatorChange = 200ms;
constexpr auto kHintFade = 150ms;

// The blue circle with a white paper plane.
class SendButton : public QAbstractButton {
public:
    explicit SendButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(kSendSize, kSendSize);
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A factor of 100 leaves the brand colour as it is; 115 darkens it slightly while the
        // button is held down.
        p.setBrush(AppTheme::current().brand().darker(isDown() ? 115 : 100));
        p.drawEllipse(rect());
        const QRectF box((width() - kSendIcon) / 2 + 1, (height() - kSendIcon) / 2, kSendIcon, kSendIcon);
        QPainterPath plane;
        plane.moveTo(box.left() + 0.08 * box.width(), box.top() + 0.12 * box.height());
        plane.lineTo(box.right() - 0.04 * box.width(), box.center().y());
        plane.lineTo(box.left() + 0.08 * box.width(), box.bottom() - 0.12 * box.height());
        // This last point lies inside the left edge and cuts the notch into the plane's tail.
        plane.lineTo(box.left() + 0.2 * box.width(), box.center().y());
        plane.closeSubpath();
        p.fillPath(plane, Qt::white);
    }
};

void paintLeftArrow(QPainter &p, const QRectF &box, const QColor &color)
{
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double y = box.center().y();
    p.drawLine(QPointF(box.left() + 0.2 * box.width(), y), QPointF(box.right() - 0.15 * box.width(), y));
    QPainterPath head;
    head.moveTo(box.left() + 0.5 * box.width(), box.top() + 0.2 * box.height());
    head.lineTo(box.left() + 0.2 * box.width(), y);
    head.lineTo(box.left() + 0.5 * box.width(), box.bottom() - 0.2 * box.height());
    p.drawPath(head);
}

} // namespace

// Spreads five bars with equal gaps between them and at both ends: a 60 px canvas leaves (60 - 15)
// / 6 = 7.5 px for each gap, which puts the first centre at 9 px and the next at 19.5. In silence
// a bar is still a fifth of the height, 8 px of 40. Up to an amplitude of 1 the lengths stay below
// 0.8 of the height, which leaves room for the round caps.
QList<QLineF> recordLevelBars(QSizeF size, double amplitude)
{
    const double w = size.width();
    const double h = size.height();
    const double gap = (w - 5 * kBarThickness) / 6;
    QList<QLineF> bars;
    for (int i = 0; i < 5; ++i) {
        const double x = gap + kBarThickness / 2 + i * (kBarThickness + gap);
        const double d = std::abs(i - 2.5);
        const double length = 0.2 * h + 0.6 * h * amplitude * (1 - d / 2.5 * 0.5);
        bars.append(QLineF(x, (h - length) / 2, x, (h + length) / 2));
    }
    return bars;
}

VoiceRecordOverlay::VoiceRecordOverlay(QWidget *parent)
    : QWidget(parent)
    , m_send(new SendButton(this))
    , m_pulse(new AnimationController(kVoiceRecordOverlayPulsePeriod, this))
    , m_cancel(new AnimationController(kIndicatorChange, this))
    , m_hint(new AnimationController(kHintFade, this))
{
    setObjectName(u"voiceRecordOverlay"_s);
    m_send->setObjectName(u"voiceRecordSend"_s);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_cancel->setCurve(QEasingCurve::OutCubic);
    // The hint is visible before any drag, so its controller starts at the far end.
    m_hint->setValue(1);
    // paintEvent reads the controllers' values afresh, so a repaint is all that a step of an
    // animation needs.
    for (AnimationController *animation : {m_pulse, m_cancel, m_hint}) {
        connect(animation, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Breathes for as long as the panel lives: up in one second, down in the next.
    connect(m_pulse, &AnimationController::finished, this, [this] {
        // finished comes at both ends of the pulse; the value tells which end was reached and so
        // which way to go next.
        if (m_pulse->value() >= 1) {
            m_pulse->reverse();
        } else {
            m_pulse->forward();
        }
    });
    m_pulse->forward();
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        // The platform's own impact, whatever the in-app vibration switch says.
        alertFeedback().haptic(HapticKind::Medium);
        Q_EMIT sendRequested();
    });
    // Without a container the constructor ends here: there is no subscription, and the timer and
    // the meter keep their zero start values. Anything the panel needs in that case must be set up
    // above this line.
    NIMBREL_CHECK(hasProviderContainer(), return );
    m_recorder = providerContainer().listen(
        voiceRecordProvider, [this](const VoiceRecordState &state) { onRecorder(state); },
        FireImmediately::Yes);
}

VoiceRecordOverlay::~VoiceRecordOverlay() = default;

// Compares each value with the last one seen, so that a state that changes neither costs no
// repaint. A new second repaints the whole panel, because the pill's width and place depend on the
// timer's text.
void VoiceRecordOverlay::onRecorder(const VoiceRecordState &state)
{
    if (state.duration != m_seconds) {
        m_seconds = state.duration;
        update();
    }
    // The meter repaints only when the level moves.
    if (state.amplitude != m_amplitude) {
        m_amplitude = state.amplitude;
        update(meterRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

QString VoiceRecordOverlay::timerText() const
{
    return runningTimeText(m_seconds);
}

QSize VoiceRecordOverlay::sizeHint() const
{
    return {360, kHeight};
}

// Measured from the right edge, past the margin, the send button and a gap: a 360 px wide panel
// gives 360 - 12 - 48 - 8 - 60 = 232 for the left side and (64 - 40) / 2 = 12 for the top.
// resizeEvent places the button with the same margin and size, so the two must change together.
QRectF VoiceRecordOverlay::meterRect() const
{
    return {width() - kVoiceRecordOverlayPadX - kSendSize - kMeterGap - kMeterWidth,
            (height() - kMeterHeight) / 2, kMeterWidth, kMeterHeight};
}

void VoiceRecordOverlay::resizeEvent(QResizeEvent *)
{
    m_send->move(width() - int(kVoiceRecordOverlayPadX) - kSendSize, (height() - kSendSize) / 2);
}

void VoiceRecordOverlay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) {
        // Colours and texts are looked up during painting and not stored, so a repaint is enough
        // to follow a new theme or language.
        update();
    }
    QWidget::changeEvent(event);
}

// Works from left to right, and later parts build on earlier ones: the hint's width sets where the
// pill's space begins, and meterRect() sets where it ends.
void VoiceRecordOverlay::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.isDark() ? QColor::fromRgb(kConversationDarkBar) : theme.canvas);
    p.setPen(QPen(theme.divider, 0.5));
    // A pen of 0.5 px centred on 0.25 covers 0 to 0.5, so the divider lies wholly inside the
    // panel.
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));

    // The cancel indicator: an arrow in a grey circle, or a red one with a glow and a close mark.
    const double t = m_cancel->curvedValue();
    const double side = kIndicator + (kIndicatorBig - kIndicator) * t;
    // The centre is that of the largest circle, 12 + 28 = 40 px from the left, so the circle grows
    // from 44 to 56 px in place and the hint never has to move.
    const QPointF centre(kVoiceRecordOverlayPadX + kIndicatorBig / 2, height() / 2.0);
    const QRectF circle(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const QColor idle = theme.isDark() ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 15);
    const QColor red = theme.colors.error;
    if (t > 0) {
        // The halo keeps its full colour to 0.6 of the radius and then fades out. With the circle
        // fully grown the radius is 28 + 8 = 36 px, so the fade runs from 21.6 to 36 px.
        QRadialGradient glow(centre, side / 2 + 8);
        QColor halo = red;
        halo.setAlphaF(float(0.35 * t));
        glow.setColorAt(0.6, halo);
        glow.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, side / 2 + 8, side / 2 + 8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(AvatarPalette::mix(idle, red, t));
    p.drawEllipse(circle);
    const QRectF icon(centre.x() - kIndicatorIcon / 2, centre.y() - kIndicatorIcon / 2, kIndicatorIcon,
                      kIndicatorIcon);
    // The arrow and the close mark cross-fade in the same box. The restore matters, as the opacity
    // would otherwise carry over to all that is drawn after them.
    p.save();
    p.setOpacity(1 - t);
    paintLeftArrow(p, icon, theme.secondaryText);
    p.setOpacity(t);
    paintMediaGlyph(p, MediaGlyph::Close, icon, Qt::white);
    p.restore();

    // The hint.
    const QFont hintFont = pixelFont(kVoiceRecordOverlayHintPx);
    const QFontMetricsF hintMetrics(hintFont);
    const double hintLeft = kVoiceRecordOverlayPadX + kIndicatorBig + kVoiceRecordOverlayHintGap;
    const QString hint = nimbrel::tr(u"cd_slide_to_cancel"_s);
    // The width counts even while the hint is faded out, so the pill does not jump when a drag
    // passes the cancel point.
    const double hintWidth = hintMetrics.horizontalAdvance(hint);
    p.save();
    p.setOpacity(m_hint->value());
    p.setFont(hintFont);
    p.setPen(theme.secondaryText);
    // The point given to drawText is the baseline. With an ascent of 12 and a descent of 4 in 64
    // px it is (64 + 12 - 4) / 2 = 36, so the text spans 24 to 40, around the middle.
    p.drawText(QPointF(hintLeft, (height() + hintMetrics.ascent() - hintMetrics.descent()) / 2), hint);
    p.restore();

    // The timer on its breathing pill, centred in the space between the hint and the meter.
    const QFont timerFont = pixelFont(kTimerPx, 600);
    const QFontMetricsF timerMetrics(timerFont);
    const QString time = timerText();
    const double pillWidth =
        kVoiceRecordOverlayPillPadX * 2 + kVoiceRecordOverlayDot + 6 + timerMetrics.horizontalAdvance(time);
    const double spaceLeft = hintLeft + hintWidth + kVoiceRecordOverlayHintGap;
    const double spaceRight = meterRect().left() - kVoiceRecordOverlayHintGap;
    // With a 60 px hint and a 78 px pill in a 360 px panel, the space runs from 144 to 224 and the
    // pill starts at (144 + 224 - 78) / 2 = 145. When the space is too narrow the left bound wins,
    // which keeps the pill off the hint.
    const double pillLeft = std::max(spaceLeft, (spaceLeft + spaceRight - pillWidth) / 2);
    const QRectF pill(pillLeft, (height() - kVoiceRecordOverlayPillHeight) / 2, pillWidth,
                      kVoiceRecordOverlayPillHeight);
    QColor tint = red;
    tint.setAlphaF(float(0.1 + 0.1 * m_pulse->value()));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(pill, kVoiceRecordOverlayPillHeight / 2, kVoiceRecordOverlayPillHeight / 2);
    p.setBrush(red);
    p.drawEllipse(QRectF(pill.left() + kVoiceRecordOverlayPillPadX,
                         pill.center().y() - kVoiceRecordOverlayDot / 2, kVoiceRecordOverlayDot,
                         kVoiceRecordOverlayDot));
    p.setFont(timerFont);
    p.setPen(theme.textColor);
    p.drawText(QPointF(pill.left() + kVoiceRecordOverlayPillPadX + kVoiceRecordOverlayDot + 6,
                       pill.center().y() + (timerMetrics.ascent() - timerMetrics.descent()) / 2),
               time);

    // The level meter.
    const QRectF meter = meterRect();
    p.setPen(QPen(AppTheme::current().brand(), kBarThickness, Qt::SolidLine, Qt::RoundCap));
    for (const QLineF &bar : recordLevelBars(meter.size(), m_amplitude)) {
        p.drawLine(bar.translated(meter.topLeft()));
    }
}

// ---- the drag ---------------------------------------------------------------------------------------

void VoiceRecordOverlay::dragStart()
{
    m_dragging = true;
    m_dragOffset = 0;
}

// Adds up the steps since dragStart and decides anew each time, so a drag can also be taken back:
// -80 does not cancel yet, -81 does, and 5 px to the right from there gives -76 and clears it.
void VoiceRecordOverlay::dragBy(double dx)
{
    if (!m_dragging) {
        return;
    }
    m_dragOffset += dx;
    setWillCancel(m_dragOffset < kCancelThreshold);
    if (m_willCancel) {
        alertFeedback().haptic(HapticKind::Selection);
    }
}

void VoiceRecordOverlay::dragEnd()
{
    if (!m_dragging) {
        return;
    }
    // Copied first, because setWillCancel(false) clears the flag. The signal goes out last, with
    // the drag already reset, so a receiver finds the panel at rest and no member is touched after
    // it.
    const bool cancel = m_willCancel;
    m_dragging = false;
    m_dragOffset = 0;
    setWillCancel(false);
    if (cancel) {
        Q_EMIT cancelRequested();
    }
}

void VoiceRecordOverlay::setWillCancel(bool on)
{
    // dragBy calls this for every movement; without the early return each one would start both
    // animations again.
    if (on == m_willCancel) {
        return;
    }
    m_willCancel = on;
    m_cancel->animateTo(on ? 1 : 0);
    m_hint->animateTo(on ? 0 : 1);
}

// Only the left button starts a drag. A press on the send button goes to that child and does not
// get here.
void VoiceRecordOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_lastX = event->position().x();
    dragStart();
    event->accept();
}

void VoiceRecordOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        return;
    }
    const double x = event->position().x();
    // Each step is the distance from the previous position, so their sum is the distance from the
    // press. Qt keeps sending moves to the pressed widget, even from outside it.
    dragBy(x - m_lastX);
    m_lastX = x;
}

void VoiceRecordOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragEnd();
    }
}

} // namespace nimbrel
