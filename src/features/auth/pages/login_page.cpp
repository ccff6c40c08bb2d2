/*
 * Shows the sign-in screen: a name and password form or a QR code panel, above a shared row for
 * accepting the agreements. buildContent() creates the widgets, and retranslate() gives them their
 * texts and colours for the current language, theme and mode. A click on the login button runs
 * login(), which checks the input with firstFailure(), reads the device identity, sends the
 * request and, on success, stores the name and goes to the home route. Both login() and the change
 * to QR mode require m_agreed, which setAgreed() keeps equal to the check box.
 */
#include "features/auth/pages/login_page.h"
#include "features/auth/utils/device_identity.h"

#include "core/i18n/app_localizations.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/router/router.h"
#include "core/services/api/api_client.h"
#include "core/services/api/auth_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/log.h"
#include "core/widgets/follow_theme_and_language.h"
#include "features/auth/pages/agreement_page.h"
#include "features/auth/widgets/auth_field_icon.h"
#include "features/auth/widgets/auth_glyphs.h"
#include "features/auth/widgets/auth_message_line.h"
#include "features/auth/widgets/auth_palette.h"
#include "features/auth/widgets/auth_primary_button.h"
#include "features/auth/widgets/auth_sheets.h"
#include "features/auth/widgets/auth_text_button.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/qr_login_panel.h"
#include "features/auth/widgets/tap_paragraph.h"
#include "shared/navigation/app_navigation.h"
#include "shared/widgets/desktop/auth_desktop_layout.h"
#include "shared/widgets/label_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kLoginPageArea = u"Login";
constexpr int kLoginPageHeadingSize = 30;
constexpr int kLoginPageHeadingWeight = 700;
constexpr int kSubheadingSize = 15;
constexpr int kHeadingGap = 8;
constexpr int kFormTop = 36;
constexpr int kFieldGap = 4;
constexpr int kLoginPageErrorSize = 14;
constexpr int kLoginPageButtonHeight = 50;
constexpr double kLoginPageButtonRadius = 14;
constexpr int kLoginPageBottomGap = 28;
constexpr int kLoginPageSmallTextSize = 14;
constexpr int kAgreementTextSize = 13;
// The factor below is 20 / 13, about 1.54, and the text size of 13 times it gives 20 again.
constexpr int kCheckBoxSize = 20;
// One line of the agreement is as tall as its check box.
constexpr double kAgreementLineHeight = double(kCheckBoxSize) / kAgreementTextSize;
constexpr int kAgreementGap = 6;
constexpr int kToggleMargin = 16;
constexpr int kToggleHeight = 32;
constexpr int kToggleIcon = 16;
constexpr int kTogglePadding = 12;
constexpr int kToggleTextSize = 13;
constexpr double kToggleFillOpacity = 0.10;
const QString kLoginPageHome = u"/home"_s;
// These two ids go out with the link pieces in retranslate() and come back through pieceClicked,
// where they tell which agreement to open.
const QString kLoginPageUserAgreement = u"user"_s;
const QString kLoginPagePrivacyPolicy = u"privacy"_s;

// The small pill at the top right that offers the other mode.
class ModeToggle : public QAbstractButton {
public:
    explicit ModeToggle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(u"loginModeToggle"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // Expects the font to be set already, since the size is measured from the label in it. The
    // width changes with the label, so the caller has to place the toggle again: it is in no
    // layout.
    void offer(AuthGlyph glyph, const QString &label)
    {
        m_glyph = glyph;
        setText(label);
        setFixedSize(sizeHint());
        update();
    }

    // A label 60 px wide gives 12 * 2 + 16 + 6 + 60 = 106 px.
    QSize sizeHint() const override
    {
        return QSize(kTogglePadding * 2 + kToggleIcon + kAgreementGap +
                         fontMetrics().horizontalAdvance(text()),
                     kToggleHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AuthPalette palette = AuthPalette::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(pill,
                         withOpacity(palette.accent, isDown() ? 2 * kToggleFillOpacity : kToggleFillOpacity));
        const QRectF icon(kTogglePadding, (height() - kToggleIcon) / 2.0, kToggleIcon, kToggleIcon);
        paintAuthGlyph(painter, m_glyph, icon, palette.accent);
        painter.setPen(palette.accent);
        painter.setFont(font());
        // The text starts at 12 + 16 + 6 = 34. The rectangle runs past the widget's edge, but
        // left-aligned text ends 12 px before it at the width from sizeHint().
        painter.drawText(QRectF(icon.right() + kAgreementGap, 0, width(), height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    AuthGlyph m_glyph = AuthGlyph::QrCode;
};

// Flips the agreement on a click anywhere in the row that is not a link or the box itself.
class AgreementRow : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onClick) {
            onClick();
        }
    }
};

} // namespace

// The order matters: retranslate() uses the form's widgets and the toggle, so both must exist
// before it is hooked up, and restoring the name needs the username field.
LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"loginPage"_s);
    m_layout = new AuthDesktopLayout({.child = buildContent()}, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_layout);
    m_modeToggle = new ModeToggle(this);
    connect(m_modeToggle, &QAbstractButton::clicked, this, &LoginPage::toggleMode);

    followThemeAndLanguage(this, [this] { retranslate(); });
    restoreLastUsername();
    // Without a container the constructor ends here, so a step that must run in either case
    // belongs above.
    NIMBREL_CHECK(hasProviderContainer(), return );
    AgreementPage::prefetch(providerContainer().read(apiClientProvider));
}

LoginPage::~LoginPage() = default;

// Returns a widget without a parent, which the layout receives as its child. The headings and the
// whole form sit in m_passwordMode and are hidden together in QR mode; the agreement row lies
// outside it and stays in both modes.
QWidget *LoginPage::buildContent()
{
    auto *content = new QWidget;
    content->setObjectName(u"loginContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_heading = new QLabel(content);
    m_heading->setAlignment(Qt::AlignHCenter);
    m_subheading = new QLabel(content);
    m_subheading->setAlignment(Qt::AlignHCenter);
    m_subheading->setWordWrap(true);

    m_passwordMode = new QWidget(content);
    m_passwordMode->setObjectName(u"loginPasswordMode"_s);
    auto *form = new QVBoxLayout(m_passwordMode);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(kFieldGap);
    form->addWidget(m_heading);
    form->addSpacing(kHeadingGap);
    form->addWidget(m_subheading);
    form->addSpacing(kFormTop);

    m_username = new AuthTextField({.visiblePassword = true,
                                    .action = AuthTextField::Action::Next,
                                    .filter = {.maxLength = kUsernameMaxLength},
                                    .leadingIcon = AuthGlyph::Person},
                                   m_passwordMode);
    m_username->setObjectName(u"loginUsername"_s);
    m_password = new AuthTextField(
        {.obscure = true, .action = AuthTextField::Action::Done, .leadingIcon = AuthGlyph::Lock},
        m_passwordMode);
    m_password->setObjectName(u"loginPassword"_s);
    m_eye = new AuthFieldIcon(AuthGlyph::EyeOff);
    m_eye->setObjectName(u"loginPasswordEye"_s);
    m_password->setTrailing(m_eye);
    // The flag, the field and the icon change together. EyeOff stands for hidden text, the state
    // the field is created in.
    connect(m_eye, &QAbstractButton::clicked, this, [this] {
        m_obscure = !m_obscure;
        m_password->setObscured(m_obscure);
        m_eye->setGlyph(m_obscure ? AuthGlyph::EyeOff : AuthGlyph::Eye);
    });
    // Enter moves on or ends editing; it never signs in.
    connect(m_username, &AuthTextField::textEdited, this, &LoginPage::clearError);
    connect(m_password, &AuthTextField::textEdited, this, &LoginPage::clearError);
    form->addWidget(m_username);
    form->addWidget(m_password);

    m_error = new AuthMessageLine(kLoginPageErrorSize, m_passwordMode);
    m_error->setObjectName(u"loginError"_s);
    form->addWidget(m_error);
    form->addSpacing(kFieldGap);

    m_login = new AuthPrimaryButton(QString(), m_passwordMode);
    m_login->setObjectName(u"loginButton"_s);
    m_login->setShape(kLoginPageButtonHeight, kLoginPageButtonRadius);
    connect(m_login, &QAbstractButton::clicked, this, [this] { spawn(kLoginPageArea, login()); });
    form->addWidget(m_login);
    form->addSpacing(kLoginPageBottomGap);

    auto *registerRow = new QHBoxLayout;
    registerRow->setSpacing(0);
    registerRow->addStretch();
    m_noAccount = new QLabel(m_passwordMode);
    registerRow->addWidget(m_noAccount);
    m_register = makeAuthTextButton(m_passwordMode);
    m_register->setObjectName(u"loginRegisterNow"_s);
    connect(m_register, &QAbstractButton::clicked, this, [this] {
        if (Router *router = AppNavigation::routerOf(this)) {
            router->goNamed(u"register"_s);
        }
    });
    registerRow->addWidget(m_register);
    registerRow->addStretch();
    form->addLayout(registerRow);

    column->addWidget(m_passwordMode);
    // Empty until setQrMode() adds a panel, which then takes the form's place above the agreement
    // row.
    m_qrSlot = new QVBoxLayout;
    m_qrSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_qrSlot);
    column->addSpacing(kFieldGap * 2);
    column->addWidget(buildAgreementRow());
    return content;
}

// Three ways lead to setAgreed(): the box, the free space of the row, and the parts of the text
// that are not links.
QWidget *LoginPage::buildAgreementRow()
{
    auto *row = new AgreementRow;
    row->setObjectName(u"loginAgreementRow"_s);
    row->onClick = [this] { setAgreed(!m_agreed); };
    m_agreementBox = new QCheckBox(row);
    m_agreementBox->setObjectName(u"loginAgreementBox"_s);
    m_agreementBox->setFixedSize(kCheckBoxSize, kCheckBoxSize);
    m_agreementBox->setCursor(Qt::PointingHandCursor);
    connect(m_agreementBox, &QCheckBox::toggled, this, [this](bool checked) { setAgreed(checked); });
    m_agreementText = new TapParagraph(row);
    m_agreementText->setObjectName(u"loginAgreementText"_s);
    connect(m_agreementText, &TapParagraph::pieceClicked, this, [this](const QString &id) {
        if (id == kLoginPageUserAgreement) {
            openAgreement(this, AgreementType::UserAgreement);
        } else if (id == kLoginPagePrivacyPolicy) {
            openAgreement(this, AgreementType::PrivacyPolicy);
        } else {
            // The plain pieces carry the ids "prefix" and "and", and a click on them counts as one
            // on the row.
            setAgreed(!m_agreed);
        }
    });
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kAgreementGap);
    layout->addStretch();
    // Aligned to the top so that the box stays beside the first line if the text wraps.
    layout->addWidget(m_agreementBox, 0, Qt::AlignTop);
    layout->addWidget(m_agreementText, 0, Qt::AlignTop);
    layout->addStretch();
    return row;
}

void LoginPage::retranslate()
{
    const AuthPalette palette = AuthPalette::current();
    m_heading->setText(nimbrel::tr(u"app_name"_s));
    styleLabel(m_heading, kLoginPageHeadingSize, kLoginPageHeadingWeight, palette.text);
    m_subheading->setText(nimbrel::tr(u"login_to_account"_s));
    styleLabel(m_subheading, kSubheadingSize, QFont::Normal, palette.grey);
    m_username->setHint(nimbrel::tr(u"username_label"_s));
    m_password->setHint(nimbrel::tr(u"password_label"_s));
    m_username->restyle();
    m_password->restyle();
    m_error->restyle();
    m_login->setText(nimbrel::tr(u"login"_s));
    m_noAccount->setText(nimbrel::tr(u"no_account_yet"_s));
    styleLabel(m_noAccount, kLoginPageSmallTextSize, QFont::Normal, palette.grey);
    m_register->setText(nimbrel::tr(u"register_now"_s));
    styleAuthTextButton(m_register, palette.accent, kLoginPageSmallTextSize, AuthTextWeight::Medium);
    m_agreementText->setPieces({{nimbrel::tr(u"agree_terms_prefix"_s), palette.grey, u"prefix"_s},
                                {nimbrel::tr(u"ui_user_agreement_quoted"_s), palette.accent,
                                 kLoginPageUserAgreement, TapParagraph::Link},
                                {nimbrel::tr(u"ui_and"_s), palette.grey, u"and"_s},
                                {nimbrel::tr(u"ui_privacy_policy_quoted"_s), palette.accent,
                                 kLoginPagePrivacyPolicy, TapParagraph::Link}},
                               kAgreementTextSize, kAgreementLineHeight, Qt::AlignLeft);
    // The font comes before offer(), which measures the label with it; the placing comes after,
    // once the new width is known.
    QFont toggleFont = m_modeToggle->font();
    toggleFont.setPixelSize(kToggleTextSize);
    m_modeToggle->setFont(toggleFont);
    if (m_qrPanel) {
        m_qrPanel->setDark(palette.dark);
    }
    // The cast holds because the constructor puts a ModeToggle here. The toggle names the mode a
    // click leads to, not the present one.
    auto *toggle = static_cast<ModeToggle *>(m_modeToggle);
    if (m_qrMode) {
        toggle->offer(AuthGlyph::Password, nimbrel::tr(u"ui_password_login"_s));
    } else {
        toggle->offer(AuthGlyph::QrCode, nimbrel::tr(u"ui_qr_login"_s));
    }
    placeModeToggle();
}

// Without a platform or a store, or with no stored name, the field is left as it is.
void LoginPage::restoreLastUsername()
{
    NIMBREL_CHECK(hasPlatform(), return );
    PreferenceStore *prefs = platform().find<PreferenceStore>();
    if (!prefs) {
        return;
    }
    const QString stored = prefs->getString(QString::fromLatin1(kLastUsernameKey)).valueOr(QString());
    // A name typed meanwhile is never replaced.
    if (!stored.isEmpty() && m_username->text().isEmpty()) {
        m_username->setText(stored);
    }
}

// Sets m_agreed first, then brings the box in line if it differs. Signals are blocked meanwhile so
// that the box's toggled signal does not call back in here.
void LoginPage::setAgreed(bool agreed)
{
    m_agreed = agreed;
    if (m_agreementBox->isChecked() != agreed) {
        const QSignalBlocker block(m_agreementBox);
        m_agreementBox->setChecked(agreed);
    }
}

// Consent is asked for only on the way into QR mode; the way back is free. The message can be seen
// because the error line belongs to the password form, which is still shown at that point.
void LoginPage::toggleMode()
{
    if (!m_qrMode && !m_agreed) {
        showError(nimbrel::tr(u"please_agree_terms"_s));
        return;
    }
    setQrMode(!m_qrMode);
    clearError();
}

void LoginPage::setQrMode(bool qrMode)
{
    // Asking for the present mode must do nothing, or a second panel would be added below the
    // first.
    if (m_qrMode == qrMode) {
        return;
    }
    m_qrMode = qrMode;
    m_passwordMode->setVisible(!qrMode);
    if (qrMode) {
        // A new panel, and with it a new session, every time.
        m_qrPanel = new QrLoginPanel(AppTheme::current().isDark());
        m_qrSlot->addWidget(m_qrPanel);
    } else if (m_qrPanel) {
        // Deleted, not hidden, so no panel lives on behind the form; Qt takes the deleted widget
        // out of the layout.
        delete m_qrPanel.data();
    }
    // Has to follow the change of m_qrMode, which decides the toggle's glyph and label.
    retranslate();
}

QrLoginPanel *LoginPage::qrPanel() const
{
    return m_qrPanel;
}

std::optional<QString> LoginPage::errorText() const
{
    return m_error->message();
}

void LoginPage::showError(const QString &text)
{
    m_error->showMessage(text);
    GlobalHaptics::heavy();
}

void LoginPage::clearError()
{
    m_error->clear();
}

void LoginPage::setLoading(bool loading)
{
    m_loading = loading;
    m_login->setLoading(loading);
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeModeToggle();
}

// Keeps the toggle 16 px from the top and right edges: a page 1000 px wide and a toggle of 106
// give x = 1000 - 106 - 16 = 878. Needed after a change of either width. Raised so that the page's
// layout does not cover it.
void LoginPage::placeModeToggle()
{
    m_modeToggle->move(width() - m_modeToggle->width() - kToggleMargin, kToggleMargin);
    m_modeToggle->raise();
}

// Returns the message for the first rule broken, in the order consent, name, password, so the user
// sees one at a time. The password is checked as typed, without trimming.
std::optional<QString> LoginPage::firstFailure() const
{
    static const QRegularExpression allowed(u"^[a-zA-Z0-9_]+$"_s);
    if (!m_agreed) {
        return nimbrel::tr(u"please_agree_terms"_s);
    }
    const QString username = m_username->text().trimmed();
    if (username.isEmpty()) {
        return nimbrel::tr(u"please_enter_username"_s);
    }
    // Comes before the length check, so a short name with a forbidden character is reported for
    // its format. What passes is plain ASCII, so size() then counts characters.
    if (!allowed.match(username).hasMatch()) {
        return nimbrel::tr(u"username_format_error"_s);
    }
    if (username.size() < kMinUsernameLength) {
        return nimbrel::tr(u"username_min_length"_s);
    }
    const QString password = m_password->text();
    if (password.isEmpty()) {
        return nimbrel::tr(u"please_enter_password"_s);
    }
    if (password.size() < kMinPasswordLength) {
        return nimbrel::tr(u"password_min_length"_s);
    }
    return std::nullopt;
}

// Has two waits during which the page may be deleted, so self is checked after each before a
// member is touched. If the page is gone, the reply is dropped: no name is stored and no route
// opened.
QCoro::Task<> LoginPage::login()
{
    if (m_loading) {
        co_return;
    }
    if (const std::optional<QString> failure = firstFailure()) {
        showError(*failure);
        co_return;
    }
    // Copied before the waits, so later edits in the fields change neither the request nor the
    // stored name. Trimmed as in firstFailure(), so the name sent is the one that was checked.
    const QString username = m_username->text().trimmed();
    const QString password = m_password->text();
    GlobalHaptics::medium();
    // Set before the first wait, so the test at the top turns away a second click until the reply
    // is in.
    setLoading(true);

    const QPointer<LoginPage> self(this);
    ProviderContainer &container = providerContainer();
    QCoro::Task<DeviceIdentity> readingDevice = readDeviceIdentity(container);
    const DeviceIdentity device = co_await readingDevice;
    if (!self) {
        co_return;
    }
    QCoro::Task<ApiResponse<Json>> signingIn =
        container.read(authServiceProvider).login(username, password, device.id, device.name);
    const ApiResponse<Json> reply = co_await signingIn;
    if (!self) {
        co_return;
    }
    // Done before the reply is judged, so the button leaves its loading state after a failure as
    // well.
    setLoading(false);
    log(kLoginPageArea, u"response code: %1"_s.arg(reply.code));
    log(kLoginPageArea, u"success: %1"_s.arg(reply.isSuccess() ? u"true"_s : u"false"_s));
    log(kLoginPageArea, u"message: "_s + reply.message.value_or(QString()));
    if (!reply.isSuccess()) {
        showError(reply.message.value_or(QString()));
        co_return;
    }
    if (PreferenceStore *prefs = platform().find<PreferenceStore>()) {
        // Reached only after a successful reply; restoreLastUsername() reads the name back. The
        // saving is not waited for, so it does not hold up the navigation.
        spawn(kLoginPageArea, prefs->setString(QString::fromLatin1(kLastUsernameKey), username));
    }
    log(kLoginPageArea, u"navigating to "_s + kLoginPageHome);
    if (Router *router = AppNavigation::routerOf(this)) {
        // Kept as the last step, since the change of route may take this page away.
        router->go(kLoginPageHome);
    }
}

} // namespace nimbrel
