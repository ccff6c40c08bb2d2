/*
 * Shows a bottom sheet that collects a payment password on its own keypad and returns the digits
 * to an awaiting caller. Key clicks go through pressKey, which changes m_password and repaints the
 * cells; the cells read only the count and the fade value, not the digits. The last digit fires
 * the completion callback, while the close button or a downward drag fires the cancel callback.
 * showPayPasswordDialog turns both callbacks into the result of one modal route, where an invalid
 * QVariant means cancelled.
 */
#include "features/wallet/widgets/pay_password_sheet.h"

#include "core/services/alert_feedback.h"
#include "core/theme/app_theme.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "features/wallet/widgets/wallet_colors.h"
#include "features/wallet/widgets/wallet_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr int kPayPasswordSheetHandleWidth = 36;
constexpr int kPayPasswordSheetHandleHeight = 4;
constexpr double kPayPasswordSheetTopRadius = 20;
constexpr int kPayPasswordSheetTitlePx = 18;
constexpr int kPayPasswordSheetAmountPx = 42;
constexpr int kPayPasswordSheetSubtitlePx = 14;
constexpr int kCell = 48;
constexpr double kPayPasswordSheetCellRadius = 12;
constexpr int kCellGap = 10;
constexpr double kPayPasswordSheetDot = 14;
constexpr int kKeyWidth = 72;
constexpr int kPayPasswordSheetKeyHeight = 56;
// Applied on both sides of a key, since the grid itself has no spacing: a slot is 72 + 2 * 4 = 80
// wide and 56 + 2 * 4 = 64 high.
constexpr int kKeyMargin = 4;
constexpr int kPayPasswordSheetKeyPx = 26;
constexpr int kCloseWidth = 40;
constexpr double kDragToClose = 80;
constexpr auto kCellAnimation = 150ms;
// Alpha values out of 255: 13 is about 5 percent of the accent colour and 26 about 10 percent.
constexpr int kKeyHoverAlpha = 13;
constexpr int kKeyPressedAlpha = 26;

// Asks the theme on each call, so painted parts pick up its current brand colour at the next
// repaint, while the key style sheets keep the colour they were built with.
QColor accent(int alpha = 255)
{
    QColor c = AppTheme::current().brand();
    c.setAlpha(alpha);
    return c;
}

QString cssRgba(const QColor &c)
{
    // Qt style sheets accept alpha on the 0 to 255 scale, so the channel goes in without
    // conversion.
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Runs from the left edge to the right edge of the given rectangle. Callers pass the box of the
// text or the dot, so even a narrow shape shows both end colours.
QLinearGradient amountGradient(const QRectF &over)
{
    QLinearGradient g(over.topLeft(), over.topRight());
    g.setColorAt(0, QColor::fromRgba(wallet_colors::kPayGradientStart));
    g.setColorAt(1, QColor::fromRgba(wallet_colors::kPayGradientEnd));
    return g;
}

// The amount in large bold type, painted with the sheet's gradient.
class AmountLine : public QWidget {
public:
    AmountLine(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setObjectName(u"payPasswordAmount"_s);
        setFixedHeight(kPayPasswordSheetAmountPx + 16);
        // The text is painted, not held by a label, so this property lets it be read through
        // QObject.
        setProperty("text", m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = pixelFont(kPayPasswordSheetAmountPx, QFont::Bold);
        const double w = QFontMetricsF(font).horizontalAdvance(m_text);
        // The box fits the text, not the widget: with a width of 300 and a text of 120 it starts
        // at 90 and the gradient covers just the glyphs.
        const QRectF box((width() - w) / 2, 0, w, height());
        QPainterPath path;
        // addText wants the baseline, not the top. At a height of 58 with ascent 40 and descent 10
        // the baseline is (58 + 40 - 10) / 2 = 44, so the text spans 4 to 54 with equal space
        // above and below.
        path.addText(box.left(),
                     (height() + QFontMetricsF(font).ascent() - QFontMetricsF(font).descent()) / 2, font,
                     m_text);
        p.fillPath(path, amountGradient(box));
    }

private:
    QString m_text;
};

} // namespace

// The six cells: filled ones carry a dot (never the digit), the next one a faint accent border.
class PayPasswordInput::Cells : public QWidget {
public:
    explicit Cells(PayPasswordInput *input)
        : QWidget(input)
        , m_input(input)
    {
        setObjectName(u"payPasswordCells"_s);
        // The extra 8 leaves 4 pixels on each side for the shadow and the wide borders. With six
        // digits the width is 6 * 48 + 5 * 10 + 8 = 346 and the height 56.
        setFixedSize(kDigits * kCell + (kDigits - 1) * kCellGap + 8, kCell + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppTheme::current().isDark();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The count alone selects each cell's look. With 2 typed, cells 0 and 1 are filled, cell 2
        // has the accent border and the rest the divider colour; once all are typed, no cell is
        // marked as next.
        const int typed = m_input->typedCount();
        const double fade = m_input->m_fill->curvedValue();
        for (int i = 0; i < kDigits; ++i) {
            const QRectF cell(4 + i * (kCell + kCellGap), 4, kCell, kCell);
            if (i < typed) {
                p.setPen(Qt::NoPen);
                p.setBrush(accent(24));
                // Reaches 2 pixels out at the sides and 4 below, and is drawn first so that the
                // cell covers all but that rim.
                p.drawRoundedRect(cell.adjusted(-2, 0, 2, 4), kPayPasswordSheetCellRadius + 2,
                                  kPayPasswordSheetCellRadius + 2); // soft shadow
                p.setBrush(dark ? accent(40) : QColor::fromRgba(wallet_colors::kPayTypedLight));
                p.setPen(QPen(accent(), 2));
                p.drawRoundedRect(cell, kPayPasswordSheetCellRadius, kPayPasswordSheetCellRadius);
                // The newest dot fades in; the others are there already.
                p.setOpacity(i == typed - 1 ? fade : 1.0);
                const QRectF dot(cell.center().x() - kPayPasswordSheetDot / 2,
                                 cell.center().y() - kPayPasswordSheetDot / 2, kPayPasswordSheetDot,
                                 kPayPasswordSheetDot);
                p.setPen(Qt::NoPen);
                p.setBrush(amountGradient(dot));
                p.drawEllipse(dot);
                // Painter opacity carries over to later drawing, so it is restored before the next
                // cell.
                p.setOpacity(1.0);
            } else if (i == typed) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(accent(128), 2));
                p.drawRoundedRect(cell, kPayPasswordSheetCellRadius, kPayPasswordSheetCellRadius);
            } else {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(AppTheme::current().divider, 1));
                p.drawRoundedRect(cell, kPayPasswordSheetCellRadius, kPayPasswordSheetCellRadius);
            }
        }
    }

private:
    PayPasswordInput *m_input;
};

PayPasswordInput::PayPasswordInput(QString title, QString subtitle, QString amount,
                                   std::function<void(const QString &)> onCompleted,
                                   std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_onCompleted(std::move(onCompleted))
    , m_onCancel(std::move(onCancel))
    , m_fill(new AnimationController(kCellAnimation, this))
{
    setObjectName(u"payPasswordInput"_s);
    // The sheet and its buttons refuse focus, so clicking a key leaves the keyboard focus where it
    // was.
    setFocusPolicy(Qt::NoFocus);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 16);
    column->setSpacing(0);
    // With the top margin of 10 this starts the header at 24, which is 10 below the handle painted
    // from 10 to 14.
    column->addSpacing(kPayPasswordSheetHandleHeight + 10); // the handle is painted

    auto *header = new QHBoxLayout;
    auto *close = new QPushButton(u"✕"_s, this);
    close->setObjectName(u"payPasswordClose"_s);
    close->setFlat(true);
    close->setFixedSize(kCloseWidth, kCloseWidth);
    close->setFocusPolicy(Qt::NoFocus);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(
        u"QPushButton { border: none; font-size: 18px; color: %1; }"_s.arg(theme.secondaryText.name()));
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onCancel) {
            m_onCancel();
        }
    });
    header->addWidget(close);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"payPasswordTitle"_s);
    titleLabel->setFont(pixelFont(kPayPasswordSheetTitlePx, QFont::DemiBold));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(theme.textColor.name()));
    header->addWidget(titleLabel, 1);
    // Offsets the close button on the left, which would otherwise push the title off the middle.
    header->addSpacing(kCloseWidth);
    column->addLayout(header);
    column->addSpacing(12);
    column->addWidget(new AmountLine(amount, this));
    auto *subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(u"payPasswordSubtitle"_s);
    subtitleLabel->setFont(pixelFont(kPayPasswordSheetSubtitlePx));
    subtitleLabel->setAlignment(Qt::AlignCenter);
    subtitleLabel->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    column->addWidget(subtitleLabel);
    column->addSpacing(20);
    m_cells = new Cells(this);
    column->addWidget(m_cells, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    // Each animation step repaints the cells, without which the newest dot would not be seen
    // fading. qOverload picks the update that takes no arguments.
    connect(m_fill, &AnimationController::valueChanged, m_cells, qOverload<>(&QWidget::update));

    auto *keypad = new QGridLayout;
    keypad->setSpacing(0);
    // Listed row by row, three to a row. The empty entry gets a slot without a button, which keeps
    // 0 in the middle of the last row: index 10 falls in row 3, column 1.
    const QStringList labels{u"1"_s, u"2"_s, u"3"_s, u"4"_s,    u"5"_s, u"6"_s,
                             u"7"_s, u"8"_s, u"9"_s, QString(), u"0"_s, u"delete"_s};
    for (int i = 0; i < labels.size(); ++i) {
        auto *cell = new QWidget(this);
        cell->setFixedSize(kKeyWidth + 2 * kKeyMargin, kPayPasswordSheetKeyHeight + 2 * kKeyMargin);
        if (!labels[i].isEmpty()) {
            auto *key = new QPushButton(labels[i] == u"delete" ? u"⌫"_s : labels[i], cell);
            key->setObjectName(labels[i] == u"delete" ? u"payPasswordDelete"_s
                                                      : u"payPasswordKey"_s + labels[i]);
            key->setGeometry(kKeyMargin, kKeyMargin, kKeyWidth, kPayPasswordSheetKeyHeight);
            key->setFocusPolicy(Qt::NoFocus);
            key->setCursor(Qt::PointingHandCursor);
            key->setStyleSheet(
                u"QPushButton { border: none; border-radius: 28px; background: transparent; "
                u"color: %1; font-size: %2px; font-weight: 500; } "
                u"QPushButton:hover { background: %3; } QPushButton:pressed { background: %4; }"_s
                    .arg(theme.textColor.name())
                    .arg(kPayPasswordSheetKeyPx)
                    .arg(cssRgba(accent(kKeyHoverAlpha)), cssRgba(accent(kKeyPressedAlpha))));
            // The label is captured by value because the list ends with the constructor. It is the
            // list's own label, so the delete key sends "delete" and not the glyph it displays.
            connect(key, &QPushButton::clicked, this, [this, label = labels[i]] { pressKey(label); });
        }
        keypad->addWidget(cell, i / 3, i % 3, Qt::AlignCenter);
    }
    column->addLayout(keypad);
}

PayPasswordInput::~PayPasswordInput()
{
    m_password.fill(QChar(u'0'));
    m_password.clear();
}

void PayPasswordInput::pressKey(const QString &label)
{
    // Comes before the checks, so a key that changes nothing, such as a digit after the last cell
    // is filled, is still felt.
    alertFeedback().haptic(HapticKind::Light);
    if (label == u"delete") {
        // Does nothing on an empty password.
        m_password.chop(1);
        m_cells->update();
        return;
    }
    if (label.size() != 1 || !label.front().isDigit() || m_password.size() >= kDigits) {
        return;
    }
    m_password.append(label);
    // Rewinding first makes each digit fade in from the start, even when it is typed while the
    // previous fade is still running.
    m_fill->setValue(0);
    m_fill->forward();
    m_cells->update();
    // Runs as the last step, after the state is up to date, so nothing here touches the object
    // once the callback has had its turn. A full password stays in place, and further digits are
    // refused until one is deleted.
    if (m_password.size() == kDigits && m_onCompleted) {
        m_onCompleted(m_password);
    }
}

void PayPasswordInput::paintEvent(QPaintEvent *)
{
    const bool dark = AppTheme::current().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    const QRectF r(rect());
    // Goes clockwise from the bottom left, rounding only the two top corners. Qt measures arcs
    // counterclockwise from three o'clock, so 180 with a sweep of -90 runs from the left side to
    // the top, and 90 with -90 from the top to the right side.
    sheet.moveTo(r.left(), r.bottom());
    sheet.lineTo(r.left(), r.top() + kPayPasswordSheetTopRadius);
    sheet.arcTo(QRectF(r.left(), r.top(), 2 * kPayPasswordSheetTopRadius, 2 * kPayPasswordSheetTopRadius),
                180, -90);
    sheet.lineTo(r.right() - kPayPasswordSheetTopRadius, r.top());
    sheet.arcTo(QRectF(r.right() - 2 * kPayPasswordSheetTopRadius, r.top(), 2 * kPayPasswordSheetTopRadius,
                       2 * kPayPasswordSheetTopRadius),
                90, -90);
    sheet.lineTo(r.right(), r.bottom());
    sheet.closeSubpath();
    p.fillPath(sheet, dark ? QColor::fromRgba(wallet_colors::kSheetDark) : QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().divider);
    p.drawRoundedRect(QRectF((width() - kPayPasswordSheetHandleWidth) / 2.0, 10, kPayPasswordSheetHandleWidth,
                             kPayPasswordSheetHandleHeight),
                      2, 2);
}

void PayPasswordInput::mousePressEvent(QMouseEvent *event)
{
    // A value of -1 means no drag is under way, so a press with another button cannot start one.
    m_dragStart = event->button() == Qt::LeftButton ? event->position().y() : -1;
}

void PayPasswordInput::mouseMoveEvent(QMouseEvent *event)
{
    // Dragged down far enough, the sheet goes without digits.
    if (m_dragStart >= 0 && event->position().y() - m_dragStart > kDragToClose) {
        // Cleared before the callback so that further moves of the same drag do not cancel again.
        // A press at 20 cancels once the pointer is below 100.
        m_dragStart = -1;
        if (m_onCancel) {
            m_onCancel();
        }
    }
}

void PayPasswordInput::mouseReleaseEvent(QMouseEvent *)
{
    m_dragStart = -1;
}

QCoro::Task<std::optional<QString>> showPayPasswordDialog(QWidget *context, QString title, QString subtitle,
                                                          QString amount)
{
    // The digits travel once, as the sheet's result, and are not kept here.
    auto route = std::make_shared<QPointer<ModalRoute>>();
    // The callbacks must exist before the route does, so they share a pointer that is filled in
    // after the push; until then this does nothing. Clearing it before closing lets only the first
    // answer through, and the QPointer covers a route that has already been destroyed.
    const auto finish = [route](const QVariant &result) {
        if (ModalRoute *open = route->data()) {
            route->clear();
            open->close(result);
        }
    };
    auto *input = new PayPasswordInput(
        std::move(title), std::move(subtitle), std::move(amount),
        [finish](const QString &digits) { finish(QVariant(digits)); }, [finish] { finish(QVariant()); });
    BottomSheetOptions options;
    // The input paints its own background with rounded top corners, so the surrounding sheet stays
    // transparent to let those corners show.
    options.background = QColor(Qt::transparent);
    options.topRadius = kPayPasswordSheetTopRadius;
    ModalRoute *shown = pushModalBottomSheet(context, input, options);
    if (!shown) {
        co_return std::nullopt; // no overlay to show it on; the sheet is gone already
    }
    *route = shown;
    auto answer = shown->result();
    const QVariant result = co_await answer;
    // Tells a cancelled sheet from a completed one: cancel closes with an empty QVariant, while
    // completion carries a string.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

} // namespace nimbrel
