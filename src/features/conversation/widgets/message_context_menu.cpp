/*
 * Shows a message's menu over a blurred, dimmed picture of the window: a bar of quick reactions
 * whose last cell toggles an emoji panel, and a list of actions below it. showMessageContextMenu
 * grabs the window, pushes the menu as a modal route and waits for the route's result. Painting
 * and hit testing share rectangles worked out from origin() on demand, so both follow a resize.
 * m_anim drives opening and closing, while m_panelAnim cross-fades the action list with the emoji
 * panel. A reaction is reported at once, but a chosen action waits in m_pending until the closing
 * animation ends and the route is told to close.
 */
#include "features/conversation/widgets/message_context_menu.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "features/conversation/utils/message_action_rules.h"
#include "features/conversation/widgets/composer/emoji_picker.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr double kMessageContextMenuShadowAlpha = 0.15;
constexpr int kMessageContextMenuShadowBlur = 12;
constexpr int kShadowDown = 2;
constexpr int kMoreCircle = 24;
constexpr int kPlusPx = 16;
constexpr int kEntryPadding = 14;              // px left of the icon
constexpr int kMessageContextMenuIconGap = 12; // px between icon and label
constexpr int kDividerMargin = 8;

QColor menuSurface(bool dark)
{
    return dark ? QColor::fromRgb(kDarkSurface) : QColor(Qt::white);
}

QColor messageContextMenuWithAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// A soft shadow under a rounded box: a few widening, fading outlines.
void paintSoftShadow(QPainter &p, const QRectF &box)
{
    p.save();
    p.setPen(Qt::NoPen);
    // The caller paints the opaque box on top afterwards, so only the part of the shadow that
    // sticks out stays visible, a little more of it below because of the shift.
    const QRectF shadow = box.translated(0, kShadowDown);
    constexpr int kSteps = 6;
    for (int i = kSteps; i >= 1; --i) {
        // grow runs from 6 px down to 1 px (12 * i / 6 / 2). The layers overlap, so the shadow is
        // darkest next to the box: each has alpha int(255 * 0.15 / 6) = 6, and all six together
        // cover about 13 %.
        const double grow = kMessageContextMenuShadowBlur * double(i) / kSteps / 2;
        p.setBrush(QColor(0, 0, 0, int(255 * kMessageContextMenuShadowAlpha / kSteps)));
        p.drawRoundedRect(shadow.adjusted(-grow, -grow, grow, grow), MessageContextMenu::kRadius + grow,
                          MessageContextMenu::kRadius + grow);
    }
    p.restore();
}

// Strokes one entry's icon with coordinates on an 18-unit grid, scaled to the width of box. The
// scale applies to the pen too, so the 1.6 stroke thickens with the icon. save() and restore()
// keep the transform, pen and brush from leaking into the row's label.
void messageContextMenuPaintMenuIcon(QPainter &p, MenuEntry entry, const QRectF &box, const QColor &color)
{
    p.save();
    p.translate(box.topLeft());
    const double s = box.width() / 18.0; // drawn on an 18 px grid
    p.scale(s, s);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Most shapes here are open lines, which a brush would fill as if they were closed.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (entry) {
    case MenuEntry::Reply:
        path.moveTo(7, 4);
        path.lineTo(2.5, 8.5);
        path.lineTo(7, 13);
        path.moveTo(2.5, 8.5);
        path.cubicTo(9, 8.5, 15, 8.5, 15.5, 15);
        break;
    case MenuEntry::Forward:
        path.moveTo(11, 4);
        path.lineTo(15.5, 8.5);
        path.lineTo(11, 13);
        path.moveTo(15.5, 8.5);
        path.cubicTo(9, 8.5, 3, 8.5, 2.5, 15);
        break;
    case MenuEntry::Copy:
        path.addRoundedRect(QRectF(6, 6, 9, 10), 2, 2);
        path.moveTo(3, 12);
        path.lineTo(3, 4);
        path.quadTo(3, 2, 5, 2);
        path.lineTo(11, 2);
        break;
    case MenuEntry::Pin:
    case MenuEntry::Unpin: {
        // The head is drawn apart from path because Unpin fills it and Pin only outlines it. The
        // brush is then cleared again for the needle, which goes through the common drawPath
        // below.
        QPainterPath head;
        head.moveTo(6, 2.5);
        head.lineTo(12, 2.5);
        head.lineTo(11, 8);
        head.lineTo(13.5, 11);
        head.lineTo(4.5, 11);
        head.lineTo(7, 8);
        head.closeSubpath();
        if (entry == MenuEntry::Unpin) {
            p.setBrush(color);
        }
        p.drawPath(head);
        p.setBrush(Qt::NoBrush);
        path.moveTo(9, 11);
        path.lineTo(9, 16);
        break;
    }
    case MenuEntry::SaveAs:
        path.moveTo(9, 2);
        path.lineTo(9, 11);
        path.moveTo(5.5, 7.5);
        path.lineTo(9, 11);
        path.lineTo(12.5, 7.5);
        path.moveTo(2.5, 11);
        path.lineTo(2.5, 15.5);
        path.lineTo(15.5, 15.5);
        path.lineTo(15.5, 11);
        break;
    case MenuEntry::ShowInFolder:
        path.moveTo(2, 5);
        path.lineTo(2, 14.5);
        path.lineTo(16, 14.5);
        path.lineTo(16, 6.5);
        path.lineTo(8.5, 6.5);
        path.lineTo(7, 4);
        path.lineTo(2, 4);
        path.closeSubpath();
        break;
    case MenuEntry::OpenWith:
        path.moveTo(8, 3);
        path.lineTo(3, 3);
        path.lineTo(3, 15);
        path.lineTo(15, 15);
        path.lineTo(15, 10);
        path.moveTo(10.5, 2.5);
        path.lineTo(15.5, 2.5);
        path.lineTo(15.5, 7.5);
        path.moveTo(15.5, 2.5);
        path.lineTo(8.5, 9.5);
        break;
    case MenuEntry::Edit:
        path.moveTo(3, 15);
        path.lineTo(3.5, 11.5);
        path.lineTo(12, 3);
        path.lineTo(15, 6);
        path.lineTo(6.5, 14.5);
        path.closeSubpath();
        path.moveTo(10.5, 4.5);
        path.lineTo(13.5, 7.5);
        break;
    case MenuEntry::Select:
        path.addEllipse(QPointF(9, 9), 7, 7);
        path.moveTo(5.8, 9.2);
        path.lineTo(8, 11.4);
        path.lineTo(12.4, 6.8);
        break;
    case MenuEntry::Recall:
        path.moveTo(6, 3);
        path.lineTo(2.5, 6.5);
        path.lineTo(6, 10);
        path.moveTo(2.5, 6.5);
        path.lineTo(11, 6.5);
        path.cubicTo(14.5, 6.5, 15.5, 9, 15.5, 10.75);
        path.cubicTo(15.5, 12.5, 14.5, 15, 11, 15);
        path.lineTo(6, 15);
        break;
    case MenuEntry::Delete:
        path.moveTo(2.5, 4.5);
        path.lineTo(15.5, 4.5);
        path.moveTo(7, 4.5);
        path.lineTo(7, 2.5);
        path.lineTo(11, 2.5);
        path.lineTo(11, 4.5);
        path.moveTo(4, 4.5);
        path.lineTo(5, 16);
        path.lineTo(13, 16);
        path.lineTo(14, 4.5);
        path.moveTo(7.5, 7.5);
        path.lineTo(7.5, 13);
        path.moveTo(10.5, 7.5);
        path.lineTo(10.5, 13);
        break;
    }
    p.drawPath(path);
    p.restore();
}

} // namespace

// The order here is the order of the cells, and the size sets the bar's width and the place of the
// "more" cell, so adding an emoji moves them without further changes.
const QStringList &MessageContextMenu::quickReactions()
{
    // U+FE0F after the heart asks for the coloured emoji form instead of the plain text glyph.
    static const QStringList reactions{u"👍"_s, u"\u2764\uFE0F"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s};
    return reactions;
}

// Builds the rows from top to bottom; args.message must not be null. Pin, Show in folder, Open
// with and Recall appear only if their callback is set, while the others are added even with an
// empty one, which handleAction then ignores. For example, the user's own message of a non-media
// kind with onTogglePin and onRecall set gives eight rows: reply, copy, forward, pin, edit,
// select, recall, delete.
QList<MenuEntryItem> MessageContextMenu::entriesFor(const MessageMenuArgs &args)
{
    const MessageMenuActions &a = args.actions;
    const MessageItemType type = args.message->type;
    const bool media = isMediaKind(type);
    QList<MenuEntryItem> entries;
    entries.append({MenuEntry::Reply, u"reply"_s, false, a.onReply});
    entries.append({MenuEntry::Copy, u"copy"_s, false, a.onCopy});
    entries.append({MenuEntry::Forward, u"forward"_s, false, a.onForward});
    if (a.onTogglePin) {
        entries.append(args.isPinned ? MenuEntryItem{MenuEntry::Unpin, u"unpin"_s, false, a.onTogglePin}
                                     : MenuEntryItem{MenuEntry::Pin, u"pin"_s, false, a.onTogglePin});
    }
    if (media) {
        entries.append({MenuEntry::SaveAs, u"save_as"_s, false, a.onSaveAs});
    }
    if (media && a.onShowInFolder) {
        entries.append({MenuEntry::ShowInFolder, u"show_in_folder"_s, false, a.onShowInFolder});
    }
    // Among the media kinds only a plain file gets this row, even when onOpenFile is set for
    // another kind.
    if (media && a.onOpenFile && type == MessageItemType::File) {
        entries.append({MenuEntry::OpenWith, u"open_with"_s, false, a.onOpenFile});
    }
    if (args.message->isMe) {
        entries.append({MenuEntry::Edit, u"edit"_s, false, a.onEdit});
    }
    entries.append({MenuEntry::Select, u"select_action"_s, false, a.onSelect});
    if (a.onRecall) {
        entries.append({MenuEntry::Recall, u"cd_recall"_s, false, a.onRecall});
    }
    entries.append({MenuEntry::Delete, u"delete"_s, true, a.onDelete});
    return entries;
}

// The entries are built from m_args because args has already been moved from, so m_args must stay
// declared before m_entries in the class. Opening starts right here, without waiting for the
// widget to be shown.
MessageContextMenu::MessageContextMenu(MessageMenuArgs args, QPixmap snapshot,
                                       std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_entries(entriesFor(m_args))
    , m_snapshot(std::move(snapshot))
    , m_onDismiss(std::move(onDismiss))
    , m_anim(new AnimationController(kOpenDuration, this))
    , m_panelAnim(new AnimationController(kPanelDuration, this))
{
    setObjectName(u"messageContextMenu"_s);
    // Without tracking, move events would arrive only while a button is held and rows would not
    // highlight under the pointer.
    setMouseTracking(true);
    // With a snapshot paintEvent covers the whole widget, so Qt need not clear it first. Without
    // one the backdrop is only a translucent dim, and what lies behind must still be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_snapshot.isNull());
    if (!m_snapshot.isNull()) {
        // Blurred once at full strength; paintEvent varies its opacity instead of blurring again
        // for each frame.
        m_blurred = blurredImage(m_snapshot.toImage(), kMaxBlur);
    }
    connect(m_anim, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Keeps the panel's opacity in step with the animation and hides the panel at 0, so that an
    // invisible panel does not go on catching clicks. The menu is repainted as well, because the
    // action list fades by the opposite share.
    connect(m_panelAnim, &AnimationController::valueChanged, this, [this](double value) {
        if (m_panel) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect())) {
                effect->setOpacity(value);
            }
            m_panel->setVisible(value > 0);
        }
        update();
    });
    m_anim->forward();
    GlobalHaptics::medium();
}

MessageContextMenu::~MessageContextMenu() = default;

EmojiPicker *MessageContextMenu::emojiPanel() const
{
    return m_panel;
}

// Top left corner of the reaction bar. The height passed on is that of the bar, the gap and all
// rows together, so the placement accounts for the whole menu and not just the bar. Nothing is
// cached.
QPoint MessageContextMenu::origin() const
{
    return contextMenuOrigin(size(), m_args.position, kCell + kGap + int(m_entries.size()) * kEntryHeight);
}

QRect MessageContextMenu::reactionBarRect() const
{
    // One cell more than there are reactions: six emoji and the "more" button make seven.
    const int cells = int(quickReactions().size()) + 1;
    return QRect(origin(), QSize(cells * kCell, kCell));
}

QRect MessageContextMenu::reactionRect(int index) const
{
    const QRect bar = reactionBarRect();
    return QRect(bar.left() + index * kCell, bar.top(), kCell, kCell);
}

QRect MessageContextMenu::moreButtonRect() const
{
    return reactionRect(int(quickReactions().size()));
}

QRect MessageContextMenu::actionListRect() const
{
    const QRect bar = reactionBarRect();
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1: a bar 40 px
    // high at y = 100 has bottom 139, and the gap starts at 140.
    return QRect(bar.left(), bar.bottom() + 1 + kGap, kMenuWidth, int(m_entries.size()) * kEntryHeight);
}

QRect MessageContextMenu::entryRect(int index) const
{
    const QRect list = actionListRect();
    return QRect(list.left(), list.top() + index * kEntryHeight, list.width(), kEntryHeight);
}

// Returns the row under pos, or -1 outside the list and while the emoji panel is open, since the
// list is then faded out. A point two and a half rows down gives 2 by integer division. The
// clamp's upper bound is not negative because entriesFor always adds some rows.
int MessageContextMenu::entryAt(QPoint pos) const
{
    if (m_emojiPanelOpen || !actionListRect().contains(pos)) {
        return -1;
    }
    return std::clamp((pos.y() - actionListRect().top()) / kEntryHeight, 0, int(m_entries.size()) - 1);
}

// Serves both the quick cells and the emoji panel. The callback runs while the menu is still open,
// and dismiss() uses the menu after it, so the callback must not delete the menu synchronously.
void MessageContextMenu::handleReaction(const QString &emoji)
{
    if (m_dismissing) {
        return;
    }
    if (m_args.actions.onReaction) {
        m_args.actions.onReaction(emoji);
    }
    dismiss();
}

// Only stores the action and starts closing; finishDismiss runs it. An empty action leaves the
// menu open, and a second click during closing cannot replace the first choice.
void MessageContextMenu::handleAction(const std::function<void()> &action)
{
    if (!action || m_dismissing) {
        return;
    }
    m_pending = action;
    dismiss();
}

// Starts closing, once: m_dismissing is not reset, and later clicks are ignored because of it. An
// open emoji panel fades out first and the menu follows when that animation finishes; otherwise
// the menu reverses straight away.
void MessageContextMenu::dismiss()
{
    if (m_dismissing) {
        return;
    }
    m_dismissing = true;
    const QPointer<MessageContextMenu> self(this);
    const auto closeMenu = [this] {
        connect(m_anim, &AnimationController::finished, this, &MessageContextMenu::finishDismiss,
                Qt::SingleShotConnection);
        // At 0 there is nothing left to play back, so closing completes directly instead of
        // waiting for an animation to finish.
        if (m_anim->value() <= 0) {
            finishDismiss();
        } else {
            m_anim->reverse();
        }
    };
    if (m_emojiPanelOpen && m_panelAnim->value() > 0) {
        connect(m_panelAnim, &AnimationController::finished, this, closeMenu, Qt::SingleShotConnection);
        m_panelAnim->reverse();
    } else {
        closeMenu();
    }
}

void MessageContextMenu::finishDismiss()
{
    // When dismiss() calls this directly, its single-shot connection is still in place; dropping
    // it keeps a later finished signal from closing a second time.
    disconnect(m_anim, &AnimationController::finished, this, nullptr);
    // The route closes (and deletes this menu later); the chosen entry runs after that.
    std::function<void()> action = std::move(m_pending);
    // Both callbacks are held in locals so that nothing after close() reads a member. An action
    // that opens a sheet or dialog therefore starts after the route was asked to close.
    std::function<void()> close = m_onDismiss;
    if (close) {
        close();
    }
    if (action) {
        action();
    }
}

// Opens or closes the emoji panel. The panel is created on first use and kept, so later openings
// reuse it; closing only starts the fade, and the valueChanged handler hides it at 0.
void MessageContextMenu::toggleEmojiPanel()
{
    if (m_dismissing) {
        return;
    }
    m_emojiPanelOpen = !m_emojiPanelOpen;
    if (m_emojiPanelOpen && !m_panel) {
        // The picker's callback may outlive the menu, so it checks a guarded pointer before using
        // it.
        const QPointer<MessageContextMenu> self(this);
        m_panel = new EmojiPicker(
            [self](const QString &emoji) {
                if (self) {
                    self->handleReaction(emoji);
                }
            },
            {}, kPanelHeight, this);
        m_panel->setObjectName(u"messageMenuEmojiPanel"_s);
        auto *effect = new QGraphicsOpacityEffect(m_panel);
        // Starts transparent, otherwise the show() below could flash the panel at full opacity
        // before the first animation step.
        effect->setOpacity(0);
        m_panel->setGraphicsEffect(effect);
        placePanel();
    }
    // The rows stop reacting while the panel is open, so a highlight left from before must go.
    m_hovered = -1;
    if (m_emojiPanelOpen) {
        m_panel->show();
        m_panelAnim->forward();
    } else {
        m_panelAnim->reverse();
    }
    update();
}

void MessageContextMenu::placePanel()
{
    if (!m_panel) {
        return;
    }
    const QRect bar = reactionBarRect();
    // Aligned with the bar but pulled left to fit the window. The lower bound is applied last, so
    // in a window too narrow for the panel and both margins its left edge stays visible and the
    // right one overflows.
    int left = std::min(bar.left(), width() - kPanelWidth - kMenuMargin);
    left = std::max(left, kMenuMargin);
    int top = bar.bottom() + 1 + kGap;
    // If there is no room below the bar the panel goes above it, but not past the top margin; in a
    // low window it may then cover the bar.
    if (top + kPanelHeight > height() - kMenuMargin) {
        top = std::max(kMenuMargin, bar.top() - kGap - kPanelHeight);
    }
    m_panel->setGeometry(left, top, kPanelWidth, kPanelHeight);
}

void MessageContextMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

// Tests the reaction cells, the "more" cell and the rows in turn; whatever is left counts as the
// backdrop and dismisses. With the emoji panel open the list's area is backdrop too. Other buttons
// are accepted without effect.
void MessageContextMenu::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    for (int i = 0; i < quickReactions().size(); ++i) {
        if (reactionRect(i).contains(pos)) {
            handleReaction(quickReactions().at(i));
            return;
        }
    }
    if (moreButtonRect().contains(pos)) {
        toggleEmojiPanel();
        return;
    }
    if (!m_emojiPanelOpen && actionListRect().contains(pos)) {
        const int index = entryAt(pos);
        if (index >= 0) {
            handleAction(m_entries.at(index).action);
        }
        // Returns even if the row had no action, so that a click inside the list is not taken for
        // one on the backdrop.
        return;
    }
    // The backdrop.
    dismiss();
}

void MessageContextMenu::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int hovered = entryAt(pos);
    const bool overCell = reactionBarRect().contains(pos);
    setCursor(hovered >= 0 || overCell ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The cursor is updated on each move, but a repaint is needed only when the highlighted row
    // changes.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void MessageContextMenu::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered != -1) {
        m_hovered = -1;
        update();
    }
}

// Paints the backdrop unscaled, then the menu scaled about the centre. The scale affects painting
// only: hit testing uses the final rectangles even during the animation.
void MessageContextMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_anim->value();
    // Halfway through, at t = 0.5, OutCubic already gives 0.875. OutBack gives about 1.09, so the
    // menu grows slightly past full size and then settles; that overshoot is wanted for the scale,
    // while opacities are clamped to 0..1.
    const double fade = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const double scale =
        kStartScale + (1 - kStartScale) * QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
    const bool dark = AppTheme::current().isDark();

    // The backdrop: the window as it was, blurred by the blur's share, dimmed.
    if (!m_snapshot.isNull()) {
        p.drawPixmap(rect(), m_snapshot);
        if (!m_blurred.isNull()) {
            p.setOpacity(std::clamp(fade, 0.0, 1.0)); // the blur's sigma follows the same curve
            p.drawImage(rect(), m_blurred);
            p.setOpacity(1);
        }
    }
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kMaxDim * std::clamp(fade, 0.0, 1.0)))));

    // The content, faded and scaled about the window's centre.
    p.setOpacity(std::clamp(fade, 0.0, 1.0));
    const QPointF centre = QRectF(rect()).center();
    // Shifting the centre to the origin, scaling and shifting back keeps the centre fixed; a bare
    // scale() would make the menu slide from the top left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    paintReactionBar(p, dark);
    if (!m_emojiPanelOpen || m_panelAnim->value() < 1) {
        // setOpacity replaces the previous value instead of multiplying it, so the menu's fade is
        // included again. With the panel at 0.25 in a fully open menu, the list is drawn at 0.75.
        p.setOpacity(std::clamp(fade, 0.0, 1.0) * (1 - m_panelAnim->value()));
        paintActionList(p, dark);
    }
}

void MessageContextMenu::paintReactionBar(QPainter &p, bool dark)
{
    const QRectF bar = reactionBarRect();
    paintSoftShadow(p, bar);
    p.setPen(Qt::NoPen);
    p.setBrush(menuSurface(dark));
    p.drawRoundedRect(bar, kRadius, kRadius);
    p.setFont(pixelFont(kEmojiPx));
    p.setPen(dark ? Qt::white : Qt::black);
    for (int i = 0; i < quickReactions().size(); ++i) {
        p.drawText(reactionRect(i), Qt::AlignCenter, quickReactions().at(i));
    }
    const QRectF more = moreButtonRect();
    const QRectF circle(more.center() - QPointF(kMoreCircle / 2.0, kMoreCircle / 2.0),
                        QSizeF(kMoreCircle, kMoreCircle));
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? messageContextMenuWithAlpha(Qt::white, 0.12)
                    : messageContextMenuWithAlpha(Qt::black, 0.05));
    p.drawEllipse(circle);
    const QColor ink = dark ? QColor(Qt::white) : messageContextMenuWithAlpha(Qt::black, 0.87);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Half the length of a plus stroke: 16 / 2 - 3 = 5, so each line is 10 px long inside the 24
    // px circle.
    const double h = kPlusPx / 2.0 - 3;
    p.drawLine(QPointF(circle.center().x() - h, circle.center().y()),
               QPointF(circle.center().x() + h, circle.center().y()));
    p.drawLine(QPointF(circle.center().x(), circle.center().y() - h),
               QPointF(circle.center().x(), circle.center().y() + h));
}

void MessageContextMenu::paintActionList(QPainter &p, bool dark)
{
    const QRectF list = actionListRect();
    paintSoftShadow(p, list);
    p.setPen(Qt::NoPen);
    p.setBrush(menuSurface(dark));
    p.drawRoundedRect(list, kRadius, kRadius);
    const QColor ink = dark ? QColor(Qt::white) : messageContextMenuWithAlpha(Qt::black, 0.87);
    p.setFont(pixelFont(kLabelPx));
    for (int i = 0; i < m_entries.size(); ++i) {
        const MenuEntryItem &entry = m_entries.at(i);
        const QRectF row = entryRect(i);
        if (i == m_hovered) {
            // Clipping to the rounded list keeps the highlight of the first and last rows from
            // showing square corners.
            QPainterPath clip;
            clip.addRoundedRect(list, kRadius, kRadius);
            p.save();
            p.setClipPath(clip);
            p.fillRect(row, dark ? messageContextMenuWithAlpha(Qt::white, 0.10)
                                 : messageContextMenuWithAlpha(Qt::black, 0.05));
            p.restore();
        }
        const QColor color = entry.destructive ? AppTheme::current().colors.error : ink;
        const QRectF icon(row.left() + kEntryPadding, row.center().y() - kIconPx / 2.0, kIconPx, kIconPx);
        messageContextMenuPaintMenuIcon(p, entry.entry, icon, color);
        // The list's background was drawn with NoPen, and text drawn without a pen would be
        // invisible.
        p.setPen(color);
        const QRectF label(icon.right() + kMessageContextMenuIconGap, row.top(),
                           row.right() - icon.right() - kMessageContextMenuIconGap - kEntryPadding,
                           row.height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, nimbrel::tr(entry.labelKey));
        // A half-pixel line centred on the border between two rows; the last row gets none.
        if (i + 1 < m_entries.size()) {
            p.fillRect(QRectF(row.left() + kDividerMargin, row.bottom() - 0.25,
                              row.width() - 2 * kDividerMargin, 0.5),
                       dark ? messageContextMenuWithAlpha(Qt::white, 0.12)
                            : messageContextMenuWithAlpha(Qt::black, 0.08));
        }
    }
}

// Leaves the look and the animation to the menu: it paints its own dim, so the barrier is
// transparent, and it fades itself, so the route has no transition. Backdrop clicks must reach the
// menu, which plays its closing animation before the route closes.
ModalOptions snapshotRouteOptions()
{
    ModalOptions options;
    options.barrierColor = Qt::transparent;
    options.barrierDismissible = false;
    options.escapeDismisses = true;
    options.transition = ModalTransition::None;
    options.duration = std::chrono::milliseconds(0);
    options.placement = ModalPlacement::Fill;
    return options;
}

// Opens the menu and completes when its route delivers a result. It returns without showing
// anything if context is null, and also ends early if no route comes back from push().
QCoro::Task<> showMessageContextMenu(QWidget *context, MessageMenuArgs args)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        co_return;
    }
    // The window as it is now: the menu blurs this picture rather than the live window.
    const QPixmap snapshot = window->grab();
    // The menu needs its close callback before the route exists, so both share a holder that is
    // filled after push(). The QPointer inside turns null once the route is destroyed, which makes
    // a late call harmless.
    auto route = std::make_shared<QPointer<ModalRoute>>();
    auto *menu = new MessageContextMenu(std::move(args), snapshot, [route] {
        if (*route) {
            (*route)->close();
        }
    });
    *route = ModalRoute::push(context, menu, snapshotRouteOptions());
    if (!*route) {
        co_return;
    }
    QCoro::Task<QVariant> closing = (*route)->result();
    co_await closing;
}

} // namespace nimbrel
