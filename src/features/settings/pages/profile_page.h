#pragma once

// The signed-in user's own profile: the avatar (a recent photo or a camera shot, cropped and
// uploaded, or removed), the name, the username with a live availability check, the bio, the bound
// phone number, and the ways to the profile colours and the user's QR code.
//
//   navigator->pushPage(createPageRoute(new ProfilePage(Presentation::Standalone)));  // "done" saves, then
//   pops panel->setChild(new ProfilePage(Presentation::Embedded));  // the body alone; its "done" saves and
//   stays

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/auth_service.h"
#include "core/state/watch.h"
#include "core/widgets/presentation.h"

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace nimbrel {

class AvatarWidget;
class ProfileTitleBar;
class Timer;
class UsernameStatusIcon;

class ProfilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckDelay{500};

    enum class Availability { Unchecked, Available, Taken };
    Q_ENUM(Availability)

    explicit ProfilePage(Presentation presentation, QWidget *parent = nullptr);
    ~ProfilePage() override;

    Presentation presentation() const { return m_presentation; }

    bool isBusy() const { return m_busy; }
    bool isChecking() const { return m_checking; }
    Availability availability() const { return m_availability; }
    const std::optional<QString> &checkMessage() const { return m_checkMessage; }
    const QString &storedUsername() const { return m_storedUsername; }

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *usernameField() const { return m_username; }
    QPlainTextEdit *bioField() const { return m_bio; }
    QLabel *phoneLabel() const { return m_phone; }
    QAbstractButton *phoneLink() const { return m_phoneLink; }
    QAbstractButton *doneButton() const { return m_done; }
    UsernameStatusIcon *statusIcon() const { return m_status; }

    // What "done" runs: checks the username, asks before changing it, sends the three fields.
    QCoro::Task<> saveProfile();
    // The avatar steps after the photo sheet.
    QCoro::Task<> pickAvatarFromCamera();
    QCoro::Task<> cropAndUploadAvatar(QString path);
    QCoro::Task<> uploadAvatar(QString path);
    QCoro::Task<> deleteAvatar();
    // Opens the photo sheet.
    QCoro::Task<> changeAvatar();

    void changePhone();
    void showQrCode();
    void openPersonalization();

Q_SIGNALS:
    // A save ended (sent or not).
    void saveFinished();
    // The avatar upload or deletion ended.
    void avatarFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBody(QWidget *body);
    void fillFromUser();
    void rebuildFromUser();
    void retranslateAndRestyle();
    void onUsernameChanged();
    QCoro::Task<> checkUsernameAvailability(QString name, quint64 generation);
    QCoro::Task<bool> confirmUsernameChange(QString username);
    void setAvailability(bool checking, Availability availability);
    void showError(const QString &text);
    void copyUsername();

    Presentation m_presentation;
    std::optional<Watch<AuthService>> m_auth;
    ProfileTitleBar *m_bar = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QAbstractButton *m_setPhoto = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLineEdit *m_username = nullptr;
    QLabel *m_at = nullptr;
    UsernameStatusIcon *m_status = nullptr;
    QAbstractButton *m_copy = nullptr;
    QPlainTextEdit *m_bio = nullptr;
    QLabel *m_phone = nullptr;
    QAbstractButton *m_phoneLink = nullptr;
    QAbstractButton *m_colorRow = nullptr;
    QAbstractButton *m_qrRow = nullptr;
    QAbstractButton *m_done = nullptr;
    QList<QLabel *> m_hints;
    QList<QLabel *> m_labelsNeedingStyle;

    bool m_busy = false;
    QString m_storedUsername;
    bool m_checking = false;
    Availability m_availability = Availability::Unchecked;
    std::optional<QString> m_checkMessage;
    Timer *m_debounce;
    quint64 m_checkGeneration = 0;
};

} // namespace nimbrel
