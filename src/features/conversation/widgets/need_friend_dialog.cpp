/*
 * Builds a card with a picture, a title, a description and two buttons, and turns the user's
 * choice into an awaitable bool. The card keeps no result itself: each button closes the
 * ModalRoute around it with true or false, and askToAddFriend waits for that route's result.
 * Colours, texts and the picture are read once, when the card is built.
 */
#include "features/conversation/widgets/need_friend_dialog.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/modal_route.h"
#include "features/conversation/widgets/conversation_colors.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr int kNeedFriendDialogCircle = 56;       // px
constexpr int kNeedFriendDialogPictureSize = 30;  // px
constexpr int kNeedFriendDialogButtonHeight = 46; // px
constexpr int kNeedFriendDialogButtonRadius = 12; // px
constexpr double kNeedFriendDialogCircleOpacity = 0.12;

// The friend-add picture in its tinted circle.
QPixmap friendAddPicture(qreal dpr)
{
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below stays in
    // logical units: at ratio 2 it has 112 pixels a side but is still drawn as 56.
    QPixmap pixmap(QSize(kNeedFriendDialogCircle, kNeedFriendDialogCircle) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor circle = AppTheme::current().brand();
    circle.setAlphaF(kNeedFriendDialogCircleOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QRectF(0, 0, kNeedFriendDialogCircle, kNeedFriendDialogCircle));
    const double s = kNeedFriendDialogPictureSize;
    // Centres the 30 px drawing in the 56 px circle, which puts its origin at 13, 13. The
    // fractions below are shares of those 30 px.
    const QPointF o((kNeedFriendDialogCircle - s) / 2, (kNeedFriendDialogCircle - s) / 2);
    p.setPen(QPen(AppTheme::current().brand(), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Without this the head would be filled with the circle's tint.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(o + QPointF(s * 0.38, s * 0.3), s * 0.16, s * 0.16);
    // Qt counts angles in sixteenths of a degree, so this is the upper half of the ellipse, the
    // shoulders.
    p.drawArc(QRectF(o + QPointF(s * 0.1, s * 0.56), QSizeF(s * 0.56, s * 0.6)), 0, 180 * 16);
    // The plus sign: both strokes cross at 0.82, 0.44 and reach 0.14 of the size, 4.2 px, to each
    // side.
    p.drawLine(o + QPointF(s * 0.82, s * 0.3), o + QPointF(s * 0.82, s * 0.58));
    p.drawLine(o + QPointF(s * 0.68, s * 0.44), o + QPointF(s * 0.96, s * 0.44));
    return pixmap;
}
} // namespace

NeedFriendDialog::NeedFriendDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"needFriendDialog"_s);
    const bool dark = AppTheme::current().isDark();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(0);
    auto *picture = new QLabel(this);
    picture->setPixmap(friendAddPicture(devicePixelRatioF()));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *title = new QLabel(nimbrel::tr(u"ct_need_friend_title"_s), this);
    title->setObjectName(u"needFriendTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        u"font-size: 17px; font-weight: 600; color: %1;"_s.arg(dark ? u"white"_s : u"black"_s));
    column->addWidget(title);
    column->addSpacing(6);
    auto *desc = new QLabel(nimbrel::tr(u"ct_need_friend_desc"_s), this);
    desc->setObjectName(u"needFriendDescription"_s);
    desc->setWordWrap(true);
    desc->setAlignment(Qt::AlignCenter);
    desc->setStyleSheet(u"font-size: 14px; color: %1;"_s.arg(QColor(kQuietGrey).name()));
    column->addWidget(desc);
    column->addSpacing(22);
    auto *add = new QPushButton(nimbrel::tr(u"ct_add_friend"_s), this);
    add->setObjectName(u"needFriendAdd"_s);
    add->setFixedHeight(kNeedFriendDialogButtonHeight);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                       " font-size: 16px; font-weight: 600; }"_s.arg(AppTheme::current().brand().name())
                           .arg(kNeedFriendDialogButtonRadius));
    column->addWidget(add);
    column->addSpacing(4);
    auto *later = new QPushButton(nimbrel::tr(u"ct_later"_s), this);
    later->setObjectName(u"needFriendLater"_s);
    later->setFlat(true);
    later->setCursor(Qt::PointingHandCursor);
    later->setStyleSheet(
        u"QPushButton { border: none; color: %1; padding: 8px; }"_s.arg(QColor(kQuietGrey).name()));
    column->addWidget(later);
    // The route is looked up at the click, since the card is built before it is put into one.
    // Outside a route the click does nothing.
    connect(add, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(true);
        }
    });
    connect(later, &QPushButton::clicked, this, [this] {
        if (ModalRoute *route = ModalRoute::of(this)) {
            route->close(false);
        }
    });
}

// The width is fixed, so longer translations do not widen the card; the height comes from the
// layout.
QSize NeedFriendDialog::sizeHint() const
{
    return {kMaxWidth, QWidget::sizeHint().height()};
}

QCoro::Task<bool> askToAddFriend(QWidget *context)
{
    // Without a route nobody could answer, so that counts as a refusal.
    ModalRoute *route = pushDialog(context, new NeedFriendDialog);
    if (!route) {
        co_return false;
    }
    QCoro::Task<QVariant> closing = route->result();
    const QVariant answer = co_await closing;
    // An invalid QVariant converts to false, so a route that ends without a value also means no.
    co_return answer.toBool();
}

} // namespace nimbrel
