#pragma once

// The conversation's top strip: the back button (a gap when embedded), the name block (title, emoji
// status, official badge, subtitle) and the avatar. The screen feeds it what it watches and runs the
// profile opening when it is tapped:
//
//   auto *header = new ConversationHeader({.chatId = id, .name = name, .type = ChatType::Group}, back);
//   header->setDetails(detailsState);
//   header->setTypingCount(2);
//   connect(header, &ConversationHeader::infoRequested, page, &ChatDetailPage::showChatInfo);
//
// The strip is a translucent fill rather than a live blur of the messages behind it: a blur of the
// whole width on every scrolled frame costs more than the list's frame budget allows.

#include "core/models/chat_type.h"
#include "features/chat/providers/chat_detail_provider.h"

#include <QSet>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace nimbrel {

class AvatarWidget;
class ColoredNameWidget;
class EmojiStatusWidget;
class OfficialBadgeStatic;
struct ChatItem;

class ConversationHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentHeight = 50; // px
    static constexpr int kAvatarSize = 34;    // px
    static constexpr int kTitlePx = 17;
    static constexpr int kSubtitlePx = 13;
    static constexpr int kEmojiStatusSize = 16; // px
    static constexpr double kFillOpacity = 0.78;

    struct Args {
        QString chatId;
        QString name;
        std::optional<QString> avatar;
        ChatType type = ChatType::Private;
    };

    // `leading` is the back button or the embedded gap; the header takes it over.
    ConversationHeader(Args args, QWidget *leading, QWidget *parent = nullptr);

    void setDetails(const ChatDetailState &details);
    void setTypingCount(int count);
    void setOfficialSets(QSet<QString> users, QSet<QString> chats);
    // The conversation list's row, read when the avatar is built.
    void setListRow(std::optional<ChatItem> row);
    // Everything again (theme or language changed).
    void rebuild();

    // For tests: what is shown.
    QString titleText() const;
    QString subtitleText() const;
    bool showsOfficialBadge() const;
    AvatarWidget *avatar() const { return m_avatar; }
    QWidget *nameBlock() const { return m_nameBlock; }

Q_SIGNALS:
    // The name block or the avatar was clicked.
    void infoRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildSubtitle();
    void rebuildAvatar();

    Args m_args;
    ChatDetailState m_details;
    int m_typingCount = 0;
    QSet<QString> m_officialUsers;
    QSet<QString> m_officialChats;
    std::shared_ptr<ChatItem> m_row;

    QWidget *m_nameBlock = nullptr;
    ColoredNameWidget *m_title = nullptr;
    EmojiStatusWidget *m_emojiStatus = nullptr;
    OfficialBadgeStatic *m_badge = nullptr;
    QLabel *m_subtitle = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QHBoxLayout *m_titleRow = nullptr;
    QString m_emoji;
};

} // namespace nimbrel
