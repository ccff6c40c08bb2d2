#pragma once

// The question before the account is deleted: five seconds of forced wait on the confirm button, the
// account's bound phone (GET "/user/account/delete-info") with an SMS code to ask for and type, and
// the deletion itself (POST "/user/account/delete"). A click beside it does not close it. True once
// the server has deleted the account, false on "cancel":
//
//   QCoro::Task<bool> asking = showDeleteAccountDialog(this);
//   if (co_await asking) { /* clear the preferences, sign out, go to "/login" */ }
//
// Its waits and cooldowns run on the application clock.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace nimbrel {

class AnimationController;
class ProgressSpinner;
class Timer;

class DeleteAccountDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWaitSeconds = 5;
    static constexpr int kDefaultCooldown = 60;
    static constexpr int kMinCodeLength = 4;
    static constexpr int kMaxCodeLength = 6;

    explicit DeleteAccountDialog(QWidget *parent = nullptr);
    ~DeleteAccountDialog() override;

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *codeButton() const { return m_codeButton; }
    QLineEdit *codeField() const { return m_code; }
    // The code area (hint, field, button); shown only for an account with a bound phone.
    QWidget *codeArea() const { return m_codeArea; }
    QLabel *phoneHint() const { return m_phoneHint; }

    int waitSeconds() const { return m_waitSeconds; }
    int cooldown() const { return m_cooldown; }
    bool isLoadingInfo() const { return m_loadingInfo; }
    bool hasPhone() const { return m_hasPhone; }
    bool canSubmit() const;

    QCoro::Task<> sendCode();
    QCoro::Task<> submit();

private:
    QCoro::Task<> loadInfo();
    void tickWait();
    void startResendCooldown(int seconds);
    void tickCooldown();
    void rebuild();
    void showVerificationArea();
    void showSnack(const QString &text);

    int m_waitSeconds = kWaitSeconds;
    int m_cooldown = 0;
    bool m_loadingInfo = true;
    bool m_hasPhone = false;
    QString m_phone;
    bool m_sendingCode = false;
    bool m_submitting = false;

    Timer *m_waitTimer;
    Timer *m_cooldownTimer;
    AnimationController *m_resize;
    int m_areaFrom = 0;
    int m_areaTo = 0;
    QWidget *m_area;
    QStackedWidget *m_areaPages;
    ProgressSpinner *m_infoSpinner;
    QWidget *m_codeArea;
    QWidget *m_nothing;
    QLabel *m_phoneHint;
    QLineEdit *m_code;
    QPushButton *m_codeButton;
    ProgressSpinner *m_codeSpinner;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    ProgressSpinner *m_confirmSpinner;
};

QCoro::Task<bool> showDeleteAccountDialog(QWidget *context);

} // namespace nimbrel
