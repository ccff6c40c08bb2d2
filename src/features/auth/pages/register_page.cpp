/*
 * Builds the registration form, checks the user name with the server while the user types, and
 * creates the account. Text changes lead to onUsernameChanged() or refresh(); the former resets
 * the verdict on the name and starts a delay, after which checkUsernameAvailability() asks the
 * server. m_checking, m_availability and m_loading are the shared state, and refresh() derives the
 * hint, the mark, the mismatch line and the button from them, so code that changes them must call
 * it afterwards. submit() runs the local checks, obtains the agreement if it is missing, registers
 * and goes to "/home". The coroutines check after a wait that the page still exists.
 */
#include "features/auth/pages/register_page.h"
#include "features/auth/utils/device_identity.h"

#include "core/i18n/app_localizations.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/auth/pages/agreement_page.h"
#include "features/auth/widgets/auth_agreement_row.h"
#include "features/auth/widgets/auth_field_icon.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_message_line.h"
#include "features/auth/widgets/auth_palette.h"
#include "features/auth/widgets/auth_primary_button.h"
#include "features/auth/widgets/auth_sheets.h"
#include "features/auth/widgets/auth_text_button.h"
#include "features/auth/widgets/auth_text_field.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/desktop/auth_desktop_layout.h"
#include "shared/widgets/label_style.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

using namespace std::chrono_literals;

constexpr auto kRegisterPageArea = u"Register";
const QString kCheckPath = u"/auth/check-username"_s;
const QString kRegisterPageHome = u"/home"_s;
const QString kRegisterPagePicturePath = u":/assets/icons/chat/wink_3bcb645d.gif"_s;
const QString kNicknamePrefix = u"用户"_s;
constexpr int kNicknameBase = 10000;
constexpr int kNicknameRange = 90000;

constexpr int kRegisterPagePictureSize = 100;
constexpr auto kPictureFade = 400ms;
constexpr int kRegisterPageHeadingSize = 24;
constexpr int kRegisterPageHeadingWeight = 700;
constexpr int kRegisterPageSubtitleSize = 14;
constexpr int kRegisterPageLineHeight = 26;
constexpr int kLineTextSize = 12;
constexpr int kRegisterPageErrorSize = 13;
// Used both as the size of the mark and as the width the user name field keeps free at its right,
// so the two stay equal.
constexpr int kStatusSlot = 48;
constexpr int kStatusSpinner = 16;
constexpr int kStatusMarkSize = 20;
constexpr auto kMarkPop = 200ms;
constexpr double kMarkPopFrom = 0.6;
constexpr int kRegisterPageSmallTextSize = 14;
constexpr int kRegisterPageGap = 8;
constexpr int kRegisterPageSectionGap = 20;

// The mark at the right of the user name: a ring while checking, a check that pops in when the
// name is free, a cross when it is taken, nothing otherwise.
class StatusMark : public QWidget {
public:
    // The order matters: setMode() uses the value as an index into its table of names, so a new
    // mode needs a name at the same position.
    enum class Mode { None, Checking, Free, Taken };

    explicit StatusMark(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_spinner(new ProgressSpinner(kStatusSpinner, this))
        , m_pop(new AnimationController(kMarkPop, this))
    {
        setObjectName(u"registerUsernameStatus"_s);
        setFixedSize(kStatusSlot, kStatusSlot);
        // Clicks on the mark fall through to the field below it instead of being swallowed.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the ring without a layout: (48 - 16) / 2 = 16 px from the left and the top.
        m_spinner->move((kStatusSlot - kStatusSpinner) / 2, (kStatusSlot - kStatusSpinner) / 2);
        m_spinner->hide();
        m_pop->setCurve(QEasingCurve::OutBack);
        // Each step of the animation repaints the mark, since its size is calculated in
        // paintEvent().
        connect(m_pop, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        setProperty("mark", u"none"_s);
    }

    QSize sizeHint() const override { return QSize(kStatusSlot, kStatusSlot); }

    // refresh() calls this on every change of any field, mostly with the mode already shown. The
    // early return keeps the check from popping again while the user types a password.
    void setMode(Mode mode)
    {
        if (mode == m_mode) {
            return;
        }
        m_mode = mode;
        static const char16_t *const names[] = {u"none", u"checking", u"free", u"taken"};
        setProperty("mark", QString::fromUtf16(names[int(mode)]));
        m_spinner->setColor(AuthPalette::current().accent);
        m_spinner->setVisible(mode == Mode::Checking);
        if (mode == Mode::Free) {
            // Back to the start first, because the controller still stands at its end after an
            // earlier pop and would have nothing left to run.
            m_pop->setValue(0);
            m_pop->forward();
        }
        // The cross and the empty state have no animation to trigger a repaint, so the old mark
        // would otherwise stay visible.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The ring is a child widget that paints itself, so nothing is drawn here while checking.
        if (m_mode != Mode::Free && m_mode != Mode::Taken) {
            return;
        }
        const AuthPalette palette = AuthPalette::current();
        QPainter painter(this);
        // The check grows from 0.6 to 1.0 of its size, from 12 px to 20 px. OutBack runs past 1
        // before it settles, so the check is briefly larger than 20 px; the 48 px slot leaves room
        // for that. The cross is drawn at full size at once.
        const double scale =
            m_mode == Mode::Free ? kMarkPopFrom + (1 - kMarkPopFrom) * m_pop->curvedValue() : 1.0;
        const double side = kStatusMarkSize * scale;
        const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        paintAuthGlyph(painter, m_mode == Mode::Free ? AuthGlyph::CheckCircle : AuthGlyph::CancelCircle, box,
                       m_mode == Mode::Free ? palette.success : palette.error);
    }

private:
    Mode m_mode = Mode::None;
    ProgressSpinner *m_spinner;
    AnimationController *m_pop;
};

// The fixed height keeps the space of an empty line, so the form below does not jump when a hint
// or the mismatch text comes or goes.
QLabel *fixedLine(QWidget *parent, const QString &name)
{
    auto *line = new QLabel(parent);
    line->setObjectName(name);
    line->setFixedHeight(kRegisterPageLineHeight);
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->setContentsMargins(4, 0, 4, 0);
    return line;
}

} // namespace

// bounded() excludes its upper limit, so the number runs from 10000 to 99999 and has five digits
// in every case: a draw of 2345 gives 12345 after the prefix. The prefix is not translated.
QString RegisterPage::randomNickname()
{
    return kNicknamePrefix +
           QString::number(kNicknameBase + QRandomGenerator::global()->bounded(kNicknameRange));
}

RegisterPage::RegisterPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"registerPage"_s);
    // buildForm() runs while the options are put together, so the fields exist before anything
    // below uses them.
    m_layout = new AuthDesktopLayout({.child = buildForm(),
                                      .showBackButton = true,
                                      .onBack = [this] { goBack(); },
                                      .title = nimbrel::tr(u"register_account"_s)},
                                     this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_layout);

    // Every accepted change of the name restarts this one-shot timer, so a quickly typed name
    // leads to one request. The name is read when the timer fires, not when it is started.
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &Timer::timeout, this,
            [this] { spawn(kRegisterPageArea, checkUsernameAvailability(trimmedName())); });
    followThemeAndLanguage(this, [this] { retranslate(); });
    // Stands at the end, so that leaving here without a provider container skips nothing but the
    // prefetch.
    NIMBREL_CHECK(hasProviderContainer(), return );
    AgreementPage::prefetch(providerContainer().read(apiClientProvider));
}

RegisterPage::~RegisterPage() = default;

// Creates the widgets and their connections without texts, which retranslate() fills in. The form
// has no parent yet; the constructor hands it to the layout frame.
QWidget *RegisterPage::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(u"registerForm"_s);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_picture = new QLabel(form);
    m_picture->setFixedSize(kRegisterPagePictureSize, kRegisterPagePictureSize);
    m_picture->setScaledContents(true);
    // QLabel does not take ownership of a movie, so the label is made its parent and the two are
    // destroyed together.
    auto *movie = new QMovie(kRegisterPagePicturePath, QByteArray(), m_picture);
    movie->setScaledSize(QSize(kRegisterPagePictureSize, kRegisterPagePictureSize));
    m_picture->setMovie(movie);
    movie->start();
    auto *fade = new QGraphicsOpacityEffect(m_picture);
    // Starts invisible, so the picture is not seen at full strength before the fade begins. The
    // label owns the effect once it is set, and the effect is the context of the connection below,
    // which therefore ends with it.
    fade->setOpacity(0);
    m_picture->setGraphicsEffect(fade);
    auto *fadeIn = new AnimationController(kPictureFade, m_picture);
    connect(fadeIn, &AnimationController::valueChanged, fade, [fade](double v) { fade->setOpacity(v); });
    fadeIn->forward();
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addSpacing(kRegisterPageGap);

    m_heading = new QLabel(form);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_heading->setWordWrap(true);
    m_subtitle = new QLabel(form);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_heading);
    column->addSpacing(kRegisterPageGap / 2);
    column->addWidget(m_subtitle);
    column->addSpacing(kRegisterPageSectionGap);

    // The filter admits ASCII letters, digits and the underscore, so spaces and other scripts do
    // not get into the name.
    m_username = new AuthTextField(
        {.visiblePassword = true,
         .action = AuthTextField::Action::Next,
         .filter = {.allowed = QRegularExpression(u"[a-zA-Z0-9_]"_s), .maxLength = kMaxFieldLength},
         .leadingIcon = AuthGlyph::At,
         .trailingWidth = kStatusSlot},
        form);
    m_username->setObjectName(u"registerUsername"_s);
    m_status = new StatusMark;
    m_username->setTrailing(m_status);
    connect(m_username, &AuthTextField::textEdited, this, &RegisterPage::clearError);
    // QLineEdit's textChanged also fires when code sets the text, so a name that was not typed is
    // checked too.
    connect(m_username->input(), &QLineEdit::textChanged, this, &RegisterPage::onUsernameChanged);
    column->addWidget(m_username);
    m_hint = fixedLine(form, u"registerUsernameHint"_s);
    column->addWidget(m_hint);

    m_password = new AuthTextField({.obscure = true,
                                    .action = AuthTextField::Action::Next,
                                    .filter = {.maxLength = kMaxFieldLength},
                                    .leadingIcon = AuthGlyph::Lock},
                                   form);
    m_password->setObjectName(u"registerPassword"_s);
    connect(m_password, &AuthTextField::textEdited, this, &RegisterPage::clearError);
    // The mismatch line and the button depend on both password fields, so a change in either one
    // recalculates them.
    connect(m_password->input(), &QLineEdit::textChanged, this, &RegisterPage::refresh);
    column->addWidget(m_password);
    column->addSpacing(kRegisterPageGap / 2);

    m_confirm = new AuthTextField({.obscure = true,
                                   .action = AuthTextField::Action::Done,
                                   .filter = {.maxLength = kMaxFieldLength},
                                   .leadingIcon = AuthGlyph::LockReset},
                                  form);
    m_confirm->setObjectName(u"registerConfirm"_s);
    connect(m_confirm, &AuthTextField::textEdited, this, &RegisterPage::clearError);
    connect(m_confirm->input(), &QLineEdit::textChanged, this, &RegisterPage::refresh);
    // Enter in the last field submits like the button but does not ask canSubmit(), so an empty
    // field gets its message from the checks in submit().
    connect(m_confirm, &AuthTextField::submitted, this, [this] {
        if (!m_loading) {
            spawn(kRegisterPageArea, submit());
        }
    });
    column->addWidget(m_confirm);
    m_mismatch = fixedLine(form, u"registerMismatch"_s);
    column->addWidget(m_mismatch);

    m_error = new AuthMessageLine(kRegisterPageErrorSize, form);
    m_error->setObjectName(u"registerError"_s);
    column->addWidget(m_error);
    column->addSpacing(kRegisterPageGap);

    m_submit = new AuthPrimaryButton(QString(), form);
    m_submit->setObjectName(u"registerButton"_s);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { spawn(kRegisterPageArea, submit()); });
    column->addWidget(m_submit);
    column->addSpacing(kRegisterPageSectionGap);

    m_agreement = new AuthAgreementRow(form);
    // The page holds the agreement and writes the tick back to the row. submit() sets the same
    // pair after the sheet, so the flag and the visible tick agree.
    connect(m_agreement, &AuthAgreementRow::changed, this, [this](bool ticked) {
        m_agreed = ticked;
        m_agreement->setTicked(ticked);
    });
    column->addWidget(m_agreement);
    column->addSpacing(kRegisterPageGap * 2);

    auto *loginRow = new QHBoxLayout;
    loginRow->setSpacing(0);
    loginRow->addStretch();
    m_haveAccount = new QLabel(form);
    loginRow->addWidget(m_haveAccount);
    m_loginNow = makeAuthTextButton(form);
    m_loginNow->setObjectName(u"registerLoginNow"_s);
    connect(m_loginNow, &QAbstractButton::clicked, this, &RegisterPage::goToLogin);
    loginRow->addWidget(m_loginNow);
    loginRow->addStretch();
    column->addLayout(loginRow);
    return form;
}

void RegisterPage::retranslate()
{
    const AuthPalette palette = AuthPalette::current();
    // The frame received its title once, at construction, so a language change has to reach the
    // label by its object name.
    if (QLabel *title = m_layout->findChild<QLabel *>(u"authTitle"_s)) {
        title->setText(nimbrel::tr(u"register_account"_s));
    }
    m_heading->setText(nimbrel::tr(u"ui_register_app_account"_s, {{u"app", nimbrel::tr(u"app_name"_s)}}));
    styleLabel(m_heading, kRegisterPageHeadingSize, kRegisterPageHeadingWeight, palette.text);
    m_subtitle->setText(nimbrel::tr(u"ui_register_subtitle"_s));
    styleLabel(m_subtitle, kRegisterPageSubtitleSize, QFont::Normal, palette.grey);
    m_username->setHint(nimbrel::tr(u"ui_set_username"_s));
    m_password->setHint(nimbrel::tr(u"ui_set_password_hint"_s));
    m_confirm->setHint(nimbrel::tr(u"ui_reenter_password"_s));
    for (AuthTextField *field : {m_username, m_password, m_confirm}) {
        field->restyle();
    }
    m_error->restyle();
    m_submit->setText(nimbrel::tr(u"ui_register_and_login"_s));
    m_agreement->retranslate();
    m_haveAccount->setText(nimbrel::tr(u"ui_have_account"_s));
    styleLabel(m_haveAccount, kRegisterPageSmallTextSize, QFont::Normal, palette.grey);
    m_loginNow->setText(nimbrel::tr(u"login_now"_s));
    styleAuthTextButton(m_loginNow, palette.accent, kRegisterPageSmallTextSize, AuthTextWeight::Medium);
    // The hint and mismatch texts are translated and coloured in refresh(), so they follow the
    // language and theme from here.
    refresh();
}

QString RegisterPage::trimmedName() const
{
    return m_username->text().trimmed();
}

// Asks just whether something is entered. Length and equality are left to submit(), so that a name
// that is too short brings an explanation instead of a dead button.
bool RegisterPage::canSubmit() const
{
    return !trimmedName().isEmpty() && !m_password->text().isEmpty() && !m_confirm->text().isEmpty();
}

// The cases are ordered: an empty name shows the rule, a short one the minimum, then a running
// check, then the verdict. The server's own message replaces the built-in text for both verdicts.
// Undecided gives an empty line; this is the state after a check that brought no usable answer.
QString RegisterPage::usernameHint() const
{
    const qsizetype length = trimmedName().size();
    if (length == 0) {
        return nimbrel::tr(u"ui_username_rule_hint"_s);
    }
    if (length < kMinUsernameLength) {
        return nimbrel::tr(u"ui_username_min_length"_s, {{u"count", kMinUsernameLength}});
    }
    if (m_checking) {
        return nimbrel::tr(u"ui_checking_username"_s);
    }
    switch (m_availability) {
    case Availability::Free:
        return m_availabilityMessage.value_or(nimbrel::tr(u"ui_username_available"_s));
    case Availability::Taken:
        return m_availabilityMessage.value_or(nimbrel::tr(u"ui_username_taken"_s));
    case Availability::Undecided:
        break;
    }
    return {};
}

// Must go with usernameHint(): a short name and a taken one are red, a free one green, and the
// rule for an empty name and a running check are grey.
QColor RegisterPage::usernameHintColor() const
{
    const AuthPalette palette = AuthPalette::current();
    const qsizetype length = trimmedName().size();
    if (length >= 1 && length < kMinUsernameLength) {
        return palette.error;
    }
    if (!m_checking && m_availability == Availability::Free) {
        return palette.success;
    }
    if (!m_checking && m_availability == Availability::Taken) {
        return palette.error;
    }
    return palette.grey;
}

// Recalculates everything that depends on the fields and the state flags, and may be called at any
// time after buildForm(). It changes neither the fields' text nor the flags, so it does not set
// off another check.
void RegisterPage::refresh()
{
    const AuthPalette palette = AuthPalette::current();
    m_hint->setText(usernameHint());
    styleLabel(m_hint, kLineTextSize, QFont::Normal, usernameHintColor());

    // The cast is valid because buildForm() puts nothing but a StatusMark into m_status.
    auto *mark = static_cast<StatusMark *>(m_status);
    // Tested in the same order as in usernameHint(), so the mark and the line below it tell the
    // same story.
    if (trimmedName().size() < kMinUsernameLength) {
        mark->setMode(StatusMark::Mode::None);
    } else if (m_checking) {
        mark->setMode(StatusMark::Mode::Checking);
    } else if (m_availability == Availability::Free) {
        mark->setMode(StatusMark::Mode::Free);
    } else if (m_availability == Availability::Taken) {
        mark->setMode(StatusMark::Mode::Taken);
    } else {
        mark->setMode(StatusMark::Mode::None);
    }

    // An empty confirmation is not a mismatch yet. With the password "abc123", the line appears at
    // the first "a" of the confirmation and goes away when all six characters are there.
    const bool mismatch = !m_confirm->text().isEmpty() && m_confirm->text() != m_password->text();
    m_mismatch->setText(mismatch ? nimbrel::tr(u"password_not_match"_s) : QString());
    styleLabel(m_mismatch, kLineTextSize, QFont::Normal, palette.error);

    m_submit->setActionEnabled(canSubmit());
    m_submit->setLoading(m_loading);
    syncEyes();
}

// Gives each password field an eye while it has text and removes it when the field is emptied. The
// obscure flags live in the page, not in the icon, so an eye created later shows the state the
// field is really in.
void RegisterPage::syncEyes()
{
    // The eye is passed as a reference to the pointer, because the helper has to set or clear the
    // page's own member.
    const auto sync = [](AuthTextField *field, AuthFieldIcon *&eye, bool obscure,
                         const std::function<void()> &flip, const QString &name) {
        if (field->text().isEmpty()) {
            if (eye) {
                field->setTrailing(nullptr);
                // The field has let go of the icon, so the pointer is cleared; the next character
                // then creates a new icon instead of using the old one.
                eye = nullptr;
            }
            return;
        }
        if (!eye) {
            eye = new AuthFieldIcon(AuthGlyph::EyeOff);
            eye->setObjectName(name);
            QObject::connect(eye, &QAbstractButton::clicked, field, flip);
            field->setTrailing(eye);
        }
        // Set on every call, not just for a new icon, because a click flips the flag and comes
        // back here to show it.
        eye->setGlyph(obscure ? AuthGlyph::EyeOff : AuthGlyph::Eye);
    };
    sync(
        m_password, m_passwordEye, m_obscurePassword,
        [this] {
            m_obscurePassword = !m_obscurePassword;
            m_password->setObscured(m_obscurePassword);
            syncEyes();
        },
        u"registerPasswordEye"_s);
    sync(
        m_confirm, m_confirmEye, m_obscureConfirm,
        [this] {
            m_obscureConfirm = !m_obscureConfirm;
            m_confirm->setObscured(m_obscureConfirm);
            syncEyes();
        },
        u"registerConfirmEye"_s);
}

// Starts a new round for a changed name. The old verdict and its message are dropped at once, so
// they cannot be shown for, or block, a name they do not belong to.
void RegisterPage::onUsernameChanged()
{
    const QString name = trimmedName();
    // Compares trimmed names, so a change that leaves the trimmed name the same keeps its verdict
    // and costs no request.
    if (name == m_lastName) {
        return;
    }
    m_lastName = name;
    m_debounce.stop();
    m_availability = Availability::Undecided;
    m_availabilityMessage.reset();
    // True from the first moment of the delay, not just during the request. submit() therefore
    // refuses to send a name whose check has not even started. Names below the minimum are not
    // sent to the server.
    m_checking = name.size() >= kMinUsernameLength;
    refresh();
    if (m_checking) {
        m_debounce.start(kCheckDelay);
    }
}

// The name is taken by value: the coroutine needs its own copy after the wait, to tell whether the
// reply still fits the field.
QCoro::Task<> RegisterPage::checkUsernameAvailability(QString name)
{
    const QPointer<RegisterPage> self(this);
    Json body = Json::object();
    body["username"] = name;
    QCoro::Task<ApiResponse<Json>> asking =
        providerContainer().read(apiClientProvider).post(kCheckPath, body);
    const ApiResponse<Json> reply = co_await asking;
    // A newer change has reset the state and scheduled its own check.
    if (!self || trimmedName() != name) {
        co_return;
    }
    m_checking = false;
    // A failed request or a reply without an object leaves the verdict Undecided. submit() stops
    // at Taken but not at Undecided, so a failing check does not prevent registration, and the
    // register call gives the answer.
    if (reply.isSuccess() && reply.data && reply.data->is_object()) {
        const Json &data = *reply.data;
        const auto available = data.find("available");
        // Nothing but the JSON value true means free. A missing field, false or the string "true"
        // all count as taken.
        m_availability = available != data.end() && available->is_boolean() && available->get<bool>()
                             ? Availability::Free
                             : Availability::Taken;
        const auto message = data.find("message");
        if (message != data.end() && message->is_string()) {
            m_availabilityMessage = message->get<QString>();
        }
    }
    refresh();
}

std::optional<QString> RegisterPage::errorText() const
{
    return m_error->message();
}

void RegisterPage::showError(const QString &text)
{
    m_error->showMessage(text);
    GlobalHaptics::heavy();
}

void RegisterPage::clearError()
{
    m_error->clear();
}

// The first check that fails shows its message and ends the attempt; the order is name length,
// running check, taken name, password length, confirmation. The name and password are copied at
// the start, so what is sent is exactly what was checked, even if a field changes during a wait.
// The password is not trimmed.
QCoro::Task<> RegisterPage::submit()
{
    if (m_loading) {
        co_return;
    }
    const QString name = trimmedName();
    const QString password = m_password->text();
    if (name.size() < kMinUsernameLength) {
        showError(nimbrel::tr(u"ui_username_min_length"_s, {{u"count", kMinUsernameLength}}));
        co_return;
    }
    if (m_checking) {
        showError(nimbrel::tr(u"ui_checking_username_wait"_s));
        co_return;
    }
    if (m_availability == Availability::Taken) {
        showError(m_availabilityMessage.value_or(nimbrel::tr(u"ui_username_taken"_s)));
        co_return;
    }
    if (password.size() < kMinPasswordLength) {
        showError(nimbrel::tr(u"ui_password_min_length"_s));
        co_return;
    }
    if (m_confirm->text() != password) {
        showError(nimbrel::tr(u"password_not_match"_s));
        co_return;
    }
    // Taken before the first wait, since the page may be destroyed during any of the three below.
    const QPointer<RegisterPage> self(this);
    // Without the tick, a sheet asks for the agreement. Refusing ends the attempt quietly, with no
    // error line; accepting ticks the row as well, so another try after a failed registration does
    // not ask again.
    if (!m_agreed) {
        if (QWidget *focused = focusWidget()) {
            focused->clearFocus();
        }
        QCoro::Task<bool> asking = showAgreementConfirmSheet(this, nimbrel::tr(u"ui_action_register"_s),
                                                             AppTheme::current().isDark());
        const bool agreed = co_await asking;
        if (!self || !agreed) {
            co_return;
        }
        m_agreed = true;
        m_agreement->setTicked(true);
    }

    GlobalHaptics::medium();
    // Set before the device is read, so that a second press during either of the following waits
    // returns at the top of submit().
    m_loading = true;
    refresh();
    ProviderContainer &container = providerContainer();
    QCoro::Task<DeviceIdentity> readingDevice = readDeviceIdentity(container);
    const DeviceIdentity device = co_await readingDevice;
    if (!self) {
        co_return;
    }
    // Each attempt draws a new nickname, as the form has no field for one.
    QCoro::Task<ApiResponse<Json>> registering =
        container.read(authServiceProvider)
            .registerUser(name, password, randomNickname(), device.id, device.name);
    const ApiResponse<Json> reply = co_await registering;
    if (!self) {
        co_return;
    }
    // Cleared for success and failure alike, before the reply is examined, so the form can be used
    // again when the server refuses.
    m_loading = false;
    refresh();
    log(kRegisterPageArea, u"response code: %1"_s.arg(reply.code));
    if (!reply.isSuccess()) {
        showError(reply.message.value_or(QString()));
        co_return;
    }
    // Outside a router there is nowhere to go, and the page just stays.
    if (Router *router = AppNavigation::routerOf(this)) {
        router->go(kRegisterPageHome);
    }
}

// Goes to the sign-in screen by name, like the link at the bottom, whatever was shown before this
// page.
void RegisterPage::goBack()
{
    GlobalHaptics::selection();
    goToLogin();
}

void RegisterPage::goToLogin()
{
    if (Router *router = AppNavigation::routerOf(this)) {
        router->goNamed(u"login"_s);
    }
}

} // namespace nimbrel
