#pragma once

// The editor of a group's or a channel's settings: avatar, name, description, public or private, the
// public username, approval for joining and, for groups, what members may do. Nothing is sent until
// the user saves; the fields are filled once, from the details (or the conversation's row alone
// when they failed). As a page or in the desktop home's right-hand panel:
//
//   auto *editor = new GroupEditPage(chatId, Presentation::Embedded);

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/chat_item.h"
#include "features/profiles/utils/group_edit_rules.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace nimbrel {

class AvatarWidget;
class ProgressSpinner;

class GroupEditPage : public QWidget {
    Q_OBJECT
public:
    GroupEditPage(const QString &chatId, Presentation presentation, QWidget *parent = nullptr);
    ~GroupEditPage() override;

    const QString &chatId() const { return m_chatId; }
    Presentation presentation() const { return m_presentation; }

    // What the page shows (tests).
    enum class Screen { Loading, NotFound, Editor };
    Screen screen() const;
    bool isChannel() const;
    bool isLoaded() const { return m_loaded; }
    bool filledFromDetails() const { return m_fromDetails; }
    bool isBusy() const { return m_busy; }
    GroupEditValues values() const;
    bool usernameValid() const { return m_usernameValid; }
    bool checkingUsername() const { return m_checkingUsername; }
    const std::optional<QString> &usernameError() const { return m_usernameError; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLineEdit *usernameField() const { return m_username; }
    QLabel *nameCounter() const { return m_nameCounter; }
    QLabel *descriptionCounter() const { return m_descriptionCounter; }
    QAbstractButton *saveButton() const { return m_save; }

    // The editor's choices, as its rows set them.
    void setPublic(bool isPublic);
    void setJoinApproval(bool on);
    enum class Permission { MuteAll, SendMedia, SendLinks, AddMembers, PinMessages, ViewProfile };
    // The value the permission's switch shows, and whether it may be toggled.
    bool permissionShown(Permission permission) const;
    bool permissionEnabled(Permission permission) const;
    void togglePermission(Permission permission, bool shown);

    // The avatar: the sheet's entries, as it runs them.
    enum class AvatarAction { TakePhoto, Gallery, DeletePhoto };
    QList<AvatarAction> avatarActions() const;
    QCoro::Task<> changeAvatar();
    QCoro::Task<> runAvatarAction(AvatarAction action);
    QCoro::Task<> cropAndUploadAvatar(QString path);
    QCoro::Task<> uploadGroupAvatar(QString file);
    const std::optional<QString> &newAvatar() const { return m_newAvatar; }

    QCoro::Task<> saveChanges();

private:
    void onDetailsChanged();
    void loadChatData(const std::optional<wire::Chat> &chat);
    void showScreen();
    void buildEditor();
    void applyTheme();
    void checkUsername(const QString &text);
    void onUsernameEdited(const QString &text);
    void refreshUsernameStatus();
    void refreshCounters();
    void refreshAvatar();
    void setBusy(bool busy);
    void rebuildChoices();
    void close();
    void showSnack(const QString &text, bool red = false);

    QString m_chatId;
    Presentation m_presentation;
    Watch<ChatDetailNotifier> m_details;
    std::optional<ChatItem> m_row;
    bool m_loaded = false;
    bool m_fromDetails = false;
    GroupEditValues m_values;
    bool m_usernameValid = true;
    bool m_checkingUsername = false;
    std::optional<QString> m_usernameError;
    std::optional<QString> m_newAvatar;
    bool m_busy = false;

    QStackedWidget *m_stack;
    QWidget *m_editor = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_username = nullptr;
    QLabel *m_nameCounter = nullptr;
    QLabel *m_descriptionCounter = nullptr;
    QLabel *m_usernameErrorLabel = nullptr;
    QWidget *m_usernameCard = nullptr;
    QWidget *m_usernameStatus = nullptr;
    QAbstractButton *m_save = nullptr;
    ProgressSpinner *m_saveSpinner = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QWidget *m_avatarBusy = nullptr;
    // Bring the choice rows, switches and tiles to the values held.
    QList<std::function<void()>> m_refreshRows;
};

} // namespace nimbrel
