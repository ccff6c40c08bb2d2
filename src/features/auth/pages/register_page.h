#pragma once

// The registration screen at "/register", inside the sign-in layout with a back button and a title.
// While the user types a user name, the screen asks the server whether it is free, 500 ms after the
// last change and only from 5 characters on; only the answer for the name still in the field
// counts, and a name the server could not decide about does not stop the registration. The form
// is checked in a fixed order; without the agreement ticked a sheet asks for it; the account is
// registered with a generated nickname and the screen goes to "/home". The user name is trimmed;
// the password is counted and sent as typed.

#include "core/utils/clock.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AuthAgreementRow;
class AuthDesktopLayout;
class AuthFieldIcon;
class AuthMessageLine;
class AuthPrimaryButton;
class AuthTextField;

class RegisterPage : public QWidget {
    Q_OBJECT
public:
    enum class Availability { Undecided, Free, Taken };
    Q_ENUM(Availability)

    static constexpr int kMinUsernameLength = 5;
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kMaxFieldLength = 20;
    static constexpr Millis kCheckDelay{500};

    explicit RegisterPage(QWidget *parent = nullptr);
    ~RegisterPage() override;

    // "用户" followed by a number from 10000 to 99999.
    static QString randomNickname();

    bool isLoading() const { return m_loading; }
    bool isChecking() const { return m_checking; }
    bool isAgreed() const { return m_agreed; }
    Availability availability() const { return m_availability; }
    std::optional<QString> errorText() const;
    // The hint line under the user name and its colour.
    QString usernameHint() const;
    QColor usernameHintColor() const;
    bool canSubmit() const;

    AuthDesktopLayout *layoutFrame() const { return m_layout; }
    AuthTextField *usernameField() const { return m_username; }
    AuthTextField *passwordField() const { return m_password; }
    AuthTextField *confirmField() const { return m_confirm; }
    AuthFieldIcon *passwordEye() const { return m_passwordEye; }
    AuthFieldIcon *confirmEye() const { return m_confirmEye; }
    QLabel *hintLine() const { return m_hint; }
    QLabel *mismatchLine() const { return m_mismatch; }
    QWidget *statusMark() const { return m_status; }
    AuthPrimaryButton *registerButton() const { return m_submit; }
    AuthAgreementRow *agreementRow() const { return m_agreement; }
    QAbstractButton *loginButton() const { return m_loginNow; }

private:
    QWidget *buildForm();
    void retranslate();
    void refresh();
    void onUsernameChanged();
    QCoro::Task<> checkUsernameAvailability(QString name);
    QCoro::Task<> submit();
    void showError(const QString &text);
    void clearError();
    void goBack();
    void goToLogin();
    void syncEyes();
    QString trimmedName() const;

    AuthDesktopLayout *m_layout = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_subtitle = nullptr;
    AuthTextField *m_username = nullptr;
    AuthTextField *m_password = nullptr;
    AuthTextField *m_confirm = nullptr;
    AuthFieldIcon *m_passwordEye = nullptr;
    AuthFieldIcon *m_confirmEye = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_mismatch = nullptr;
    AuthMessageLine *m_error = nullptr;
    AuthPrimaryButton *m_submit = nullptr;
    AuthAgreementRow *m_agreement = nullptr;
    QLabel *m_haveAccount = nullptr;
    QAbstractButton *m_loginNow = nullptr;
    Timer m_debounce;

    QString m_lastName;
    bool m_loading = false;
    bool m_obscurePassword = true;
    bool m_obscureConfirm = true;
    bool m_agreed = false;
    bool m_checking = false;
    Availability m_availability = Availability::Undecided;
    std::optional<QString> m_availabilityMessage;
};

} // namespace nimbrel
