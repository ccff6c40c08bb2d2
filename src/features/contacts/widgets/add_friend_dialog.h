#pragma once

// The dialog that asks one user to become a friend, with a verification message (prefilled with
// "I am <my name>") and a private remark. Any screen that offers "add friend" opens it:
//
//   const std::optional<AddFriendResult> sent = co_await showAddFriendDialog(
//       this, {.userId = uuid, .displayName = name, .avatar = avatarUrl, .nicknameColor = color});
//   if (!self) co_return;                               // the screen may be gone by now
//   if (sent && sent->status == AddFriendStatus::Added) { ... friends already ... }
//
// It completes with the result of a successful send (Added or Requested; the dialog has shown its
// toast over `context`'s window while that screen still exists) or with none when the user closed
// the dialog (Cancel, Escape, a click outside it). A failed send keeps the dialog open with its
// texts and a toast saying why. Closing it while a send runs lets that send finish on the server;
// its outcome is then dropped.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "features/contacts/providers/friend_request_provider.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nimbrel {

class AnimationController;
class AvatarWidget;
class ElidedText;

// Who the request goes to.
struct AddFriendTarget {
    QString userId; // uuid
    QString displayName;
    std::optional<QString> avatar = std::nullopt;
    std::optional<QString> nicknameColor = std::nullopt;
};

QCoro::Task<std::optional<AddFriendResult>> showAddFriendDialog(QWidget *context, AddFriendTarget target);

// The verification message "I am <name>" for the signed-in user: the nickname, else the user name;
// empty without either (or without a user).
QString initialVerificationMessage();

// The dialog's content; showAddFriendDialog() puts it in a dialog route.
class AddFriendDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;
    static constexpr int kMessageLimit = 100;
    static constexpr int kRemarkLimit = 30;

    AddFriendDialog(AddFriendTarget target, const QString &initialMessage, QWidget *parent = nullptr);
    ~AddFriendDialog() override;

    QPlainTextEdit *messageField() const { return m_message; }
    QLineEdit *remarkField() const { return m_remark; }
    QLabel *messageCounter() const { return m_messageCount; }
    QLabel *remarkCounter() const { return m_remarkCount; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *sendButton() const { return m_send; }
    bool isSubmitting() const { return m_submitting; }

    // Sends the request; a second call while one runs does nothing.
    QCoro::Task<> submit();

    QSize sizeHint() const override;

private:
    void onMessageChanged();
    void updateCounters();
    void setSubmitting(bool submitting);
    void retranslate();
    void applyTheme();

    AddFriendTarget m_target;
    bool m_submitting = false;
    QString m_acceptedMessage;
    bool m_limiting = false;

    QWidget *m_form = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QLabel *m_title = nullptr;
    ElidedText *m_name = nullptr;
    QLabel *m_messageLabel = nullptr;
    QLabel *m_messageCount = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_remarkLabel = nullptr;
    QLabel *m_remarkCount = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_send = nullptr;
    QWidget *m_sendSpinner = nullptr;
    AnimationController *m_busyFade = nullptr;
};

} // namespace nimbrel
