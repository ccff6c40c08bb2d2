/*
 * Takes a six-digit PIN from its own keypad through up to three steps: current PIN, new PIN, new
 * PIN again. Keys go to pressKey(), which edits the string of the step in m_step; the sixth digit
 * starts verifyOldPassword(), moves on to Confirm, or starts confirmAndSubmit(). Both coroutines
 * set m_loading while they wait for the wallet provider and check that the page still exists
 * before touching it again. The boxes, marks and icon read the page when they paint, so a change
 * of state needs refresh() to show. A rejected PIN is emptied and reported by showError(), which
 * shakes the boxes.
 */
#include "features/wallet/pages/set_pay_password_page.h"

#include "core/i18n/app_localizations.h"
#include "core/router/navigator.h"
#include "core/services/alert_feedback.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/widgets/wallet_colors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kSetPayPasswordPageArea = u"Wallet";
constexpr int kPinLength = 6;
constexpr int kSetPayPasswordPageBarHeight = 50;
constexpr int kSetPayPasswordPageBackWidth = 44;
constexpr int kBarTitlePx = 17;
constexpr int kSetPayPasswordPageIconTile = 72;
constexpr double kIconTileRadius = 20;
constexpr int kSetPayPasswordPageIconGlyph = 34;
constexpr int kSetPayPasswordPageTitlePx = 22;
constexpr int kSetPayPasswordPageSubtitlePx = 14;
constexpr int kBox = 48;
constexpr double kBoxRadius = 12;
constexpr int kBoxGap = 10;
constexpr double kSetPayPasswordPageDot = 14;
constexpr int kFeedbackHeight = 48;
constexpr int kSetPayPasswordPageSpinner = 20;
constexpr int kErrorPx = 14;
constexpr int kMarkHeight = 8;
constexpr int kMarkCurrentWidth = 24;
constexpr int kMarkGap = 8;
constexpr int kSetPayPasswordPageKeyHeight = 60;
constexpr int kKeyGap = 8;
constexpr int kSetPayPasswordPageKeyPx = 24;
constexpr int kKeypadMargin = 16;
constexpr auto kShakeDuration = 400ms;
constexpr double kShakePeriod = 0.4;
constexpr double kShakeSwing = 10;
constexpr double kSetPayPasswordPageSnackRadius = 10;
constexpr int kSetPayPasswordPageTintAlpha = 28;
constexpr int kEmptyBorderAlpha = 110;

QColor tint(const QColor &color, int alpha = kSetPayPasswordPageTintAlpha)
{
    QColor out = color;
    out.setAlpha(alpha);
    return out;
}

} // namespace

// The six boxes: a filled box shows a dot, never the digit.
class SetPayPasswordPage::PinBoxes : public QWidget {
public:
    explicit PinBoxes(SetPayPasswordPage *page)
        : QWidget(page)
        , m_page(page)
    {
        setObjectName(u"setPayPasswordBoxes"_s);
        // Six boxes of 48, five gaps of 10 and a margin of 10 on each side give 358 pixels. The
        // margins are the room the row moves into during a shake, so they go with the kShakeSwing
        // that scales shakeOffset().
        setFixedSize(kPinLength * kBox + (kPinLength - 1) * kBoxGap + 2 * int(kShakeSwing), kBox + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double shift = m_page->shakeOffset();
        const int filled = m_page->filledBoxes();
        const bool error = m_page->errorText().has_value();
        for (int i = 0; i < kPinLength; ++i) {
            const QRectF box(kShakeSwing + shift + i * (kBox + kBoxGap) + 1, 2, kBox - 2, kBox - 2);
            const bool on = i < filled;
            QColor border = on ? theme.brand() : tint(theme.secondaryText, kEmptyBorderAlpha);
            if (error) {
                border = QColor::fromRgba(wallet_colors::kErrorRed);
            }
            painter.setPen(QPen(border, on ? 2 : 1));
            painter.setBrush(on ? tint(theme.brand()) : Qt::transparent);
            painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
            if (on) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme.brand());
                painter.drawEllipse(box.center(), kSetPayPasswordPageDot / 2, kSetPayPasswordPageDot / 2);
            }
        }
    }

private:
    SetPayPasswordPage *m_page;
};

// One mark per step of the mode: the current one a bar, earlier ones in the accent, later grey.
class SetPayPasswordPage::StepMarks : public QWidget {
public:
    explicit StepMarks(SetPayPasswordPage *page)
        : QWidget(page)
        , m_page(page)
    {
        setObjectName(u"setPayPasswordSteps"_s);
        setFixedHeight(kMarkHeight);
    }

    int marks() const { return m_page->hasPassword() ? 3 : 2; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int first = m_page->hasPassword() ? 0 : 1;
        const int current = int(m_page->step());
        // One mark is wide and the others are dots, each with a gap: 2 * 16 + 24 = 56 for three
        // marks, 16 + 24 = 40 for two. The sum is the same whichever mark is wide, so the row
        // stays put as the steps advance.
        const int total = (marks() - 1) * (kMarkHeight + kMarkGap) + kMarkCurrentWidth;
        double x = (width() - total) / 2.0;
        for (int s = first; s <= 2; ++s) {
            const int w = s == current ? kMarkCurrentWidth : kMarkHeight;
            painter.setBrush(s <= current ? theme.brand() : theme.divider);
            painter.drawRoundedRect(QRectF(x, 0, w, kMarkHeight), kMarkHeight / 2.0, kMarkHeight / 2.0);
            x += w + kMarkGap;
        }
    }

private:
    SetPayPasswordPage *m_page;
};

// The step's glyph on a tinted tile: a closed lock, an open lock, a check in a circle.
class SetPayPasswordPage::StepIcon : public QWidget {
public:
    explicit StepIcon(SetPayPasswordPage *page)
        : QWidget(page)
        , m_page(page)
    {
        setFixedSize(kSetPayPasswordPageIconTile, kSetPayPasswordPageIconTile);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = AppTheme::current().brand();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint(accent));
        painter.drawRoundedRect(rect(), kIconTileRadius, kIconTileRadius);
        const QRectF glyph((width() - kSetPayPasswordPageIconGlyph) / 2.0,
                           (height() - kSetPayPasswordPageIconGlyph) / 2.0, kSetPayPasswordPageIconGlyph,
                           kSetPayPasswordPageIconGlyph);
        painter.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (m_page->step() == Step::Confirm) {
            painter.drawEllipse(glyph.adjusted(2, 2, -2, -2));
            QPainterPath check;
            check.moveTo(glyph.left() + 10, glyph.center().y());
            check.lineTo(glyph.center().x() - 2, glyph.bottom() - 11);
            check.lineTo(glyph.right() - 9, glyph.top() + 12);
            painter.drawPath(check);
            return;
        }
        const QRectF body(glyph.left() + 4, glyph.center().y() - 2, glyph.width() - 8,
                          glyph.height() / 2 + 2);
        const double open = m_page->step() == Step::NewPin ? 7 : 0;
        QPainterPath shackle;
        shackle.moveTo(body.left() + 6, body.top());
        shackle.lineTo(body.left() + 6, glyph.top() + 9 - open);
        // Starts at the left end (180 degrees) and sweeps clockwise over the top. The arc's
        // rectangle is 16 high from glyph top + 1 - open, so its middle lies at + 9 - open, where
        // the left leg has just ended.
        shackle.arcTo(QRectF(body.left() + 6, glyph.top() + 1 - open, body.width() - 12, 16), 180, -180);
        // The right leg stops short of the body by the lift of 7 while a new PIN is typed, and the
        // left one still reaches it: that gap makes the lock look open.
        shackle.lineTo(body.right() - 6, body.top() - open);
        painter.drawPath(shackle);
        painter.setBrush(accent);
        painter.drawRoundedRect(body, 4, 4);
    }

private:
    SetPayPasswordPage *m_page;
};

// Builds the page once; later changes go through refresh() and applyTheme(). m_step reads
// m_hasPassword in the initialiser list, so m_hasPassword must stay declared before it in the
// class.
SetPayPasswordPage::SetPayPasswordPage(Existing existing, QWidget *parent)
    : QWidget(parent)
    , m_hasPassword(existing == Existing::HasPassword)
    , m_step(m_hasPassword ? Step::CurrentPin : Step::NewPin)
    , m_shake(new AnimationController(kShakeDuration, this))
{
    setObjectName(u"setPayPasswordPage"_s);
    setAutoFillBackground(true);
    QEasingCurve elastic(QEasingCurve::InElastic);
    elastic.setPeriod(kShakePeriod);
    m_shake->setCurve(elastic);
    connect(m_shake, &AnimationController::valueChanged, this, [this] { m_boxes->update(); });
    connect(m_shake, &AnimationController::statusChanged, this, [this](AnimationController::Status status) {
        if (status == AnimationController::Status::Completed) {
            m_shake->setValue(0);
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 0);
    auto *back = new QToolButton(this);
    back->setObjectName(u"setPayPasswordBack"_s);
    back->setText(u"‹"_s);
    back->setFont(pixelFont(kSetPayPasswordPageKeyPx));
    back->setAutoRaise(true);
    back->setMinimumSize(kSetPayPasswordPageBackWidth, kSetPayPasswordPageBarHeight);
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    bar->addWidget(back);
    m_barTitle = new QLabel(this);
    m_barTitle->setObjectName(u"setPayPasswordBarTitle"_s);
    m_barTitle->setFont(pixelFont(kBarTitlePx, QFont::DemiBold));
    m_barTitle->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_barTitle, 1);
    bar->addSpacing(kSetPayPasswordPageBackWidth);
    column->addLayout(bar);

    column->addStretch(1);
    m_icon = new StepIcon(this);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_title = new QLabel(this);
    m_title->setObjectName(u"setPayPasswordTitle"_s);
    m_title->setFont(pixelFont(kSetPayPasswordPageTitlePx, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"setPayPasswordSubtitle"_s);
    m_subtitle->setFont(pixelFont(kSetPayPasswordPageSubtitlePx));
    m_subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(32);
    m_boxes = new PinBoxes(this);
    column->addWidget(m_boxes, 0, Qt::AlignHCenter);

    // The spinner and the error line take turns in a strip of fixed height, so the boxes and the
    // keypad do not move when one of them appears.
    auto *feedback = new QWidget(this);
    feedback->setFixedHeight(kFeedbackHeight);
    auto *feedbackRow = new QHBoxLayout(feedback);
    feedbackRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressSpinner(kSetPayPasswordPageSpinner, feedback);
    m_spinner->setObjectName(u"setPayPasswordSpinner"_s);
    feedbackRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_errorLine = new QLabel(feedback);
    m_errorLine->setObjectName(u"setPayPasswordError"_s);
    m_errorLine->setFont(pixelFont(kErrorPx));
    m_errorLine->setAlignment(Qt::AlignCenter);
    feedbackRow->addWidget(m_errorLine, 0, Qt::AlignCenter);
    column->addWidget(feedback);

    column->addStretch(2);
    m_marks = new StepMarks(this);
    column->addWidget(m_marks);
    column->addSpacing(24);

    auto *keypad = new QGridLayout;
    keypad->setContentsMargins(kKeypadMargin, 0, kKeypadMargin, kKeypadMargin);
    keypad->setSpacing(kKeyGap);
    const QStringList keys{u"1"_s, u"2"_s, u"3"_s, u"4"_s,    u"5"_s, u"6"_s,
                           u"7"_s, u"8"_s, u"9"_s, QString(), u"0"_s, u"delete"_s};
    // Three keys to a row: "0" is index 10 and lands in row 3, column 1; "delete" is index 11, in
    // column 2. pressKey() gets the string from the list, not the label on the button.
    for (int i = 0; i < keys.size(); ++i) {
        if (keys[i].isEmpty()) {
            continue; // the bottom-left cell holds no key
        }
        auto *key = new QPushButton(keys[i] == u"delete" ? u"⌫"_s : keys[i], this);
        key->setObjectName(keys[i] == u"delete" ? u"setPayPasswordDelete"_s
                                                : u"setPayPasswordKey"_s + keys[i]);
        key->setFixedHeight(kSetPayPasswordPageKeyHeight);
        key->setFont(pixelFont(kSetPayPasswordPageKeyPx, QFont::Medium));
        key->setFocusPolicy(Qt::NoFocus);
        key->setFlat(keys[i] == u"delete");
        key->setProperty("walletKey", keys[i]);
        connect(key, &QPushButton::clicked, this, [this, value = keys[i]] { pressKey(value); });
        keypad->addWidget(key, i / 3, i % 3);
        m_keys << key;
    }
    column->addLayout(keypad);

    // Both functions touch the labels, the spinner and the drawn widgets, so this must stay below
    // their creation. refresh() takes part because the texts have to be looked up again for a new
    // language.
    followThemeAndLanguage(this, [this] {
        applyTheme();
        refresh();
    });
}

SetPayPasswordPage::~SetPayPasswordPage() = default;

// Gives the string that the current step edits. The reference names that string and not the step:
// one taken at NewPin still means m_new after m_step has moved to Confirm.
QString &SetPayPasswordPage::currentPin()
{
    switch (m_step) {
    case Step::CurrentPin:
        return m_old;
    case Step::NewPin:
        return m_new;
    case Step::Confirm:
        break;
    }
    return m_confirm;
}

int SetPayPasswordPage::filledBoxes() const
{
    return int(const_cast<SetPayPasswordPage *>(this)->currentPin().size());
}

// Turns the elastic curve into a sideways jitter. The factor v * (1 - v) is 0 at both ends, and
// the sign flips with the tenths of v: 0.25 truncates to 2, even, giving 0.25 * 10 * 0.75 * -1 =
// -1.875 pixels; 0.35 truncates to 3, odd, giving +2.275.
double SetPayPasswordPage::shakeOffset() const
{
    const double v = m_shake->curvedValue();
    if (v == 0) {
        return 0;
    }
    // An elastic ease-in also dips below zero, and the remainder of a negative odd number is -1 in
    // C++. Comparing with 0 and not with 1 counts those as odd too: v = -0.35 gives -3, s = 1 and
    // a shift of -4.725.
    const double s = (static_cast<long long>(std::trunc(v * 10)) % 2 != 0) ? 1.0 : -1.0;
    return v * kShakeSwing * (1 - v) * s;
}

void SetPayPasswordPage::pressKey(const QString &key)
{
    // While a request runs, its PIN must not change and no second request may start, so the whole
    // keypad is dead, delete included.
    if (m_loading) {
        return;
    }
    alertFeedback().haptic(HapticKind::Light);
    // The old message goes even on a tap that adds no digit, so the early returns below call
    // refresh() as well.
    m_error.reset();
    QString &pin = currentPin();
    if (key == u"delete") {
        pin.chop(1);
        refresh();
        return;
    }
    // The length test matters after a save has gone through: m_confirm still holds six digits
    // until the page is gone, and a further digit must not submit again.
    if (key.size() != 1 || !key.front().isDigit() || pin.size() >= kPinLength) {
        refresh();
        return;
    }
    pin.append(key);
    refresh();
    if (pin.size() < kPinLength) {
        return;
    }
    switch (m_step) {
    case Step::CurrentPin:
        // A QCoro task starts running at once, so m_loading is already set when this returns and
        // the next tap is ignored.
        spawn(kSetPayPasswordPageArea, verifyOldPassword());
        break;
    case Step::NewPin:
        // Nothing leads back from Confirm to NewPin, so this happens once in a page's life and
        // m_confirm is still empty here.
        m_step = Step::Confirm;
        refresh();
        break;
    case Step::Confirm:
        spawn(kSetPayPasswordPageArea, confirmAndSubmit());
        break;
    }
}

// The callers empty the rejected PIN and have m_loading off first: refresh() hides the error line
// while loading, and the boxes show the PIN's length as it is then.
void SetPayPasswordPage::showError(const QString &text)
{
    m_error = text;
    alertFeedback().haptic(HapticKind::Heavy);
    // Back to the start first, so an error that arrives during an earlier shake begins a full one.
    m_shake->setValue(0);
    m_shake->forward();
    refresh();
}

QCoro::Task<> SetPayPasswordPage::verifyOldPassword()
{
    // The back button works during the request, so the page may be destroyed before the answer
    // comes. The pointer is null then, and the test after co_await keeps the coroutine off the
    // members.
    const QPointer<SetPayPasswordPage> self(this);
    m_loading = true;
    refresh();
    auto checking = providerContainer().read(walletProvider).verifyPayPassword(m_old);
    const bool valid = co_await checking;
    if (!self) {
        co_return;
    }
    m_loading = false;
    // m_old is kept on success because confirmAndSubmit() sends it along with the new PIN.
    if (valid) {
        m_step = Step::NewPin;
        refresh();
        co_return;
    }
    m_old.clear();
    showError(nimbrel::tr(u"wa_password_wrong_retry"_s));
}

QCoro::Task<> SetPayPasswordPage::confirmAndSubmit()
{
    // A mismatch is settled here without asking the server. m_new and the step stay, so the next
    // six digits are compared with the same new PIN.
    if (m_new != m_confirm) {
        m_confirm.clear();
        showError(nimbrel::tr(u"wa_password_mismatch"_s));
        co_return;
    }
    const QPointer<SetPayPasswordPage> self(this);
    m_loading = true;
    refresh();
    auto saving = providerContainer()
                      .read(walletProvider)
                      .setPayPassword(m_new, m_hasPassword ? std::optional<QString>(m_old) : std::nullopt);
    const bool saved = co_await saving;
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (!saved) {
        // m_old and m_new survive a failed save, so typing the confirmation again is enough to
        // send the request once more.
        m_confirm.clear();
        showError(nimbrel::tr(u"wa_set_failed_retry"_s));
        co_return;
    }
    SnackBarHost::show(this, SnackBarOptions(nimbrel::tr(m_hasPassword ? u"wa_password_changed"_s
                                                                       : u"wa_password_set_success"_s))
                                 .withRadius(kSetPayPasswordPageSnackRadius));
    close();
}

// Hides QWidget::close() within this class: it pops from the nearest Navigator up the parent chain
// and does not close a widget. With no Navigator above, nothing happens.
void SetPayPasswordPage::close()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            navigator->maybePop();
            return;
        }
    }
}

// Sets the colours that are stored in the palette, the style sheets and the spinner. The boxes,
// marks and icon are absent because they ask the theme at each paint.
void SetPayPasswordPage::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_subtitle->setStyleSheet(u"color: %1;"_s.arg(theme.secondaryText.name()));
    m_errorLine->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(wallet_colors::kErrorRed).name()));
    m_spinner->setColor(theme.brand());
}

// Copies the page's state to the widgets and has to follow each change of step, PIN, error or
// loading flag. title and subtitle hold translation keys until the tr() calls, so a language
// switch just runs this again.
void SetPayPasswordPage::refresh()
{
    const bool change = m_hasPassword;
    m_barTitle->setText(nimbrel::tr(change ? u"wa_change_pay_password"_s : u"wa_set_pay_password"_s));
    QString title;
    QString subtitle;
    switch (m_step) {
    case Step::CurrentPin:
        title = u"wa_verify_old_password"_s;
        subtitle = u"wa_enter_old_pay_password"_s;
        break;
    case Step::NewPin:
        title = change ? u"wa_set_new_password"_s : u"wa_set_pay_password"_s;
        subtitle = u"wa_set_6_digit_pay_password"_s;
        break;
    case Step::Confirm:
        title = change ? u"wa_confirm_new_password"_s : u"wa_confirm_pay_password"_s;
        subtitle = u"wa_reenter_pay_password"_s;
        break;
    }
    m_title->setText(nimbrel::tr(title));
    m_subtitle->setText(nimbrel::tr(subtitle));
    m_spinner->setVisible(m_loading);
    m_errorLine->setVisible(!m_loading && m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));
    m_icon->update();
    m_boxes->update();
    m_marks->update();
}

} // namespace nimbrel
