/*
 * Builds and paints the pieces that call screens are assembled from, and turns button presses into
 * calls on the call service. The painted widgets draw from their current size, so they need no
 * layout of their own. Button presses go through one function that branches by kind, and hanging
 * up has its own function so that it can also be used directly. The service pointer may be null in
 * these functions: the haptic still plays, and nothing else happens.
 */
#include "features/call/widgets/call_view_parts.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/theme/text_style.h"
#include "core/utils/async.h"
#include "core/utils/clock.h"
#include "features/call/widgets/call_avatar_background.h"
#include "features/call/widgets/call_buttons.h"
#include "features/call/widgets/call_colors.h"
#include "features/call/widgets/call_glyphs.h"
#include "shared/widgets/avatar_widget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace nimbrel {
namespace {
constexpr auto kCallViewPartsArea = u"Call";
constexpr double kShadeAlpha = 0.7;
constexpr int kTileTextGap = 6; // px between the crossed camera and its text
} // namespace

// The opacity runs from 0 to 1 and becomes a whole number up to 255 for the style sheet: 0.7 gives
// 178. The parent given here owns the label.
QLabel *callLightLabel(const QString &text, int pixelSize, QFont::Weight weight, double alpha,
                       QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(pixelFont(pixelSize, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

CallNameLabel::CallNameLabel(const QString &text, int pixelSize, QWidget *parent)
    : QLabel(parent)
    , m_full(text)
{
    setObjectName(QStringLiteral("callName"));
    setFont(pixelFont(pixelSize, QFont::DemiBold));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // An ignored width keeps a long name from widening the layout; the label takes the room it
    // gets and the text is cut to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(text);
    elide();
}

void CallNameLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CallNameLabel::elide()
{
    // Cuts from the full name each time, not from the shown text, so a wider label brings letters
    // back. The 4 px keep the text off the edges, and the lower bound of 0 covers a label narrower
    // than that.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width() - 4)));
}

// A corner radius of half the side makes the square a circle. A call without an avatar passes an
// empty string.
AvatarWidget *callRoundAvatar(const CallInfo &call, int side, QWidget *parent)
{
    auto *avatar = new AvatarWidget(AvatarWidget::Config{.name = call.callerName,
                                                         .avatar = call.avatar.value_or(QString()),
                                                         .id = call.callerId,
                                                         .size = double(side),
                                                         .borderRadius = side / 2.0},
                                    parent);
    avatar->setFixedSize(side, side);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return avatar;
}

CallAvatarBackground *callBackdrop(const CallInfo &call, QWidget *parent)
{
    auto *backdrop = new CallAvatarBackground(parent);
    backdrop->setPerson(
        {.name = call.callerName, .avatar = call.avatar.value_or(QString()), .userId = call.callerId});
    return backdrop;
}

QVBoxLayout *callRemotePlaceholderColumn(const CallInfo &call, QWidget *placeholder)
{
    placeholder->setObjectName(QStringLiteral("callRemotePlaceholder"));
    // Made before anything is added to the column, so later children of the placeholder stack
    // above it. The placeholder owns it, so the result is not kept.
    callBackdrop(call, placeholder);
    auto *column = new QVBoxLayout(placeholder);
    column->addStretch(1);
    return column;
}

// The edge picks which end of the vertical gradient is dark, so a value other than the top edge
// darkens the bottom.
CallShadeStrip::CallShadeStrip(Qt::Edge darkEdge, QWidget *parent)
    : QWidget(parent)
    , m_edge(darkEdge)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallShadeStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    const QColor dark = call_palette::black(kShadeAlpha);
    // Black at zero opacity, not another transparent colour, so that only the opacity changes
    // along the gradient.
    const QColor clear = call_palette::black(0);
    gradient.setColorAt(0, m_edge == Qt::TopEdge ? dark : clear);
    gradient.setColorAt(1, m_edge == Qt::TopEdge ? clear : dark);
    painter.fillRect(rect(), gradient);
}

CallCameraOffTile::CallCameraOffTile(int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setObjectName(QStringLiteral("callCameraOff"));
}

void CallCameraOffTile::setText(const QString &text)
{
    m_text = text;
    update();
}

void CallCameraOffTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(call_palette::kNearBlack));
    const QFont font = pixelFont(12);
    // The gap counts only when there is a text; without one the icon alone is centred.
    const int textHeight = m_text.isEmpty() ? 0 : QFontMetrics(font).height() + kTileTextGap;
    // Icon, gap and text are centred as one block: in a tile 100 px high, a 24 px icon with 15 px
    // of text and the 6 px gap starts at 27.5.
    const double top = (height() - m_iconSize - textHeight) / 2.0;
    paintCallGlyph(painter, CallGlyph::CameraOff,
                   QRectF((width() - m_iconSize) / 2.0, top, m_iconSize, m_iconSize),
                   call_palette::white(0.7));
    if (!m_text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(call_palette::white(0.7));
        painter.drawText(QRectF(0, top + m_iconSize + kTileTextGap, width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, m_text);
    }
}

QString callButtonName(CallButtonKind kind)
{
    switch (kind) {
    case CallButtonKind::Speaker:
        return QStringLiteral("callSpeakerButton");
    case CallButtonKind::Camera:
        return QStringLiteral("callCameraButton");
    case CallButtonKind::Microphone:
        return QStringLiteral("callMicButton");
    case CallButtonKind::HangUp:
        return QStringLiteral("callHangUpButton");
    }
    // Reached only by a value outside the listed kinds, which gets an empty name.
    return {};
}

namespace {

// Watches one widget through an event filter and reports its rectangle. It is a child of that
// widget, so it is deleted with it and its plain pointer cannot outlive the widget.
class ResizeFollower : public QObject {
public:
    ResizeFollower(QWidget *widget, std::function<void(const QRect &)> place)
        : QObject(widget)
        , m_widget(widget)
        , m_place(std::move(place))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Showing counts as well as resizing, so the parts are placed even if the size was already
        // set before the filter was installed.
        if (watched == m_widget && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            m_place(m_widget->rect());
        }
        // Lets the event go on, so the widget still handles its own resize or show.
        return false;
    }

private:
    QWidget *m_widget;
    std::function<void(const QRect &)> m_place;
};

} // namespace

// The follower belongs to the widget, so nobody keeps the pointer. The function is held until the
// widget goes: whatever it captures must live as long. Calling this twice on a widget adds a
// second follower and does not replace the first.
void placeOnResize(QWidget *widget, std::function<void(const QRect &area)> place)
{
    new ResizeFollower(widget, std::move(place));
}

void applyCallButtons(const CallButtonRow &row, const QList<CallButtonSpec> &specs)
{
    // Buttons are matched to the table by kind, not by position. A button whose kind is not in the
    // table keeps its present look and size.
    for (const auto &[kind, button] : row) {
        const auto spec = std::find_if(specs.cbegin(), specs.cend(),
                                       [kind = kind](const CallButtonSpec &s) { return s.kind == kind; });
        if (spec != specs.cend()) {
            button->apply(*spec, nimbrel::tr(spec->labelKey));
            // Read after the new look is applied, so the fixed size belongs to that look and not
            // to the previous one.
            button->setFixedSize(button->sizeHint());
        }
    }
}

void pressCallButton(CallService *calls, CallButtonKind kind)
{
    // Leaves before the selection haptic, because hanging up plays its own; otherwise one press
    // would give two.
    if (kind == CallButtonKind::HangUp) {
        hangUpCall(calls);
        return;
    }
    alertFeedback().haptic(HapticKind::Selection);
    // Checked after the haptic, so the press is felt even when there is no service.
    if (!calls) {
        return;
    }
    // The speaker matches neither branch, so its press ends with the haptic.
    if (kind == CallButtonKind::Camera) {
        calls->toggleVideo();
    } else if (kind == CallButtonKind::Microphone) {
        calls->toggleMute();
    }
}

void hangUpCall(CallService *calls)
{
    alertFeedback().haptic(HapticKind::Medium);
    if (!calls) {
        return;
    }
    // The state at the moment of the press decides, so a call that connected just before is ended,
    // not cancelled, if the rule says so for its new state.
    if (hangUpActionFor(calls->state().state) == HangUpAction::Cancel) {
        spawn(kCallViewPartsArea, calls->cancelCall());
    } else {
        spawn(kCallViewPartsArea, calls->endCall());
    }
}

// Computed afresh from the connect time and the clock on each call, with no counter kept, so a
// late or skipped refresh does not make the shown time drift.
qint64 callElapsedNow(const CallService *calls)
{
    if (!calls || !calls->state().callInfo) {
        return 0;
    }
    return callElapsedSeconds(calls->state().callInfo->connectTime, clock().now());
}

// Rounds its corners twice over: the painting gives a smooth panel and border, and the mask clips
// children that would cover the corners.
CallRoundedPanel::CallRoundedPanel(double radius, Border border, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_border(border)
{
}

void CallRoundedPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask is built from the current rectangle, so it must be renewed at each size or it would
    // cut the panel at its old bounds.
    roundCorners(this, m_radius);
}

void CallRoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_border == Border::Thin ? QPen(call_palette::white(0.12), 1) : QPen(Qt::NoPen));
    painter.setBrush(QColor(call_palette::kPanel));
    // The half-pixel inset keeps the 1 px border inside the widget: its left line is centred on
    // 0.5 and covers 0 to 1. Without it, half of the line would fall outside.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

// Sets a mask for the widget's size at this moment, so call it again after a resize. The mask has
// whole-pixel edges, without antialiasing, and areas outside it take no pointer events either.
void roundCorners(QWidget *widget, double radius)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    widget->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace nimbrel
