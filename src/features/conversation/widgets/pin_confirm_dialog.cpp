/*
 * Shows a card that asks whether to pin a message, with wording and a checkbox that depend on
 * whether the chat is private. The constructor builds the rows from the setup, and the buttons
 * close the ModalRoute around the card. askToPin presents the card, suspends until the route has
 * ended and passes its value on as an optional bool. The card paints its own background and works
 * out its height from the wrapped text.
 */
#include "features/conversation/widgets/pin_confirm_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/modal_route.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kPinConfirmDialogPadding = 24; // px inside the dialog
constexpr int kPinConfirmDialogMessagePx = 16;
constexpr int kPinConfirmDialogLabelPx = 14;
constexpr int kPinConfirmDialogButtonPx = 15;
constexpr int kPinConfirmDialogRowGap = 16;

// A 22 px box, blue with a white tick when ticked.
class PinCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override { return {PinConfirmDialog::kCheckPx, PinConfirmDialog::kCheckPx}; }

protected:
    // Makes the whole widget clickable, in step with paintEvent, which draws the box over the full
    // rect rather than where the style would put it.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset leaves room for the outline: half of the 1.5 px pen falls outside the
        // path and would be clipped at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::current().brand());
            p.drawRoundedRect(box, 4, 4);
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = box.center();
            // In a 22 px box the centre is 11, 11, so the tick runs from 6, 11 through 9.5, 14.5
            // to 16, 7.5.
            p.drawPolyline(QList<QPointF>{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)});
        } else {
            p.setPen(QPen(AppTheme::current().secondaryText, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 4, 4);
        }
    }
};

} // namespace

PinConfirmDialog::PinConfirmDialog(PinDialogSetup setup, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pinConfirmDialog"_s);
    const AppTheme &theme = AppTheme::current();
    auto *layout = new QVBoxLayout(this);
    // The bottom margin is half the others, 12 px, as the buttons bring 8 px of padding of their
    // own.
    layout->setContentsMargins(kPinConfirmDialogPadding, kPinConfirmDialogPadding, kPinConfirmDialogPadding,
                               kPinConfirmDialogPadding / 2);
    layout->setSpacing(kPinConfirmDialogRowGap);

    auto *message = new QLabel(
        nimbrel::tr(setup.isPrivate ? u"cd_pin_confirm_private"_s : u"cd_pin_confirm_group"_s), this);
    message->setObjectName(u"pinDialogMessage"_s);
    message->setWordWrap(true);
    message->setFont(pixelFont(kPinConfirmDialogMessagePx));
    message->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    layout->addWidget(message);

    m_checkRow = new QWidget(this);
    m_checkRow->setObjectName(u"pinDialogCheckRow"_s);
    m_checkRow->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(m_checkRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_check = new PinCheckBox(m_checkRow);
    m_check->setObjectName(u"pinDialogCheck"_s);
    // The box starts ticked in a private chat and unticked in a group, where it stands for
    // notifying all members.
    m_check->setChecked(setup.isPrivate);
    auto *label = new QLabel(setup.isPrivate ? nimbrel::tr(u"cd_pin_for_both"_s, {{u"name", setup.peerName}})
                                             : nimbrel::tr(u"cd_notify_all_members"_s),
                             m_checkRow);
    label->setObjectName(u"pinDialogCheckLabel"_s);
    label->setFont(pixelFont(kPinConfirmDialogLabelPx));
    label->setWordWrap(true);
    label->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    row->addWidget(m_check);
    // The stretch gives the label all the width left beside the box, and a long peer name wraps
    // within it.
    row->addWidget(label, 1);
    layout->addWidget(m_checkRow);

    auto *buttons = new QHBoxLayout;
    // The stretch comes first and pushes the buttons to the right edge.
    buttons->addStretch(1);
    // Each call appends to the row, so the order of the calls below is the order on screen. The
    // reference captures are fine because the lambda is used only inside the constructor.
    const auto button = [&](const QString &key, const QString &name) {
        auto *b = new QPushButton(nimbrel::tr(key), this);
        b->setObjectName(name);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pixelFont(kPinConfirmDialogButtonPx, QFont::Medium));
        b->setStyleSheet(u"QPushButton { color: %1; border: none; padding: 8px 12px; }"_s.arg(
            AppTheme::current().brand().name()));
        buttons->addWidget(b);
        return b;
    };
    m_cancel = button(u"cancel"_s, u"pinDialogCancel"_s);
    m_pin = button(u"pin"_s, u"pinDialogConfirm"_s);
    layout->addLayout(buttons);

    // The route is looked up at the click, as the card does not belong to one yet while it is
    // being built.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(false);
        }
    });
    connect(m_pin, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(true);
        }
    });
}

bool PinConfirmDialog::checked() const
{
    return m_check->isChecked();
}

// The wrapped labels make the height depend on the width, so it is asked for at kMaxWidth. A
// layout without such a dependency answers -1, and then its plain hint is used.
QSize PinConfirmDialog::sizeHint() const
{
    const int width = kMaxWidth;
    return {width, layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width)
                                                       : layout()->sizeHint().height()};
}

void PinConfirmDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // A click anywhere on the checkbox's row flips it (the box itself handles its own clicks).
    if (m_checkRow->geometry().contains(event->position().toPoint())) {
        m_check->toggle();
    }
    QWidget::mouseReleaseEvent(event);
}

void PinConfirmDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().isDark() ? QColor::fromRgb(kDarkSurface) : QColor(Qt::white));
    // Only the rounded shape is filled; the corners outside it stay unpainted.
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

QCoro::Task<std::optional<bool>> askToPin(QWidget *context, PinDialogSetup setup)
{
    ModalOptions options;
    options.transition = ModalTransition::Fade;
    options.placement = ModalPlacement::Center;
    options.duration = std::chrono::milliseconds(150);
    options.insetPadding = PinConfirmDialog::kHorizontalInset;
    // The limit counts the card at its full width plus one inset on each side.
    options.maxWidth = PinConfirmDialog::kMaxWidth + 2 * PinConfirmDialog::kHorizontalInset;
    QCoro::Task<QVariant> asking =
        ModalRoute::present(context, new PinConfirmDialog(std::move(setup)), options);
    const QVariant answer = co_await asking;
    // An invalid value means the route ended without an answer, which is kept apart from an
    // explicit false.
    if (!answer.isValid()) {
        co_return std::nullopt;
    }
    co_return answer.toBool();
}

} // namespace nimbrel
