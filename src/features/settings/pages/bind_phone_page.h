#pragma once

// Binds a mainland mobile number to the account, or replaces the bound one, confirmed by a code the
// server sends by SMS. Pushed by hand on the root navigator; on success it pops itself and says so:
//
//   auto *page = new BindPhonePage;
//   connect(page, &BindPhonePage::finished, this, [](bool bound) { ... });
//   navigator->pushPage(createPageRoute(page));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/auth_service.h"
#include "core/state/watch.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbrel {

class ProfileTitleBar;
class ProgressSpinner;
class Timer;

class BindPhonePage : public QWidget {
    Q_OBJECT
public:
    explicit BindPhonePage(QWidget *parent = nullptr);
    ~BindPhonePage() override;

    QLineEdit *numberField() const { return m_number; }
    QLineEdit *codeField() const { return m_code; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *currentLine() const { return m_current; }
    ProfileTitleBar *titleBar() const { return m_bar; }

    int countdown() const { return m_countdown; }
    bool isSending() const { return m_sending; }
    bool isSubmitting() const { return m_submitting; }
    bool canSend() const;
    bool canSubmit() const;

    QCoro::Task<> sendCode();
    QCoro::Task<> submit();

Q_SIGNALS:
    // Bound: the page pops right after.
    void finished(bool bound);
    // A code request or a binding ended (sent or refused).
    void requestFinished();

private:
    void refresh();
    void retranslateAndRestyle();
    void startCountdown(int seconds);
    void toast(const QString &text);
    bool hasPhone() const;

    std::optional<Watch<AuthService>> m_auth;
    ProfileTitleBar *m_bar;
    QLabel *m_current;
    QLabel *m_prefix;
    QLineEdit *m_number;
    QLineEdit *m_code;
    QPushButton *m_send;
    ProgressSpinner *m_sendSpinner;
    QLabel *m_smsHint;
    QPushButton *m_confirm;
    ProgressSpinner *m_confirmSpinner;
    Timer *m_ticker;
    int m_countdown = 0;
    bool m_sending = false;
    bool m_submitting = false;
};

} // namespace nimbrel
