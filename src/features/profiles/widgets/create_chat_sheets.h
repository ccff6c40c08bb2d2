#pragma once

// The sheets that create a group or a channel, opened from the conversation list's create menu and
// from the contacts screen. Both return at once; the sheet closes by itself once the conversation
// exists (and opens it), and stays open with what was entered when the server refuses:
//
//   showCreateGroupSheet(this);
//
// A group's members are chosen among the user's one-to-one conversations (pinned first). A group
// without a picked picture gets the grid of its members' avatars (group_grid_avatar.h).

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace nimbrel {

struct ChatListState;
class LazyListView;
class ProgressSpinner;
class MemberOptionsModel;
class AvatarTile;
class TypeOptionRow;

void showCreateGroupSheet(QWidget *context);
void showCreateChannelSheet(QWidget *context);

// One candidate member of a new group: the peer of a one-to-one conversation.
struct MemberOption {
    std::optional<QString> avatar;
    bool online = false;
    QString name;
    std::optional<QString> nicknameColor;
    QString userId; // the peer's id, else its uuid
    QString uuid;

    bool operator==(const MemberOption &) const = default;
};

// The one-to-one conversations with a peer uuid, pinned first, in list order (no de-duplication).
QList<MemberOption> memberOptionsOf(const ChatListState &state);

inline constexpr int kChatNameMaxLength = 32;

// The header row and the create button's look, shared by both sheets.
class CreateSheetBase : public QWidget {
    Q_OBJECT
public:
    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QAbstractButton *avatarTile() const;
    bool isCreating() const { return m_creating; }
    const std::optional<QString> &avatarPath() const { return m_avatarPath; }
    bool isPublic() const { return m_public; }
    void setPublic(bool isPublic);
    virtual bool isCreatable() const = 0;

    QSize sizeHint() const override;

protected:
    CreateSheetBase(QString titleKey, QString cropTitleKey, double heightShare, bool isPublic,
                    QWidget *parent);

    // The header, then the avatar tile and the name field; the subclass adds the rest below.
    void buildTop(bool roundTile);
    void addTypeOptions(const QString &publicTitle, const QString &publicSubtitle,
                        const QString &privateTitle, const QString &privateSubtitle);
    void refreshCreateButton();
    void setCreating(bool creating);
    // Closes the sheet and shows the conversation.
    void openCreated(const QString &chatId, const QString &name, bool isChannel);
    void showRefusal(const QString &failedKey, const std::optional<QString> &refusal);
    QCoro::Task<std::optional<QString>> uploadAvatar(QString path);
    virtual QCoro::Task<> create() = 0;
    virtual void retranslate();

    QVBoxLayout *m_body;

private:
    QCoro::Task<> pickAvatar();

    QString m_titleKey;
    QString m_cropTitleKey;
    double m_heightShare;
    bool m_creating = false;
    bool m_public;
    std::optional<QString> m_avatarPath;
    QAbstractButton *m_cancel = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_create = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    AvatarTile *m_tile = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_counter = nullptr;
    QList<TypeOptionRow *> m_typeRows;
};

class CreateGroupSheet : public CreateSheetBase {
    Q_OBJECT
public:
    explicit CreateGroupSheet(QWidget *parent = nullptr);
    ~CreateGroupSheet() override;

    bool isCreatable() const override;
    const QList<MemberOption> &options() const { return m_options; }
    // Selected uuids in selection order.
    const QStringList &selected() const { return m_selected; }
    // Adds the member at the end of the selection, or removes it.
    void toggleMember(const QString &uuid);
    LazyListView *memberList() const { return m_list; }
    QWidget *selectedStrip() const { return m_strip; }

protected:
    QCoro::Task<> create() override;
    void retranslate() override;

private:
    void setOptions(const QList<MemberOption> &options);
    void selectionChanged();
    void rebuildStrip();
    QCoro::Task<std::optional<QString>> gridAvatar();

    QList<MemberOption> m_options;
    QStringList m_selected;
    MemberOptionsModel *m_model;
    LazyListView *m_list;
    QLabel *m_empty;
    QLabel *m_selectLabel;
    QLabel *m_countLabel;
    QScrollArea *m_strip;
    QWidget *m_stripDivider;
    Subscription m_chats;
};

class CreateChannelSheet : public CreateSheetBase {
    Q_OBJECT
public:
    explicit CreateChannelSheet(QWidget *parent = nullptr);

    bool isCreatable() const override;
    QPlainTextEdit *descriptionField() const { return m_description; }

protected:
    QCoro::Task<> create() override;
    void retranslate() override;

private:
    QPlainTextEdit *m_description;
};

} // namespace nimbrel
