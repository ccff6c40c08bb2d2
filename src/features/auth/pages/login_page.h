#pragma once

// The sign-in screen at "/login", inside the sign-in layout. Two modes: the password form, shown
// first, and the QR code panel (qr_login_panel.h), which needs the agreements ticked. The password
// form checks its fields in a fixed order, signs in, remembers the trimmed user name under
// "last_login_username" and goes to "/home". The user name is trimmed; the password is counted
// and sent exactly as typed, as registration sends it. Opening the screen starts loading both
// agreement texts, so their pages open without waiting.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace nimbrel {

class AuthDesktopLayout;
class AuthFieldIcon;
class AuthMessageLine;
class AuthPrimaryButton;
class AuthTextField;
class QrLoginPanel;
class TapParagraph;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUsernameMaxLength = 20;
    static constexpr int kMinUsernameLength = 3;
    static constexpr int kMinPasswordLength = 6;
    static constexpr const char *kLastUsernameKey = "last_login_username";

    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;

    bool isQrMode() const { return m_qrMode; }
    bool isLoading() const { return m_loading; }
    bool isAgreed() const { return m_agreed; }
    std::optional<QString> errorText() const;

    AuthDesktopLayout *layoutFrame() const { return m_layout; }
    AuthTextField *usernameField() const { return m_username; }
    AuthTextField *passwordField() const { return m_password; }
    AuthFieldIcon *eyeButton() const { return m_eye; }
    AuthPrimaryButton *loginButton() const { return m_login; }
    QCheckBox *agreementBox() const { return m_agreementBox; }
    TapParagraph *agreementText() const { return m_agreementText; }
    QAbstractButton *modeToggle() const { return m_modeToggle; }
    QAbstractButton *registerButton() const { return m_register; }
    // The panel while the QR mode is shown.
    QrLoginPanel *qrPanel() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *buildAgreementRow();
    void retranslate();
    void restoreLastUsername();
    void setAgreed(bool agreed);
    void toggleMode();
    void setQrMode(bool qrMode);
    void showError(const QString &text);
    void clearError();
    void setLoading(bool loading);
    void placeModeToggle();
    QCoro::Task<> login();
    // The message of the first check that fails, none when the form may be sent.
    std::optional<QString> firstFailure() const;

    AuthDesktopLayout *m_layout = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_subheading = nullptr;
    QWidget *m_passwordMode = nullptr;
    QVBoxLayout *m_qrSlot = nullptr;
    AuthTextField *m_username = nullptr;
    AuthTextField *m_password = nullptr;
    AuthFieldIcon *m_eye = nullptr;
    AuthMessageLine *m_error = nullptr;
    AuthPrimaryButton *m_login = nullptr;
    QLabel *m_noAccount = nullptr;
    QAbstractButton *m_register = nullptr;
    QCheckBox *m_agreementBox = nullptr;
    TapParagraph *m_agreementText = nullptr;
    QAbstractButton *m_modeToggle = nullptr;
    QPointer<QrLoginPanel> m_qrPanel;

    bool m_loading = false;
    bool m_obscure = true;
    bool m_agreed = false;
    bool m_qrMode = false;
};

} // namespace nimbrel
