/*
 * Shows wallet sheets as modal routes, works out their size and paints the small controls they are
 * built from. A sheet is pushed once; later checks and close clicks find its route again from the
 * sheet itself through ModalRoute::of, so no caller has to keep the route pointer. The pill button
 * and the divider store their look in members: a setter changes a member and calls update(), and
 * paintEvent reads it at the next repaint.
 */
#include "features/wallet/widgets/wallet_sheet_kit.h"

#include "core/state/provider_container.h"
#include "core/theme/text_style.h"
#include "core/utils/check.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "core/widgets/progress_spinner.h"
#include "features/chat/providers/wallet_bubble_refresh_notifier.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbrel {
namespace {

constexpr int kWalletSheetKitPillHeight = 48;
constexpr double kWalletSheetKitPillRadius = 24;
constexpr int kWalletSheetKitSpinner = 22;
constexpr double kCrossStroke = 2;
constexpr int kCloseSide = 40;
constexpr int kSheetWidth = 480;
constexpr int kFallbackHostHeight = 720; // before the sheet is placed in a window

} // namespace

ModalRoute *pushWalletSheet(QWidget *context, QWidget *sheet)
{
    BottomSheetOptions options;
    options.background = Qt::transparent;
    options.topRadius = 0;
    options.scrollControlled = true;
    return pushModalBottomSheet(context, sheet, options);
}

bool sheetIsOpen(const QPointer<QWidget> &sheet)
{
    // The QPointer turns null when the sheet is destroyed, so a late reply stops here before the
    // route lookup.
    if (!sheet) {
        return false;
    }
    const ModalRoute *route = ModalRoute::of(sheet);
    // A sheet without a route, such as one placed directly in a window, counts as open.
    return !route || !route->isClosing();
}

void closeSheetOnClick(QAbstractButton *button, QWidget *sheet)
{
    // The sheet is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards. The route is looked up at click time, which lets
    // this be called before the sheet is pushed.
    QObject::connect(button, &QAbstractButton::clicked, sheet, [sheet] {
        if (ModalRoute *route = ModalRoute::of(sheet)) {
            route->close();
        }
    });
}

QSize walletSheetSize(const QWidget *sheet, double heightShare)
{
    // A widget with no parent is its own window(), and its height would say nothing about the
    // space available. With a share of 0.5, a 900-high window gives 480 x 450, and an unplaced
    // sheet gives 480 x 360. The result is not tracked: after the window is resized it has to be
    // asked for again.
    const int host = sheet->window() != sheet ? sheet->window()->height() : kFallbackHostHeight;
    return QSize(kSheetWidth, int(host * heightShare));
}

void notifyWalletCards()
{
    NIMBREL_CHECK(hasProviderContainer(), return );
    providerContainer().read(walletBubbleRefreshProvider).notifyListeners();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QLabel *styledLabel(double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    restyleLabel(label, size, weight, color);
    return label;
}

void restyleLabel(QLabel *label, double size, int weight, const QColor &color)
{
    label->setFont(TextStyle{.size = size, .weight = weight}.font());
    // Works on a copy of the label's palette, so roles other than the text colour keep their
    // values when a label is restyled.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

SheetCloseButton::SheetCloseButton(double crossSize, const QColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_crossSize(crossSize)
    , m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

QSize SheetCloseButton::sizeHint() const
{
    return QSize(kCloseSide, kCloseSide);
}

void SheetCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, kCrossStroke, Qt::SolidLine, Qt::RoundCap));
    // Half the cross's extent: a crossSize of 20 gives 6.4, so each stroke spans 12.8 pixels both
    // ways before its round caps. The widget stays 40 x 40 whatever the cross size, which keeps
    // the click area constant.
    const double arm = m_crossSize * 0.32;
    // QRectF gives the true middle, (20, 20); the integer QRect::center() would give (19, 19).
    const QPointF c = QRectF(rect()).center();
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(arm, -arm), c + QPointF(-arm, arm));
}

SheetPillButton::SheetPillButton(Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_spinner(new ProgressSpinner(kWalletSheetKitSpinner, this))
{
    // A child that is not hidden explicitly would appear together with the button.
    m_spinner->hide();
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kWalletSheetKitPillHeight);
}

void SheetPillButton::setColors(const QColor &fill, const QColor &text)
{
    m_fill = fill;
    m_text = text;
    m_spinner->setColor(text);
    update();
}

void SheetPillButton::setTextSize(double size, int weight)
{
    m_textSize = size;
    m_weight = weight;
    update();
}

// Changes only what is drawn: the button stays enabled and still emits clicked, so a handler that
// must not run twice has to ask isBusy().
void SheetPillButton::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_spinner->move((width() - kWalletSheetKitSpinner) / 2, (height() - kWalletSheetKitSpinner) / 2);
    update();
}

QSize SheetPillButton::sizeHint() const
{
    return QSize(120, kWalletSheetKitPillHeight);
}

void SheetPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dimmed only when disabled and idle; a button disabled during its work keeps a fully opaque
    // background.
    p.setOpacity(isEnabled() || m_busy ? 1.0 : 0.5);
    // The half-pixel inset puts the 1-pixel outline on pixel centres and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_style == Style::Filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
    } else {
        p.setPen(QPen(m_fill, 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, kWalletSheetKitPillRadius, kWalletSheetKitPillRadius);
    if (m_busy) {
        // Centred again because a layout may have changed the width since setBusy(): at 120 x 48
        // the 22-pixel spinner goes to (49, 13). The return then leaves the text out.
        m_spinner->move((width() - kWalletSheetKitSpinner) / 2, (height() - kWalletSheetKitSpinner) / 2);
        return;
    }
    p.setPen(m_text);
    p.setFont(TextStyle{.size = m_textSize, .weight = m_weight}.font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

SheetDivider::SheetDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void SheetDivider::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SheetDivider::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_color);
}

} // namespace nimbrel
