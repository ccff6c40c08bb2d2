/*
 * Shows the wallet home as one scrolled column: balance and actions, the server's notice, recharge
 * orders that can be swiped away, and the security rows. Wallet state arrives through a watch and
 * is pushed into the widgets by walletChanged(), which the eye button and theme or language
 * changes also use. The notice and the orders belong to the page itself and are fetched once,
 * after it is first shown. Dismissed order keys are read from the preference store before the
 * orders are requested, and written back after each dismissal. Most pieces paint themselves and
 * translate their texts while painting, so a repaint is enough to bring them up to date.
 */
#include "features/wallet/pages/wallet_page.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/router/navigator.h"
#include "core/services/alert_feedback.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/wallet/pages/recharge_page.h"
#include "features/wallet/pages/set_pay_password_page.h"
#include "features/wallet/pages/transaction_list_page.h"
#include "features/wallet/pages/withdraw_page.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/services/wallet_service.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_icons.h"
#include "features/wallet/widgets/wallet_style.h"
#include "shared/widgets/qq_refresh_control.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kWalletPageArea = u"Wallet";
constexpr int kWalletPageSideMargin = 16;
constexpr int kWalletPageCardGap = 12;
constexpr double kBalanceRadius = 32;
constexpr int kBalancePadding = 24;
constexpr int kBalanceLine = 48;
constexpr int kBalancePx = 34;
constexpr int kBalanceSpinner = 20;
constexpr int kEye = 22;
constexpr int kWalletPageActionHeight = 72;
constexpr int kActionIconTile = 44;
constexpr double kWalletPageCardRadius = 14;
constexpr int kNoticeIcon = 20;
constexpr int kOrderHeight = 72;
constexpr int kOrderTile = 40;
constexpr double kOrderTileRadius = 10;
// Measured against the card without its side margins: on a 400 px page the card is 368 px wide, so
// a drag has to pass 110.4 px.
constexpr double kDismissShare = 0.3;
constexpr auto kDismissClose = 250ms;
constexpr int kWalletPageRowHeight = 54;
constexpr int kRowIcon = 22;
constexpr int kWalletPageChevron = 18;
constexpr int kWalletPageBottomSpace = 40;
constexpr int kAboutWidth = 300;
constexpr int kWalletPageTintAlpha = 31; // 12 % of the status colour behind its icon and badge
// 46 of 255 is about 18 % opacity.
constexpr int kOnAccentAlpha = 46;       // the white tiles on the balance card

QColor walletPageWithAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// White cards on the light page; the theme's card colour on the dark one.
QColor walletPageCardColor()
{
    const AppTheme &theme = AppTheme::current();
    return theme.isDark() ? theme.card.background : QColor(Qt::white);
}

// The rounded card behind a group of the home's content.
void paintCard(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(walletPageCardColor());
    p.drawRoundedRect(box, kWalletPageCardRadius, kWalletPageCardRadius);
}

void haptic()
{
    alertFeedback().haptic(HapticKind::Light);
}

// A button that draws itself.
class WalletPagePaintedButton : public QAbstractButton {
public:
    using Paint = std::function<void(QPainter &, const QRectF &, bool pressed)>;

    // The paint function is called on every repaint and gets the whole button area, so whatever it
    // captures has to live as long as the button. NoFocus keeps a click from moving the keyboard
    // focus here.
    WalletPagePaintedButton(QSize hint, Paint paint, QWidget *parent)
        : QAbstractButton(parent)
        , m_hint(hint)
        , m_paint(std::move(paint))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return m_hint; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_paint(p, QRectF(rect()), isDown());
    }

private:
    QSize m_hint;
    Paint m_paint;
};

// badge is a translation key, not the text itself; OrderCard translates it while painting, so a
// language change needs only a repaint.
struct StatusLook {
    WalletIcon icon;
    QRgb color;
    const char16_t *badge;
};

// Rejected leaves the switch and shares the last return, so a value outside the three listed ones
// also gets the rejected look and each path returns something.
StatusLook walletPageLookOf(RechargeOrderStatus status)
{
    switch (status) {
    case RechargeOrderStatus::Pending:
        return {WalletIcon::Clock, wallet_colors::kReviewPending, u"wa_status_reviewing"};
    case RechargeOrderStatus::Approved:
        return {WalletIcon::CheckCircleFilled, wallet_colors::kReviewApproved, u"wa_status_credited"};
    case RechargeOrderStatus::Rejected:
        break;
    }
    return {WalletIcon::CrossCircle, wallet_colors::kReviewRejected, u"wa_status_rejected"};
}

} // namespace

// The accent card: the balance with its eye, then the three actions.
class WalletPage::BalanceCard : public QWidget {
public:
    // Builds the widgets without title or amount text; those come with the first refresh(). The
    // page pointer is kept because the eye's paint function asks the page for the current
    // visibility each time it draws.
    explicit BalanceCard(WalletPage *page)
        : QWidget(page)
        , m_page(page)
    {
        setObjectName(u"walletBalanceCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kBalancePadding, kBalancePadding / 2, kBalancePadding, kBalancePadding);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        m_title = new QLabel(this);
        m_title->setFont(pixelFont(14));
        header->addWidget(m_title);
        m_eye = new WalletPagePaintedButton(
            {kEye + 8, kEye + 8},
            [this](QPainter &p, const QRectF &r, bool) {
                // The icon is centred in a button 8 px larger than itself: with 30 px the centre
                // is 15 and the icon runs from 4 to 26, leaving a 4 px border that still takes
                // clicks.
                const QRectF box(r.center().x() - kEye / 2.0, r.center().y() - kEye / 2.0, kEye, kEye);
                paintWalletIcon(p, m_page->isBalanceVisible() ? WalletIcon::Eye : WalletIcon::EyeOff, box,
                                walletPageWithAlpha(Qt::white, 220));
            },
            this);
        m_eye->setObjectName(u"walletBalanceEye"_s);
        header->addWidget(m_eye);
        header->addStretch(1);
        column->addLayout(header);

        auto *line = new QWidget(this);
        // The line's height is fixed so that swapping the amount for the smaller spinner does not
        // move the actions below it.
        line->setFixedHeight(kBalanceLine);
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        m_amount = new QLabel(line);
        m_amount->setObjectName(u"walletBalance"_s);
        m_amount->setFont(pixelFont(kBalancePx, QFont::Bold));
        lineRow->addWidget(m_amount);
        m_spinner = new ProgressSpinner(kBalanceSpinner, line);
        m_spinner->setObjectName(u"walletBalanceSpinner"_s);
        m_spinner->setColor(Qt::white);
        lineRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
        lineRow->addStretch(1);
        column->addWidget(line);
        column->addSpacing(8);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        // The order of these entries is relied on elsewhere: the WalletPage constructor connects
        // actions()[0], [1] and [2] to the recharge, withdraw and bills pages. Reordering them
        // here without changing those connections would open the wrong pages.
        const struct {
            const char16_t *name;
            const char16_t *key;
            WalletIcon icon;
        } kActions[] = {{u"walletRecharge", u"wa_recharge", WalletIcon::Plus},
                        {u"walletWithdraw", u"wa_withdraw", WalletIcon::ArrowUp},
                        {u"walletBills", u"wa_bills", WalletIcon::Receipt}};
        for (const auto &action : kActions) {
            // The paint function outlives this constructor, so it captures its own copies of the
            // key and the icon and not the loop variable.
            const QString key = QString::fromUtf16(action.key);
            auto *button = new WalletPagePaintedButton(
                {80, kWalletPageActionHeight},
                [key, icon = action.icon](QPainter &p, const QRectF &r, bool pressed) {
                    p.setOpacity(pressed ? 0.7 : 1.0);
                    // The circle sits at the top of the button and the label takes what is left:
                    // of 72 px the tile uses 44 and the gap 6, which leaves 22 px for the text.
                    // The layout stretches the buttons evenly, so the tile is centred from the
                    // actual width.
                    const QRectF tile(r.center().x() - kActionIconTile / 2.0, r.top(), kActionIconTile,
                                      kActionIconTile);
                    p.setPen(Qt::NoPen);
                    p.setBrush(walletPageWithAlpha(Qt::white, kOnAccentAlpha));
                    p.drawEllipse(tile);
                    paintWalletIcon(p, icon, tile.adjusted(11, 11, -11, -11), Qt::white);
                    p.setPen(Qt::white);
                    p.setFont(pixelFont(13, QFont::Medium));
                    p.drawText(QRectF(r.left(), tile.bottom() + 6, r.width(), r.bottom() - tile.bottom() - 6),
                               Qt::AlignHCenter | Qt::AlignTop, nimbrel::tr(key));
                },
                this);
            button->setObjectName(QString::fromUtf16(action.name));
            actions->addWidget(button, 1);
            m_actions.append(button);
        }
        column->addLayout(actions);
    }

    QAbstractButton *eye() const { return m_eye; }
    const QList<QAbstractButton *> &actions() const { return m_actions; }

    // Spinner and amount share one line and exactly one of them is shown. The title is translated
    // again on each call, which is how it follows a language change.
    void refresh(bool spinning, const QString &text)
    {
        m_title->setText(nimbrel::tr(u"wa_account_balance"_s));
        m_title->setStyleSheet(u"color: rgba(255, 255, 255, 220);"_s);
        m_amount->setStyleSheet(u"color: white;"_s);
        m_spinner->setVisible(spinning);
        m_amount->setVisible(!spinning);
        m_amount->setText(text);
        m_eye->update();
        // The buttons hold no text of their own; their labels are looked up while painting, so
        // they change language only when repainted.
        for (QAbstractButton *b : m_actions) {
            b->update();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF r(rect());
        // Square at the top, where the card meets the bar; round below.
        shape.moveTo(r.topLeft());
        shape.lineTo(r.topRight());
        shape.lineTo(r.right(), r.bottom() - kBalanceRadius);
        // Qt measures arc angles counterclockwise from three o'clock, so a sweep of -90 from 0
        // runs clockwise from the right side down to the bottom edge.
        shape.arcTo(QRectF(r.right() - 2 * kBalanceRadius, r.bottom() - 2 * kBalanceRadius,
                           2 * kBalanceRadius, 2 * kBalanceRadius),
                    0, -90);
        shape.lineTo(r.left() + kBalanceRadius, r.bottom());
        // The matching corner on the left: from 270 degrees, the bottom, clockwise to 180, the
        // left side. Closing the path then draws the straight left edge.
        shape.arcTo(QRectF(r.left(), r.bottom() - 2 * kBalanceRadius, 2 * kBalanceRadius, 2 * kBalanceRadius),
                    270, -90);
        shape.closeSubpath();
        p.fillPath(shape, AppTheme::current().brand());
    }

private:
    WalletPage *m_page;
    QLabel *m_title;
    WalletPagePaintedButton *m_eye;
    QLabel *m_amount;
    ProgressSpinner *m_spinner;
    QList<QAbstractButton *> m_actions;
};

// The server's notice: a megaphone and the text, on a card.
class WalletPage::NoticeCard : public QWidget {
public:
    explicit NoticeCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"walletNotice"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        // Leaves room for the megaphone, which is painted and not part of the layout. It covers x
        // from 14 to 34, and this 24 px space after the 14 px margin starts the text no earlier
        // than 38.
        row->addSpacing(kNoticeIcon + 4);
        m_text = new QLabel(this);
        m_text->setObjectName(u"walletNoticeText"_s);
        m_text->setWordWrap(true);
        m_text->setFont(pixelFont(13));
        row->addWidget(m_text, 1);
    }
    // Also called with an unchanged text when the theme changes, because the label's colour is
    // fixed in its style sheet and has to be written anew.
    void setText(const QString &text)
    {
        m_text->setText(text);
        m_text->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current().textColor.name()));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()));
        paintWalletIcon(p, WalletIcon::Megaphone, QRectF(14, 12, kNoticeIcon, kNoticeIcon),
                        QColor::fromRgba(wallet_colors::kReviewPending));
    }

private:
    QLabel *m_text;
};

// One recharge order. Dragged from its end edge toward its start, it uncovers the red delete strip;
// let go past 30 % of its width, it slides out and its space closes.
class WalletPage::OrderCard : public QWidget {
public:
    // A completed close animation is what reports the dismissal, not the release of the mouse, so
    // the page removes the order only after its space has closed.
    OrderCard(RechargeOrderCard card, std::function<void(const QString &)> onDismiss, QWidget *parent)
        : QWidget(parent)
        , m_card(std::move(card))
        , m_onDismiss(std::move(onDismiss))
        , m_close(new AnimationController(kDismissClose, this))
    {
        setObjectName(rechargeOrderItemKey(m_card));
        // The gap below the card is part of the widget, 72 + 12 = 84 px, and the layout around the
        // cards has no spacing. The closing animation therefore takes the gap away together with
        // the card.
        setFixedHeight(kOrderHeight + kWalletPageCardGap);
        m_close->setCurve(QEasingCurve::InOutCubic);
        // Shrinks the widget as the curve runs from 0 to 1: halfway, 84 * 0.5 gives a height of
        // 42, and at the end it is 0. The cards below move up because the layout follows the fixed
        // height.
        connect(m_close, &AnimationController::valueChanged, this, [this](double) {
            setFixedHeight(
                int(std::lround((kOrderHeight + kWalletPageCardGap) * (1 - m_close->curvedValue()))));
        });
        connect(m_close, &AnimationController::statusChanged, this, [this](AnimationController::Status s) {
            if (s == AnimationController::Status::Completed && m_onDismiss) {
                // The callback is taken out and cleared before it runs, so it can run only once.
                // It leads to WalletPage::dismissOrder(), which rebuilds the list and schedules
                // this very card for deletion.
                const auto dismiss = m_onDismiss;
                m_onDismiss = nullptr;
                dismiss(m_card.key);
            }
        });
    }

    const RechargeOrderCard &card() const { return m_card; }
    double dragOffset() const { return m_offset; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || m_closing) {
            return;
        }
        m_dragging = true;
        // Stores where the pointer would be at offset zero, so the card follows the finger without
        // a jump. Pressed at x = 300 and moved to 180, the offset becomes -120; moved right of
        // 300, it is held at 0.
        m_pressX = event->position().x() - m_offset;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging) {
            return;
        }
        // Only toward the start edge.
        m_offset = std::clamp(event->position().x() - m_pressX, -double(cardRect().width()), 0.0);
        update();
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (!m_dragging) {
            return;
        }
        m_dragging = false;
        // On a 368 px card an offset of -120 passes the limit of 110.4 and dismisses; -100 does
        // not, and the card goes back to its place.
        if (-m_offset > kDismissShare * cardRect().width()) {
            // Set before the animation starts and not cleared again: a closing card ignores
            // further presses, so it can't be dragged back halfway.
            m_closing = true;
            // The extra side margin takes the face fully out of view. With a 368 px card the
            // offset is -384, which puts the face's right edge, normally at 384, exactly at 0.
            m_offset = -cardRect().width() - kWalletPageSideMargin;
            update();
            m_close->forward();
            return;
        }
        m_offset = 0;
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF card = cardRect();
        // The red strip is painted first and stays in place, so the face drawn over it uncovers it
        // from the right. At offset zero it would be hidden completely and is left out.
        if (m_offset < 0) {
            QLinearGradient red(card.topLeft(), card.topRight());
            red.setColorAt(0, QColor::fromRgba(wallet_colors::kDeleteSwipeStart));
            red.setColorAt(1, QColor::fromRgba(wallet_colors::kDeleteSwipeEnd));
            QPainterPath back;
            back.addRoundedRect(card, kWalletPageCardRadius, kWalletPageCardRadius);
            p.fillPath(back, red);
            const QString text = nimbrel::tr(u"delete"_s);
            p.setFont(pixelFont(14, QFont::Medium));
            const double tw = p.fontMetrics().horizontalAdvance(text);
            // The strip's content is laid out from the right edge inward: 20 px margin, the text
            // at its measured width, a 6 px gap, then the 20 px icon. A longer translation pushes
            // the icon to the left.
            const double right = card.right() - 20;
            p.setPen(Qt::white);
            p.drawText(QRectF(right - tw, card.top(), tw, card.height()), Qt::AlignVCenter | Qt::AlignRight,
                       text);
            paintWalletIcon(p, WalletIcon::Delete,
                            QRectF(right - tw - 6 - 20, card.center().y() - 10, 20, 20), Qt::white);
        }
        // An order whose status is absent is shown as pending.
        const StatusLook look = walletPageLookOf(m_card.status().value_or(RechargeOrderStatus::Pending));
        const QColor color = QColor::fromRgba(look.color);
        // Everything from here on is placed relative to the shifted face, so icon, badge and texts
        // move with the drag.
        const QRectF face = card.translated(m_offset, 0);
        QPainterPath shape;
        shape.addRoundedRect(face, kWalletPageCardRadius, kWalletPageCardRadius);
        p.fillPath(shape, walletPageCardColor());
        const QRectF tile(face.left() + 14, face.center().y() - kOrderTile / 2.0, kOrderTile, kOrderTile);
        p.setPen(Qt::NoPen);
        p.setBrush(walletPageWithAlpha(color, kWalletPageTintAlpha));
        p.drawRoundedRect(tile, kOrderTileRadius, kOrderTileRadius);
        paintWalletIcon(p, look.icon, tile.adjusted(9, 9, -9, -9), color);

        const QString badge = nimbrel::tr(QString::fromUtf16(look.badge));
        const QFont badgeFont = pixelFont(12, QFont::Medium);
        // The badge is as wide as its translated text plus 8 px on each side, so it has to be
        // measured before the room for the two text lines is known.
        const double bw = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 16;
        const QRectF badgeBox(face.right() - 14 - bw, face.center().y() - 12, bw, 24);
        p.setBrush(walletPageWithAlpha(color, kWalletPageTintAlpha));
        p.drawRoundedRect(badgeBox, 12, 12);
        p.setFont(badgeFont);
        p.setPen(color);
        p.drawText(badgeBox, Qt::AlignCenter, badge);

        const double textLeft = tile.right() + 12;
        // The lines get the space between icon tile and badge. On a 400 px page the text starts at
        // 82; a 60 px badge starts at 310, so 310 - 10 - 82 leaves 218 px. The lower bound of 0
        // keeps a narrow page or a long badge from giving a negative width.
        const double textWidth = std::max(0.0, badgeBox.left() - 10 - textLeft);
        const QFont first = pixelFont(15, QFont::Medium);
        const QFont second = pixelFont(12);
        p.setFont(first);
        p.setPen(theme.textColor);
        p.drawText(QRectF(textLeft, face.top() + 14, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(first).elidedText(m_card.firstLine(), Qt::ElideRight, textWidth));
        p.setFont(second);
        p.setPen(theme.secondaryText);
        p.drawText(QRectF(textLeft, face.top() + 38, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(second).elidedText(m_card.secondLine(), Qt::ElideRight, textWidth));
    }

private:
    QRectF cardRect() const
    {
        // Uses the constant height and not the widget's own, so while the widget shrinks during
        // closing its content is cut off at the bottom and not squeezed.
        return QRectF(kWalletPageSideMargin, 0, width() - 2 * kWalletPageSideMargin, kOrderHeight);
    }

    RechargeOrderCard m_card;
    // Empty once the dismissal has been reported.
    std::function<void(const QString &)> m_onDismiss;
    AnimationController *m_close;
    double m_offset = 0;
    double m_pressX = 0;
    bool m_dragging = false;
    bool m_closing = false;
};

// A row of the security card: icon, title, an optional value, a chevron.
class WalletPage::SecurityRow : public QAbstractButton {
public:
    // Keeps the key of the title and not its text; paintEvent() translates it, so update() is
    // enough after a language change.
    SecurityRow(WalletIcon icon, QString titleKey, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_titleKey(std::move(titleKey))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(kWalletPageRowHeight);
    }
    void setValue(const QString &value, QColor color)
    {
        m_value = value;
        m_valueColor = color;
        // Mirrors the value in a dynamic property, which can be read through a plain QObject
        // pointer without knowing this class.
        setProperty("value", value);
        update();
    }
    const QString &value() const { return m_value; }
    QSize sizeHint() const override { return {200, kWalletPageRowHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.fillRect(rect(), walletPageWithAlpha(theme.textColor, 12));
        }
        const double mid = height() / 2.0;
        paintWalletIcon(p, m_icon, QRectF(16, mid - kRowIcon / 2.0, kRowIcon, kRowIcon), theme.brand());
        const QRectF chevron(width() - 12 - kWalletPageChevron, mid - kWalletPageChevron / 2.0,
                             kWalletPageChevron, kWalletPageChevron);
        paintWalletIcon(p, WalletIcon::Chevron, chevron, theme.secondaryText);
        // right is the limit for whatever comes next, moving inward from the chevron. In a 368 px
        // row it starts at 332; a 40 px value moves it to 284, and the title, which begins at 50,
        // may then use 234 px. Without a value the title gets the whole width up to 332.
        double right = chevron.left() - 6;
        if (!m_value.isEmpty()) {
            p.setFont(pixelFont(14));
            const double vw = p.fontMetrics().horizontalAdvance(m_value);
            p.setPen(m_valueColor);
            p.drawText(QRectF(right - vw, 0, vw, height()), Qt::AlignVCenter | Qt::AlignRight, m_value);
            right -= vw + 8;
        }
        p.setFont(pixelFont(15));
        p.setPen(theme.textColor);
        p.drawText(QRectF(16 + kRowIcon + 12, 0, std::max(0.0, right - 16 - kRowIcon - 12), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, nimbrel::tr(m_titleKey));
    }

private:
    WalletIcon m_icon;
    QString m_titleKey;
    QString m_value;
    QColor m_valueColor;
};

namespace {

// The security card's background with the thin line between its rows.
class SecurityCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintCard(p, QRectF(rect()));
        p.setPen(QPen(AppTheme::current().divider, 0.5));
        // The line falls into the 1 px spacing the page leaves between the two rows: the first row
        // ends at 54, and 54.5 is the middle of that gap. It starts at x = 50, level with the row
        // titles. The fixed position fits exactly two rows; a third would need a line of its own.
        p.drawLine(QPointF(16 + kRowIcon + 12, kWalletPageRowHeight + 0.5),
                   QPointF(width(), kWalletPageRowHeight + 0.5));
    }
};

// The content of the about dialog.
class AboutBody : public QWidget {
public:
    // Label texts and style sheet colours are read once, here. showAbout() creates a new body each
    // time, so every opening uses the theme and language of that moment.
    AboutBody()
    {
        setObjectName(u"walletAboutDialog"_s);
        setFixedWidth(kAboutWidth);
        const AppTheme &theme = AppTheme::current();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(8);
        auto *icon = new WalletPagePaintedButton(
            {56, 56},
            [](QPainter &p, const QRectF &r, bool) {
                const QColor accent = AppTheme::current().brand();
                p.setPen(Qt::NoPen);
                p.setBrush(walletPageWithAlpha(accent, kWalletPageTintAlpha));
                p.drawRoundedRect(r, 16, 16);
                paintWalletIcon(p, WalletIcon::Wallet, r.adjusted(14, 14, -14, -14), accent);
            },
            this);
        // The painted button serves as a plain picture here: mouse events pass through it, so it
        // never appears pressed or clicked.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setCursor(Qt::ArrowCursor);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(nimbrel::tr(u"wa_app_wallet_name"_s), this);
        title->setObjectName(u"walletAboutTitle"_s);
        title->setFont(pixelFont(18, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *version = new QLabel(u"v1.0.0"_s, this);
        version->setFont(pixelFont(13));
        version->setAlignment(Qt::AlignCenter);
        version->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
        column->addWidget(version);
        auto *text = new QLabel(nimbrel::tr(u"wa_about_wallet_desc"_s), this);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(pixelFont(14));
        column->addSpacing(4);
        column->addWidget(text);
        column->addSpacing(12);
        auto *ok = new QPushButton(nimbrel::tr(u"wa_got_it"_s), this);
        ok->setObjectName(u"walletAboutOk"_s);
        ok->setMinimumHeight(42);
        ok->setCursor(Qt::PointingHandCursor);
        ok->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                          u"font-size: 15px; font-weight: 600; }"_s.arg(theme.brand().name()));
        connect(ok, &QPushButton::clicked, this, [this] {
            // The route is looked up at the click because the body is created before it is put
            // into a dialog. With no route around it the button does nothing.
            if (ModalRoute *route = ModalRoute::of(this)) {
                route->close();
            }
        });
        column->addWidget(ok);
    }
};

} // namespace

// Builds the column from top to bottom and requests nothing from the server; that waits for
// showEvent(). The title bar exists only in the standalone presentation, so code that uses m_bar
// or m_barTitle has to test m_bar first.
WalletPage::WalletPage(Presentation presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
    , m_scroll(new QScrollArea)
{
    setObjectName(u"walletPage"_s);
    setAutoFillBackground(true);
    m_wallet = providerContainer().watch(walletProvider, [this] { walletChanged(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_presentation == Presentation::Standalone) {
        m_bar = makeWalletTitleBar(this, u"walletBack"_s, &m_barTitle, Qt::white);
        m_bar->setObjectName(u"walletBar"_s);
        m_bar->setAutoFillBackground(true);
        m_barTitle->setObjectName(u"walletBarTitle"_s);
        column->addWidget(m_bar);
    }

    auto *content = new QWidget;
    content->setObjectName(u"walletContent"_s);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, kWalletPageBottomSpace);
    body->setSpacing(kWalletPageCardGap);
    m_balance = new BalanceCard(this);
    body->addWidget(m_balance);
    // The flag has to be flipped before walletChanged(), which reads it through balanceText() for
    // the amount and repaints the eye with the matching icon.
    connect(m_balance->eye(), &QAbstractButton::clicked, this, [this] {
        haptic();
        m_balanceVisible = !m_balanceVisible;
        walletChanged();
    });
    const QList<QAbstractButton *> &actions = m_balance->actions();
    // Each click creates a fresh page without a parent; open() takes it over and either passes it
    // on or deletes it.
    connect(actions[0], &QAbstractButton::clicked, this, [this] { open(new RechargePage); });
    connect(actions[1], &QAbstractButton::clicked, this, [this] { open(new WithdrawPage); });
    connect(actions[2], &QAbstractButton::clicked, this, [this] { open(new TransactionListPage); });

    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(kWalletPageSideMargin, 0, kWalletPageSideMargin, 0);
    m_noticeCard = new NoticeCard(content);
    // Stays hidden until loadSettings() brings a notice that isn't empty.
    m_noticeCard->hide();
    inset->addWidget(m_noticeCard);
    body->addLayout(inset);

    m_ordersBox = new QWidget(content);
    m_ordersBox->setObjectName(u"walletOrders"_s);
    m_ordersLayout = new QVBoxLayout(m_ordersBox);
    m_ordersLayout->setContentsMargins(0, 0, 0, 0);
    m_ordersLayout->setSpacing(0);
    body->addWidget(m_ordersBox);

    m_security = new SecurityCard(content);
    m_security->setObjectName(u"walletSecurity"_s);
    auto *rows = new QVBoxLayout(m_security);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    m_payPasswordRow = new SecurityRow(WalletIcon::Lock, u"wa_pay_password"_s, m_security);
    m_payPasswordRow->setObjectName(u"walletPayPasswordRow"_s);
    rows->addWidget(m_payPasswordRow);
    m_aboutRow = new SecurityRow(WalletIcon::Info, u"wa_about_wallet"_s, m_security);
    m_aboutRow->setObjectName(u"walletAboutRow"_s);
    rows->addWidget(m_aboutRow);
    connect(m_payPasswordRow, &QAbstractButton::clicked, this, [this] {
        // The state is read at the click and not when the row is built, so the page opens in the
        // mode that fits the latest wallet. While no wallet is loaded, it is treated as having no
        // pay password.
        const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
        const bool has = state && state->wallet && state->wallet->hasPayPassword;
        open(new SetPayPasswordPage(has ? SetPayPasswordPage::Existing::HasPassword
                                        : SetPayPasswordPage::Existing::None));
    });
    connect(m_aboutRow, &QAbstractButton::clicked, this, [this] {
        haptic();
        showAbout();
    });
    auto *securityInset = new QVBoxLayout;
    securityInset->setContentsMargins(kWalletPageSideMargin, 0, kWalletPageSideMargin, 0);
    securityInset->addWidget(m_security);
    body->addLayout(securityInset);
    body->addStretch(1);

    m_scroll->setObjectName(u"walletScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns this property on for the widget it is given. With
    // it off here and on the viewport, the page's own background colour shows between the cards.
    content->setAutoFillBackground(false);
    // The task lasts as long as the state holder's refresh, so the control can tell when the pull
    // is finished. Pulling doesn't run loadSettings() or loadOrders() again.
    m_refresh = new QQRefreshControl(
        m_scroll,
        [this]() -> QCoro::Task<> {
            auto refreshing = refresh();
            co_await refreshing;
        },
        this);
    m_refresh->setObjectName(u"walletRefresh"_s);
    column->addWidget(m_refresh, 1);

    // Registered last because its callback uses the widgets built above. The three calls cover
    // different parts: palettes and the bar, the wallet-dependent texts, and the order cards,
    // which repaint even if their list is unchanged.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        walletChanged();
        rebuildOrders();
    });
}

WalletPage::~WalletPage() = default;

// The order of the checks matters. A first load gives an empty text, since the spinner stands in
// its place, and this holds even if the balance is hidden. Next comes the mask, and only then the
// number, so 12.5 becomes ¥12.50. When nothing is loading and there is no wallet, for example
// after a failed load, the result is ¥0.00.
QString WalletPage::balanceText() const
{
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    if (state && state->isLoading && !state->wallet) {
        return {};
    }
    if (!m_balanceVisible) {
        return u"****"_s;
    }
    const Decimal balance = state && state->wallet ? state->wallet->balance : Decimal{};
    return u"¥"_s + balance.toFixed(2);
}

QStringList WalletPage::shownOrderKeys() const
{
    QStringList keys;
    // The helper returns indexes into m_orders, so they are valid only until that list changes;
    // both callers use them at once. rebuildOrders() creates its cards from the same call, which
    // keeps these keys in the order of the cards.
    for (int i : shownRechargeOrders(m_orders, kShownOrders)) {
        keys.append(m_orders[i].key);
    }
    return keys;
}

void WalletPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page is hidden and shown; the flag limits the loads to
    // the first one.
    if (!m_started) {
        m_started = true;
        // After the first frame.
        QMetaObject::invokeMethod(this, &WalletPage::startLoads, Qt::QueuedConnection);
    }
}

// Starts three independent tasks, so a slow or failed one doesn't hold up the others. Only the
// dismissed keys and the orders are chained, because the orders are built with those keys.
void WalletPage::startLoads()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    spawn(kWalletPageArea, providerContainer().read(walletProvider).loadWallet());
    spawn(kWalletPageArea, loadSettings());
    spawn(kWalletPageArea, loadDismissedThenOrders());
}

QCoro::Task<> WalletPage::refresh()
{
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    auto refreshing = providerContainer().read(walletProvider).refresh();
    co_await refreshing;
}

QCoro::Task<> WalletPage::loadSettings()
{
    // The page may be closed while the request runs. The pointer turns null then, and it has to be
    // tested before any member is used.
    const QPointer<WalletPage> self(this);
    auto loading = providerContainer().read(walletServiceProvider).getWalletSettings();
    const ApiResponse<WalletSettings> reply = co_await loading;
    if (!self || !reply.isSuccess() || !reply.data) {
        co_return;
    }
    // Kept in a member because applyTheme() sets the same text again with the new colour. A failed
    // reply returns earlier and leaves the card as it was.
    m_notice = reply.data->walletNotice;
    m_noticeCard->setText(m_notice);
    m_noticeCard->setVisible(!m_notice.isEmpty());
}

QCoro::Task<> WalletPage::loadDismissedThenOrders()
{
    NIMBREL_CHECK(hasPlatform(), co_return );
    // Without a store, or with a stored value of another type, the dismissed set stays as it is
    // and the orders are still loaded; a failed read doesn't hide them.
    if (const PreferenceStore *prefs = platform().find<PreferenceStore>()) {
        const PrefRead<QStringList> stored = prefs->getStringList(kDismissedOrdersKey);
        if (stored.wrongType) {
            log(kWalletPageArea, u"dismissed orders not read: the stored value is not a list"_s);
        } else {
            const QStringList keys = stored.valueOr({});
            m_dismissed = QSet<QString>(keys.cbegin(), keys.cend());
        }
    }
    auto loading = loadOrders();
    co_await loading;
}

QCoro::Task<> WalletPage::loadOrders()
{
    const QPointer<WalletPage> self(this);
    auto loading = providerContainer().read(walletServiceProvider).getRechargeOrders();
    const ApiResponse<QList<Json>> reply = co_await loading;
    if (!self) {
        co_return;
    }
    // Set before the reply is judged, so it means that an answer has arrived, including a failed
    // one. A failure leaves m_orders and the cards unchanged.
    m_ordersLoaded = true;
    if (!reply.isSuccess() || !reply.data) {
        co_return;
    }
    // m_dismissed is read after the wait, so the cards are built with the set as it stands when
    // the reply arrives.
    m_orders = rechargeOrderCards(*reply.data, m_dismissed);
    rebuildOrders();
}

// The key refers to a string inside the card being dismissed. It stays valid through
// rebuildOrders() because that function only schedules the card's deletion. The order is removed
// from m_orders as well, which may let a later one move up into the shown ones.
void WalletPage::dismissOrder(const QString &key)
{
    m_dismissed.insert(key);
    m_orders.removeIf([&key](const RechargeOrderCard &card) { return card.key == key; });
    rebuildOrders();
    QStringList keys(m_dismissed.cbegin(), m_dismissed.cend());
    // A QSet has no stable order; sorting makes the same set of keys always produce the same
    // stored list.
    keys.sort();
    spawn(kWalletPageArea, saveDismissed(keys));
}

// The keys are taken by value because the coroutine can outlive the caller's list while the write
// is pending.
QCoro::Task<> WalletPage::saveDismissed(QStringList keys)
{
    NIMBREL_CHECK(hasPlatform(), co_return );
    PreferenceStore *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        co_return;
    }
    // A failed write changes nothing on screen: the order stays hidden while the page is open.
    auto writing = prefs->setStringList(kDismissedOrdersKey, keys);
    // No member of the page is used after this wait, so unlike the load functions this one needs
    // no QPointer.
    const bool saved = co_await writing;
    if (!saved) {
        log(kWalletPageArea, u"dismissed orders not saved"_s);
    }
}

void WalletPage::rebuildOrders()
{
    // Compares the keys of the existing cards with the wanted ones and replaces all cards if
    // anything differs, order included. If they match, the cards are only repainted, so a drag or
    // a closing animation survives a theme change.
    const QStringList wanted = shownOrderKeys();
    QStringList present;
    QList<OrderCard *> cards = m_ordersBox->findChildren<OrderCard *>(QString(), Qt::FindDirectChildrenOnly);
    for (OrderCard *card : cards) {
        present.append(card->card().key);
    }
    if (present == wanted) {
        for (OrderCard *card : cards) {
            card->update();
        }
        return;
    }
    for (OrderCard *card : cards) {
        m_ordersLayout->removeWidget(card);
        card->hide();
        // Deletion is deferred because this can run inside the card's own animation signal, by way
        // of dismissOrder(); deleting at once would destroy the object whose handler is still
        // running. Hiding it first takes it off the screen right away.
        card->deleteLater();
    }
    const QPointer<WalletPage> self(this);
    for (int i : shownRechargeOrders(m_orders, kShownOrders)) {
        auto *card = new OrderCard(
            m_orders[i],
            [self](const QString &key) {
                // The callback holds the page weakly, so a dismissal reported after the page is
                // gone does nothing.
                if (self) {
                    self->dismissOrder(key);
                }
            },
            m_ordersBox);
        m_ordersLayout->addWidget(card);
    }
    // An empty box is hidden, not just left without cards, since the layout skips hidden widgets
    // and so drops the 12 px gap around it too.
    m_ordersBox->setVisible(!wanted.isEmpty());
}

void WalletPage::walletChanged()
{
    const WalletState *state = m_wallet ? &m_wallet->state() : nullptr;
    // The same condition under which balanceText() returns an empty string; the two have to stay
    // in step, or the line would show neither spinner nor amount. A reload with a wallet already
    // present keeps the amount visible.
    const bool spinning = state && state->isLoading && !state->wallet;
    m_balance->refresh(spinning, balanceText());
    // As long as no wallet is known the row reads as not set, in orange.
    const bool has = state && state->wallet && state->wallet->hasPayPassword;
    m_payPasswordRow->setValue(
        nimbrel::tr(has ? u"set"_s : u"not_set"_s),
        QColor::fromRgba(has ? wallet_colors::kDoneGreen : wallet_colors::kNotSetOrange));
    // This row has no value; the repaint is for its title, which is translated while painting.
    m_aboutRow->update();
}

// Takes ownership of the page in every case. The haptic tick comes first and is given even if
// there is no navigator to open the page.
void WalletPage::open(QWidget *page)
{
    haptic();
    if (Navigator *navigator = walletNavigatorOf(this)) {
        navigator->pushPage(createPageRoute(page));
        return;
    }
    // The page has no parent and was not handed to a route, so nothing else would free it.
    delete page;
}

void WalletPage::showAbout()
{
    pushDialog(this, new AboutBody);
}

void WalletPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    // Both the page and the bar fill their background from the palette's Window colour, so setting
    // it is enough to recolour them.
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    if (m_bar) {
        QPalette bar = m_bar->palette();
        bar.setColor(QPalette::Window, theme.brand());
        m_bar->setPalette(bar);
        m_barTitle->setText(nimbrel::tr(u"wa_wallet"_s));
        m_barTitle->setStyleSheet(u"color: white;"_s);
    }
    // The notice text is unchanged; the call is made for the text colour, which setText() takes
    // from the current theme.
    m_noticeCard->setText(m_notice);
    m_security->update();
}

} // namespace nimbrel
