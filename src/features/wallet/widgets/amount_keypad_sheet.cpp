/*
 * Shows a bottom sheet with a keypad for typing an amount and hands the typed text back to the
 * awaiting caller. Each key press goes through applyAmountKey into m_pending, and refresh()
 * redraws the amount from it. Confirm and cancel only report through onDone; showAmountSheet sets
 * that callback to close the route, and the route's result resumes the coroutine.
 */
#include "features/wallet/widgets/amount_keypad_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/services/alert_feedback.h"
#include "core/theme/app_theme.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/modal_route.h"
#include "features/wallet/utils/amount_keys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kAmountKeypadSheetAmountPx = 40;
constexpr int kAmountKeypadSheetKeyHeight = 56;
constexpr int kAmountKeypadSheetKeyPx = 24;
constexpr int kAmountKeypadSheetHandleWidth = 36;
constexpr int kAmountKeypadSheetHandleHeight = 4;

} // namespace

// Starts from the amount confirmed earlier, so reopening the sheet continues that text. m_amount
// is created without a parent and gets this widget as parent when it is added to the column
// layout.
AmountKeypadSheet::AmountKeypadSheet(QString title, QString confirmed, QColor accent, QWidget *parent)
    : QWidget(parent)
    , m_pending(std::move(confirmed))
    , m_accent(std::move(accent))
    , m_amount(new QLabel)
{
    setObjectName(u"amountKeypadSheet"_s);
    const AppTheme &theme = AppTheme::current();
    auto *column = new QVBoxLayout(this);
    // The top margin is 12 + 4 + 8 = 24 px: paintEvent draws the handle from y 12 to 16, and 8 px
    // stay free below it.
    column->setContentsMargins(16, 12 + kAmountKeypadSheetHandleHeight + 8, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *cancelButton = new QPushButton(nimbrel::tr(u"cancel"_s), this);
    cancelButton->setObjectName(u"amountKeypadCancel"_s);
    cancelButton->setFlat(true);
    cancelButton->setFocusPolicy(Qt::NoFocus);
    cancelButton->setStyleSheet(
        u"QPushButton { border: none; font-size: 16px; color: %1; }"_s.arg(theme.secondaryText.name()));
    connect(cancelButton, &QPushButton::clicked, this, &AmountKeypadSheet::cancel);
    header->addWidget(cancelButton);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(u"color: %1; font-size: 17px; font-weight: 600;"_s.arg(theme.textColor.name()));
    header->addWidget(titleLabel, 1);
    auto *confirmButton = new QPushButton(nimbrel::tr(u"confirm"_s), this);
    confirmButton->setObjectName(u"amountKeypadConfirm"_s);
    confirmButton->setFlat(true);
    confirmButton->setFocusPolicy(Qt::NoFocus);
    confirmButton->setStyleSheet(
        u"QPushButton { border: none; font-size: 16px; font-weight: 600; color: %1; }"_s.arg(
            m_accent.name()));
    connect(confirmButton, &QPushButton::clicked, this, &AmountKeypadSheet::confirm);
    header->addWidget(confirmButton);
    column->addLayout(header);

    m_amount->setObjectName(u"amountKeypadPending"_s);
    m_amount->setAlignment(Qt::AlignCenter);
    // The format is set outright because refresh() builds the text from span tags.
    m_amount->setTextFormat(Qt::RichText);
    column->addWidget(m_amount);

    auto *keypad = new QGridLayout;
    keypad->setSpacing(6);
    const QStringList keys{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s,
                           u"7"_s, u"8"_s, u"9"_s, u"."_s, u"0"_s, u"delete"_s};
    for (int i = 0; i < keys.size(); ++i) {
        auto *key = new QPushButton(keys[i] == u"delete" ? u"⌫"_s : keys[i], this);
        key->setObjectName(keys[i] == u"delete" ? u"amountKeyDelete"_s
                           : keys[i] == u"."    ? u"amountKeyPoint"_s
                                                : u"amountKey"_s + keys[i]);
        key->setFixedHeight(kAmountKeypadSheetKeyHeight);
        key->setFocusPolicy(Qt::NoFocus);
        key->setStyleSheet(u"QPushButton { border: none; border-radius: 10px; background: %1; color: %2; "
                           u"font-size: %3px; font-weight: 500; } QPushButton:pressed { background: %4; }"_s
                               .arg(theme.inputFill.name(), theme.textColor.name())
                               .arg(kAmountKeypadSheetKeyPx)
                               .arg(theme.divider.name()));
        // The key's text is captured by value because the list is local to the constructor and
        // gone by the time of a click.
        connect(key, &QPushButton::clicked, this, [this, value = keys[i]] { pressKey(value); });
        // Three keys to a row: "." at index 9 lands in row 3, column 0, and delete at index 11 in
        // row 3, column 2.
        keypad->addWidget(key, i / 3, i % 3);
    }
    column->addLayout(keypad);
    refresh();
}

// A key that does not fit still gives the haptic tick; the text then stays as it was.
void AmountKeypadSheet::pressKey(const QString &key)
{
    alertFeedback().haptic(HapticKind::Light);
    m_pending = applyAmountKey(m_pending, key);
    refresh();
}

// Passes the text on as typed, which may be empty or end in a point such as "0."; turning it into
// a value is left to the receiver.
void AmountKeypadSheet::confirm()
{
    alertFeedback().haptic(HapticKind::Light);
    if (onDone) {
        onDone(m_pending);
    }
}

void AmountKeypadSheet::cancel()
{
    if (onDone) {
        onDone(std::nullopt);
    }
}

void AmountKeypadSheet::refresh()
{
    const AppTheme &theme = AppTheme::current();
    // An empty text shows a grey 0.00 as a placeholder only; m_pending stays empty, so the next
    // digit does not append to it.
    const QString digits =
        m_pending.isEmpty()
            ? u"<span style='color:%1'>0.00</span>"_s.arg(theme.secondaryText.name())
            : u"<span style='color:%1'>%2</span>"_s.arg(theme.textColor.name(), m_pending.toHtmlEscaped());
    // The first arg fills %1 with the size; the pair then fills both %2 with the accent and %3
    // with the digits.
    m_amount->setText(
        u"<span style='font-size:%1px; font-weight:700'><span style='color:%2'>¥</span>%3"
        u"<span style='color:%2; font-weight:300'>|</span></span>"_s.arg(kAmountKeypadSheetAmountPx)
            .arg(m_accent.name(), digits));
    // Keeps the bare text readable on the widget, without the markup of the label.
    setProperty("pendingText", m_pending);
}

void AmountKeypadSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::current().divider);
    // The handle is centred with a floating-point division, so an odd width such as 375 gives x
    // 169.5; radius 2 is half its height and rounds the ends fully.
    p.drawRoundedRect(QRectF((width() - kAmountKeypadSheetHandleWidth) / 2.0, 12,
                             kAmountKeypadSheetHandleWidth, kAmountKeypadSheetHandleHeight),
                      2, 2);
}

QCoro::Task<std::optional<QString>> showAmountSheet(QWidget *context, QString title, QString confirmed,
                                                    QColor accent)
{
    auto *sheet = new AmountKeypadSheet(std::move(title), std::move(confirmed), std::move(accent));
    // The callback is set before the route exists, so both share this holder, which is filled
    // after the push. The QPointer inside turns null if the route is destroyed first.
    auto route = std::make_shared<QPointer<ModalRoute>>();
    sheet->onDone = [route](std::optional<QString> typed) {
        if (ModalRoute *open = route->data()) {
            // Cleared before closing so that a second tap on confirm or cancel finds no route and
            // does nothing.
            route->clear();
            // An empty typed text still makes a valid QVariant, which keeps confirming nothing
            // apart from cancelling.
            open->close(typed ? QVariant(*typed) : QVariant());
        }
    };
    BottomSheetOptions options;
    options.scrollControlled = true;
    ModalRoute *shown = pushModalBottomSheet(context, sheet, options);
    if (!shown) {
        co_return std::nullopt;
    }
    *route = shown;
    auto answer = shown->result();
    const QVariant result = co_await answer;
    // A close that carries no value counts as a cancel.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

} // namespace nimbrel
