/*
 * Runs the phone binding form: a code is requested for the typed number, then number and code are
 * submitted together. Clicks and Enter start the coroutines sendCode() and submit(), which set a
 * busy flag, call the auth service and clear the flag when the reply comes. What the buttons show
 * follows from the two field texts, the two flags, the countdown and the bound phone, so a change
 * to these has to be followed by refresh(). Texts and colours that depend on account, language or
 * theme are set in retranslateAndRestyle(), which ends in refresh().
 */
#include "features/settings/pages/bind_phone_page.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "core/widgets/snack_bar_host.h"
#include "features/settings/utils/profile_rules.h"
#include "features/settings/widgets/profile_kit.h"
#include "shared/widgets/label_style.h"
#include "shared/widgets/page_gradient_background.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel {
namespace {

constexpr auto kBindPhonePageArea = u"BindPhone";
constexpr Millis kBindPhonePageTick = 1s;
constexpr Millis kToastDuration = 2s;
constexpr int kBindPhonePageContentMaxWidth = 480;
constexpr int kBindPhonePagePagePadding = 16;
constexpr int kBindPhonePageSpinnerDiameter = 18;
constexpr int kBindPhonePageButtonHeight = 48;

// Digits only, also of pasted text, at most `max`.
class DigitsValidator : public QValidator {
public:
    DigitsValidator(int max, QObject *parent)
        : QValidator(parent)
        , m_max(max)
    {
    }
    // Rewrites the input in place and accepts the result, so a paste with separators is filtered
    // instead of refused. The cursor moves to the count of digits kept before it: "12a3" with the
    // cursor at 3 becomes "123" with the cursor at 2, because "12a" keeps two digits. Length is
    // not judged here; canSend() and canSubmit() do that.
    State validate(QString &input, int &pos) const override
    {
        const QString before = input.left(pos);
        input = ProfileRules::keepDigits(input, m_max);
        pos = std::min<int>(int(ProfileRules::keepDigits(before, m_max).size()), int(input.size()));
        return Acceptable;
    }

private:
    int m_max;
};

QLineEdit *digitField(const QString &objectName, int max, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setFrame(false);
    field->setValidator(new DigitsValidator(max, field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 12px 0; }"_s);
    return field;
}

QFrame *bindPhonePageDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFixedSize(orientation == Qt::Horizontal ? QSize(QWIDGETSIZE_MAX, 1) : QSize(1, 20));
    line->setStyleSheet(u"color: palette(mid);"_s);
    return line;
}

} // namespace

BindPhonePage::BindPhonePage(QWidget *parent)
    : QWidget(parent)
    , m_bar(new ProfileTitleBar(u"bindPhone"_s, this))
    , m_current(new QLabel(this))
    , m_ticker(new Timer(this))
{
    setObjectName(u"bindPhonePage"_s);
    PageGradientBackground::layer(this, AppTheme::current().isDark());
    connect(m_bar->back(), &QAbstractButton::clicked, this, [this] { popNearest(this); });

    auto *column = new QWidget(this);
    column->setMaximumWidth(kBindPhonePageContentMaxWidth);
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, kBindPhonePagePagePadding, 0, kBindPhonePagePagePadding);
    body->setSpacing(12);
    m_current->setObjectName(u"bindPhoneCurrent"_s);
    m_current->setWordWrap(true);
    m_current->setContentsMargins(kBindPhonePagePagePadding, 0, kBindPhonePagePagePadding, 0);
    body->addWidget(m_current);

    auto *card = new ProfileCard(column);
    auto *numberRow = new QHBoxLayout;
    m_prefix = new QLabel(u"+86"_s, card);
    m_number = digitField(u"bindPhoneNumber"_s, ProfileRules::kPhoneDigits, card);
    // Replaces the digits-only hint that digitField() set. It only affects the input method; the
    // validator still strips everything but digits.
    m_number->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    numberRow->addWidget(m_prefix);
    numberRow->addWidget(bindPhonePageDivider(Qt::Vertical, card));
    numberRow->addWidget(m_number, 1);
    card->rows()->addLayout(numberRow);
    card->rows()->addWidget(bindPhonePageDivider(Qt::Horizontal, card));
    auto *codeRow = new QHBoxLayout;
    m_code = digitField(u"bindPhoneCode"_s, ProfileRules::kCodeDigits, card);
    m_send = new QPushButton(card);
    m_send->setObjectName(u"bindPhoneSend"_s);
    m_send->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_send, ButtonVariant::Text);
    m_sendSpinner = new ProgressSpinner(kBindPhonePageSpinnerDiameter, card);
    m_sendSpinner->hide();
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_sendSpinner);
    codeRow->addWidget(m_send);
    card->rows()->addLayout(codeRow);
    body->addWidget(card);

    m_smsHint = new QLabel(column);
    m_smsHint->setWordWrap(true);
    m_smsHint->setContentsMargins(kBindPhonePagePagePadding, 0, kBindPhonePagePagePadding, 0);
    body->addWidget(m_smsHint);
    body->addSpacing(12);

    m_confirm = new QPushButton(column);
    m_confirm->setObjectName(u"bindPhoneConfirm"_s);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setMinimumHeight(kBindPhonePageButtonHeight);
    setButtonVariant(m_confirm, ButtonVariant::Raised);
    // The spinner lies inside the button, on top of its caption, which is why refresh() empties
    // the caption while a binding runs.
    auto *confirmLayout = new QHBoxLayout(m_confirm);
    m_confirmSpinner = new ProgressSpinner(kBindPhonePageSpinnerDiameter, m_confirm);
    m_confirmSpinner->setColor(Qt::white);
    m_confirmSpinner->hide();
    confirmLayout->addWidget(m_confirmSpinner, 0, Qt::AlignCenter);
    body->addWidget(m_confirm);
    body->addStretch(1);

    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(kBindPhonePagePagePadding, 0, kBindPhonePagePagePadding, 0);
    // The stretches of 1, 100 and 1 give the column nearly the whole width until it reaches its
    // maximum. In a window 1000 wide, 968 remain inside the margins, the column takes 480 and the
    // two sides share the other 488.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addLayout(centre, 1);

    connect(m_number, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_code, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter skips the disabled state of the confirm button, so submit() has to check canSubmit()
    // itself.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { spawn(kBindPhonePageArea, submit()); });
    connect(m_send, &QPushButton::clicked, this, [this] { spawn(kBindPhonePageArea, sendCode()); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { spawn(kBindPhonePageArea, submit()); });
    // One tick per second: a countdown of 3 shows 2, then 1, and at 0 the timer stops and
    // refresh() offers the button again.
    connect(m_ticker, &Timer::timeout, this, [this] {
        --m_countdown;
        if (m_countdown <= 0) {
            m_ticker->stop();
        }
        refresh();
    });
    m_ticker->setSingleShot(false);

    // hasPhone() answers false while this handle is empty, so it is set before the theme and
    // language hook, whose callback also asks for the bound number.
    m_auth = providerContainer().watch(authServiceProvider, [this] { retranslateAndRestyle(); });
    followThemeAndLanguage(this, [this] { retranslateAndRestyle(); });
    m_number->setFocus();
}

BindPhonePage::~BindPhonePage() = default;

bool BindPhonePage::hasPhone() const
{
    if (!m_auth) {
        return false;
    }
    const std::optional<User> &user = (*m_auth)->state().user;
    return user && user->phone && !user->phone->isEmpty();
}

// Used both to enable the button and as the guard of sendCode(), so a direct call during a request
// or a countdown does nothing.
bool BindPhonePage::canSend() const
{
    return ProfileRules::isMobileNumber(m_number->text()) && !m_sending && m_countdown < 1;
}

// Does not look at the countdown or at m_sending: a code that has already arrived can be submitted
// while the resend wait is still running.
bool BindPhonePage::canSubmit() const
{
    return ProfileRules::isMobileNumber(m_number->text()) &&
           m_code->text().size() == ProfileRules::kCodeDigits && !m_submitting;
}

void BindPhonePage::retranslateAndRestyle()
{
    const AppTheme &theme = AppTheme::current();
    const bool bound = hasPhone();
    m_bar->setTitle(nimbrel::tr(bound ? u"change_phone"_s : u"st_bind_phone"_s));
    m_bar->restyle();
    if (bound) {
        // The user can be dereferenced here because hasPhone() has just found the handle, the user
        // and a phone that is not empty.
        const QString phone = (*m_auth)->state().user->phone.value_or(QString());
        m_current->setText(
            nimbrel::tr(u"st_current_phone"_s, {{u"phone"_s, ProfileRules::maskPhone(phone)}}));
    } else {
        m_current->setText(nimbrel::tr(u"st_bind_phone_hint"_s));
    }
    styleLabel(m_current, theme.text(TextRole::BodyMedium), theme.secondaryText);
    styleLabel(m_prefix, theme.text(TextRole::BodyLarge), theme.textColor);
    m_number->setPlaceholderText(nimbrel::tr(bound ? u"st_new_phone"_s : u"phone_number"_s));
    m_code->setPlaceholderText(nimbrel::tr(u"st_verification_code"_s));
    m_smsHint->setText(nimbrel::tr(u"st_code_sms_hint"_s));
    styleLabel(m_smsHint, theme.text(TextRole::BodySmall), theme.secondaryText);
    m_sendSpinner->setColor(theme.brand());
    // The disabled button keeps the brand colour at 45% opacity. HexArgb puts the alpha first,
    // here as 73 in "#73rrggbb", the order style sheets read.
    QColor faded = theme.brand();
    faded.setAlphaF(0.45f);
    m_confirm->setStyleSheet(
        u"QPushButton:disabled { background: %1; color: rgba(255, 255, 255, 200); }"_s.arg(
            faded.name(QColor::HexArgb)));
    refresh();
}

// Safe to repeat: it computes each state anew from the members and fields, and does not change
// them. It runs on every keystroke, tick and request step.
void BindPhonePage::refresh()
{
    const AppTheme &theme = AppTheme::current();
    m_send->setEnabled(canSend());
    m_send->setVisible(!m_sending);
    m_sendSpinner->setVisible(m_sending);
    m_send->setText(m_countdown < 1 ? nimbrel::tr(u"st_get_code"_s)
                                    : nimbrel::tr(u"st_resend_in"_s, {{u"n"_s, m_countdown}}));
    // Reads the enabled state set above, so setEnabled() has to come first or the colour would lag
    // one refresh behind.
    const QColor sendColor = m_send->isEnabled() ? theme.brand() : theme.secondaryText;
    m_send->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(sendColor.name()));
    m_confirm->setEnabled(canSubmit());
    m_confirm->setText(m_submitting ? QString()
                                    : nimbrel::tr(hasPhone() ? u"st_confirm_change_phone"_s : u"bind"_s));
    m_confirmSpinner->setVisible(m_submitting);
}

void BindPhonePage::toast(const QString &text)
{
    // Without a host for this page the text is dropped. Otherwise the bar on show is hidden first,
    // and the new one takes its place.
    if (SnackBarHost *bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
        bars->show(SnackBarOptions(text).withDuration(kToastDuration));
    }
}

// Stops a running timer first, so a new wait starts with a full second. With 0 or less no timer
// starts, and canSend() allows another request at once.
void BindPhonePage::startCountdown(int seconds)
{
    m_ticker->stop();
    m_countdown = seconds;
    if (seconds > 0) {
        m_ticker->start(kBindPhonePageTick);
    }
    refresh();
}

QCoro::Task<> BindPhonePage::sendCode()
{
    if (!canSend()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // The page may be destroyed while the reply is awaited. This pointer then turns null, and the
    // coroutine leaves without touching a member.
    const QPointer<BindPhonePage> self(this);
    m_sending = true;
    refresh();
    // The number is read when the request starts; the field stays editable, and later edits do not
    // change what was sent.
    QCoro::Task<ApiResponse<Json>> sending =
        providerContainer().read(authServiceProvider).sendBindPhoneCode(m_number->text());
    const ApiResponse<Json> reply = co_await sending;
    if (!self) {
        co_return;
    }
    // Cleared before refresh() or startCountdown() runs, since both end up reading it to choose
    // between button and spinner.
    m_sending = false;
    if (!reply.isSuccess()) {
        refresh();
        toast(reply.message.value_or(QString()));
    } else {
        startCountdown(ProfileRules::cooldownSeconds(reply.data));
        m_code->setFocus();
        toast(nimbrel::tr(u"st_code_sent"_s));
    }
    // Emitted last, when flags, countdown and toast are already settled. A call stopped by the
    // guard, or a page destroyed meanwhile, emits nothing.
    Q_EMIT requestFinished();
}

QCoro::Task<> BindPhonePage::submit()
{
    if (!canSubmit()) {
        co_return;
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    const QPointer<BindPhonePage> self(this);
    // Takes the keyboard focus from the field just used, so further keys do not edit it while the
    // binding runs.
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    m_submitting = true;
    refresh();
    QCoro::Task<ApiResponse<Json>> binding =
        providerContainer().read(authServiceProvider).bindPhone(m_number->text(), m_code->text());
    const ApiResponse<Json> reply = co_await binding;
    if (!self) {
        co_return;
    }
    m_submitting = false;
    refresh();
    // A refusal leaves the page open with both texts in place, and since m_submitting is already
    // cleared the user can correct them and try again.
    if (!reply.isSuccess()) {
        toast(reply.message.value_or(QString()));
        Q_EMIT requestFinished();
        co_return;
    }
    // The toast comes before the pop because its host is looked up from this page. Handlers of
    // both signals run while the page is still open and must not delete it, as popNearest() still
    // needs it.
    toast(nimbrel::tr(u"st_bind_success"_s));
    Q_EMIT requestFinished();
    Q_EMIT finished(true);
    popNearest(this);
}

} // namespace nimbrel
