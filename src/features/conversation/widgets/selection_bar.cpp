/*
 * Provides the bar shown while messages are selected and the animated question asked before they
 * are deleted. The bar only reports clicks as signals; its caller sets the count, which also
 * enables or disables the actions. The question is a full-window widget that paints a snapshot of
 * the window, blurs it in step with one animation and grows a card over it. While the animation
 * runs, the card is drawn as a picture, and the real widget with its buttons appears only at rest.
 * Each answer passes through finish(), which plays the animation backwards before the route closes
 * with it.
 */
#include "features/conversation/widgets/selection_bar.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/modal_route.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "features/conversation/widgets/message_context_menu.h"
#include "shared/widgets/tool_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kIconButton = 40; // px
constexpr int kSelectionBarIconPx = 22;
constexpr int kCountPx = 15;
constexpr int kCancelPx = 15;
constexpr int kSelectionBarSidePadding = 8;
constexpr int kSelectionBarCardPadding = 24;
constexpr int kSelectionBarBadge = 56; // px, the red circle of the card
constexpr int kSelectionBarTitlePx = 17;
constexpr int kSelectionBarHintPx = 14;
constexpr int kCardButtonHeight = 44;

// Takes the colour by value, so the caller's colour keeps its own opacity.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

void paintCloseGlyph(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    // Insets the cross by 28% on each side: in a box of 18 the strokes run from 5.04 to 12.96.
    const QRectF r =
        box.adjusted(box.width() * 0.28, box.height() * 0.28, -box.width() * 0.28, -box.height() * 0.28);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// Draws on a grid of 18 by 18 units scaled to the box. The pen scales too: in a box of 22 px the
// 1.6 line becomes about 1.96 px wide. The head is drawn first, then the shaft as a curve from its
// tip down to the lower left.
void paintForwardGlyph(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 18.0, box.height() / 18.0);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(11, 4);
    path.lineTo(15.5, 8.5);
    path.lineTo(11, 13);
    path.moveTo(15.5, 8.5);
    path.cubicTo(9, 8.5, 3, 8.5, 2.5, 15);
    p.drawPath(path);
    p.restore();
}

// A round icon button drawn by a function, grey while disabled.
class SelectionBarGlyphButton : public QAbstractButton {
public:
    using Glyph = void (*)(QPainter &, const QRectF &, const QColor &);
    SelectionBarGlyphButton(Glyph glyph, QColor color, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kIconButton, kIconButton);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the icon in the button: 22 px within 40 px runs from 9 to 31.
        const QRectF icon(QRectF(rect()).center() -
                              QPointF(kSelectionBarIconPx / 2.0, kSelectionBarIconPx / 2.0),
                          QSizeF(kSelectionBarIconPx, kSelectionBarIconPx));
        m_glyph(p, icon, isEnabled() ? m_color : QColor::fromRgb(kDisabledGlyph));
    }

private:
    Glyph m_glyph;
    QColor m_color;
};

// Gives paintToolIcon the signature of Glyph, which is a plain function pointer and cannot carry
// the icon as an extra argument.
void paintTrash(QPainter &p, const QRectF &box, const QColor &color)
{
    paintToolIcon(p, ToolIcon::Trash, box, color);
}

} // namespace

// ---- the bar -------------------------------------------------------------------------------------

SelectionBar::SelectionBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"selectionBar"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kSelectionBarSidePadding, 0, kSelectionBarSidePadding, 0);
    layout->setSpacing(0);

    auto *cancel = new QPushButton(this);
    cancel->setObjectName(u"selectionCancel"_s);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(pixelFont(kCancelPx));
    m_cancel = cancel;
    m_label = new QLabel(this);
    m_label->setObjectName(u"selectionCount"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(pixelFont(kCountPx, QFont::DemiBold));
    m_forward = new SelectionBarGlyphButton(paintForwardGlyph, AppTheme::current().brand(), this);
    m_forward->setObjectName(u"selectionForward"_s);
    m_forward->setToolTip(nimbrel::tr(u"forward"_s));
    m_delete = new SelectionBarGlyphButton(paintTrash, AppTheme::current().colors.error, this);
    m_delete->setObjectName(u"selectionDelete"_s);
    m_delete->setToolTip(nimbrel::tr(u"delete"_s));

    layout->addWidget(m_cancel);
    // Only the label stretches, so it takes the room left between the cancel button and the two
    // actions.
    layout->addWidget(m_label, 1);
    layout->addWidget(m_forward);
    layout->addWidget(m_delete);
    connect(m_cancel, &QAbstractButton::clicked, this, &SelectionBar::cancelRequested);
    connect(m_forward, &QAbstractButton::clicked, this, &SelectionBar::forwardRequested);
    connect(m_delete, &QAbstractButton::clicked, this, &SelectionBar::deleteRequested);
    // Fills in the texts and colours the widgets were created without; setCount then puts both
    // actions into their disabled state.
    applyTheme();
    setCount(0);
}

// Can be called again after a change of theme or language: cancel text, icon, label colours and
// the count text are all made anew from the current values and m_count.
void SelectionBar::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    // Valid because the constructor stores a QPushButton in m_cancel; the icon and text are set
    // through the concrete type.
    auto *cancel = static_cast<QPushButton *>(m_cancel);
    cancel->setText(nimbrel::tr(u"cancel"_s));
    // The cross is a pixmap with the colour drawn into it, so a style sheet cannot recolour it and
    // it is painted afresh here.
    QPixmap close(18, 18);
    close.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // icon is made from it.
        QPainter p(&close);
        p.setRenderHint(QPainter::Antialiasing);
        paintCloseGlyph(p, QRectF(0, 0, 18, 18), theme.textColor);
    }
    cancel->setIcon(QIcon(close));
    cancel->setStyleSheet(
        u"QPushButton { color: %1; border: none; padding: 8px; }"_s.arg(theme.textColor.name()));
    m_label->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    m_label->setText(nimbrel::tr(u"cd_selected_messages"_s, {{u"count", m_count}}));
    update();
}

// Stores the count for later calls of applyTheme. At zero, forward and delete are disabled and
// drawn grey, while cancel keeps working.
void SelectionBar::setCount(int count)
{
    m_count = count;
    m_label->setText(nimbrel::tr(u"cd_selected_messages"_s, {{u"count", count}}));
    m_forward->setEnabled(count > 0);
    m_delete->setEnabled(count > 0);
}

QSize SelectionBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), kHeight};
}

void SelectionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = AppTheme::current().isDark();
    p.fillRect(rect(), dark ? alpha(Qt::black, kOpacity) : alpha(Qt::white, kOpacity));
    p.fillRect(QRect(0, 0, width(), 1), dark ? alpha(Qt::white, 0.10) : alpha(Qt::black, 0.06));
}

// ---- the delete question -------------------------------------------------------------------------

DeleteMessagesDialog::DeleteMessagesDialog(int count, QPixmap snapshot, QWidget *parent)
    : QWidget(parent)
    , m_snapshot(std::move(snapshot))
    , m_anim(new AnimationController(kTransition, this))
{
    setObjectName(u"deleteMessagesDialog"_s);
    // Both blurs are computed once here, since doing so for each frame would be costly: one for
    // the backdrop, one for the inside of the card. Without a snapshot both stay null and painting
    // leaves them out.
    if (!m_snapshot.isNull()) {
        m_blurred = blurredImage(m_snapshot.toImage(), kMaxBlur);
        m_frosted = blurredImage(m_snapshot.toImage(), kCardBlur);
    }
    const AppTheme &theme = AppTheme::current();
    const bool dark = theme.isDark();

    m_card = new QWidget(this);
    m_card->setObjectName(u"deleteMessagesCard"_s);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(kSelectionBarCardPadding, kSelectionBarCardPadding, kSelectionBarCardPadding,
                               kSelectionBarCardPadding);
    layout->setSpacing(12);
    auto *badge = new QLabel(m_card);
    QPixmap circle(kSelectionBarBadge, kSelectionBarBadge);
    circle.fill(Qt::transparent);
    {
        QPainter p(&circle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(AppTheme::current().colors.error, 0.15));
        p.drawEllipse(QRectF(0, 0, kSelectionBarBadge, kSelectionBarBadge));
        // Centres the icon in the badge: 16 + 24 + 16 = 56.
        paintToolIcon(p, ToolIcon::Trash, QRectF(16, 16, 24, 24), AppTheme::current().colors.error);
    }
    badge->setPixmap(circle);
    badge->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(nimbrel::tr(u"cd_delete_n_messages"_s, {{u"count", count}}), m_card);
    title->setObjectName(u"deleteMessagesTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(pixelFont(kSelectionBarTitlePx, QFont::DemiBold));
    title->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    auto *hint = new QLabel(nimbrel::tr(u"cd_delete_messages_hint"_s), m_card);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setFont(pixelFont(kSelectionBarHintPx));
    hint->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(nimbrel::tr(u"cancel"_s), m_card);
    cancel->setObjectName(u"deleteMessagesCancel"_s);
    auto *remove = new QPushButton(nimbrel::tr(u"delete"_s), m_card);
    remove->setObjectName(u"deleteMessagesConfirm"_s);
    for (QPushButton *b : {cancel, remove}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(kCardButtonHeight);
        b->setFont(pixelFont(kCountPx, QFont::Medium));
        buttons->addWidget(b, 1);
    }
    cancel->setStyleSheet(
        u"QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }"_s.arg(
            theme.textColor.name(), dark ? u"rgba(255,255,255,0.12)"_s : u"rgba(0,0,0,0.06)"_s));
    remove->setStyleSheet(
        u"QPushButton { color: white; background: %1; border: none; border-radius: 12px; }"_s.arg(
            AppTheme::current().colors.error.name()));
    m_cancelButton = cancel;
    m_deleteButton = remove;
    layout->addWidget(badge);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    // A false answer is still a valid QVariant, which sets it apart from the empty one given by a
    // click beside the card.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(remove, &QPushButton::clicked, this, [this] { finish(true); });

    m_card->hide(); // drawn as a picture while it grows
    // Connected before forward(), so progress reaches onProgress from the start of the run.
    connect(m_anim, &AnimationController::valueChanged, this, &DeleteMessagesDialog::onProgress);
    m_anim->setCurve(QEasingCurve::Linear);
    m_anim->forward();
}

// The one source of the card's geometry, used for layout, painting and hit testing, so that these
// agree at each window size.
QRect DeleteMessagesDialog::cardRect() const
{
    // Limits the card to kCardMaxWidth and keeps kMargin free on both sides; a window narrower
    // than the two margins gives 0 and not a negative width.
    const int width = std::min(kCardMaxWidth, std::max(0, this->width() - 2 * kMargin));
    // Title and hint wrap, so the height depends on the width. A layout without such a dependency
    // returns -1, and then the size hint is used.
    const int height = m_card->layout()->heightForWidth(width) > 0 ? m_card->layout()->heightForWidth(width)
                                                                   : m_card->sizeHint().height();
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void DeleteMessagesDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setGeometry(cardRect());
    // The picture was taken at the old size; dropping it makes the next paint that needs it grab a
    // new one.
    m_cardPicture = QPixmap();
}

void DeleteMessagesDialog::onProgress()
{
    // The real card is shown only when fully open and not on its way out. At other times its
    // buttons cannot be clicked, because just a picture of them is on screen.
    const bool rest = m_anim->value() >= 1 && !m_finishing;
    if (rest != m_card->isVisible()) {
        m_card->setVisible(rest);
    }
    update();
}

// The first answer stands: m_finishing turns later clicks away and also keeps the closing handler
// from being connected twice.
void DeleteMessagesDialog::finish(const QVariant &answer)
{
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // Switches from the widget to its picture, which can be scaled and faded while the card
    // shrinks.
    m_card->hide();
    const QPointer<DeleteMessagesDialog> self(this);
    // Connected only now, since finished also marks the end of the opening run, which must not
    // close the route.
    connect(m_anim, &AnimationController::finished, this, [this, answer] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(answer);
        }
    });
    // At 0 there is nothing to play backwards, so the route is closed directly instead of waiting
    // for the animation to end.
    if (m_anim->value() <= 0) {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(answer);
        }
        return;
    }
    m_anim->reverse();
}

void DeleteMessagesDialog::mousePressEvent(QMouseEvent *event)
{
    // A press beside the card dismisses the question with an invalid QVariant; a press on the card
    // itself is ignored here.
    if (!cardRect().contains(event->position().toPoint())) {
        finish(QVariant());
    }
}

// Paints from the back forwards: sharp snapshot, blurred copy, dimming, then the card. Everything
// depends on t, so the reverse run retraces the same picture.
void DeleteMessagesDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_anim->value();
    if (!m_snapshot.isNull()) {
        p.drawPixmap(rect(), m_snapshot);
        // Fades the blurred copy in over the sharp one: at t = 0.25 it covers a quarter, at 1 only
        // the blur is left.
        p.setOpacity(t);
        p.drawImage(rect(), m_blurred);
        p.setOpacity(1);
    }
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * kMaxDim * t))));

    const bool dark = AppTheme::current().isDark();
    const QRectF card = cardRect();
    // OutBack goes past its target before settling: at t = 0.5 the scale is about 1.09, and at t =
    // 1 it is exactly 1, which matches the real card that then takes over.
    const double scale = QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
    p.save();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    // Moving the centre to the origin, scaling and moving back makes the card grow from its middle
    // and not from the window's corner.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    // The frosted card: the blurred window shows through a light or dark veil.
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    if (!m_frosted.isNull()) {
        p.save();
        p.setClipPath(shape);
        // Drawn over the whole window but clipped to the card, so at full size the frosted part
        // lines up with the backdrop behind it.
        p.drawImage(rect(), m_frosted);
        p.restore();
    }
    p.fillPath(shape, dark ? alpha(Qt::white, 0.12) : alpha(Qt::white, 0.85));
    p.setPen(QPen(dark ? alpha(Qt::white, 0.2) : alpha(Qt::black, 0.08), 0.5));
    p.drawPath(shape);
    // At rest the child widget paints its own content over this background; at other times the
    // picture stands in for it.
    if (!m_card->isVisible()) {
        if (m_cardPicture.isNull()) {
            // The hidden card gets its geometry before the grab, so the picture has the right
            // size. It is then kept until the next resize, which saves a grab for each frame.
            m_card->setGeometry(cardRect());
            m_cardPicture = m_card->grab();
        }
        p.drawPixmap(card.topLeft(), m_cardPicture);
    }
    p.restore();
}

// Completes with true only when the delete button was pressed. Cancelling, dismissing and a null
// context all give false.
QCoro::Task<bool> askToDeleteMessages(QWidget *context, int count)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        co_return false;
    }
    // The window is grabbed before the dialog is presented, so the snapshot does not contain the
    // dialog itself.
    QCoro::Task<QVariant> asking =
        ModalRoute::present(context, new DeleteMessagesDialog(count, window->grab()), snapshotRouteOptions());
    const QVariant answer = co_await asking;
    // An invalid answer means the question was dismissed and counts as a no.
    co_return answer.isValid() && answer.toBool();
}

} // namespace nimbrel
