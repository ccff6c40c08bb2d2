#pragma once

#include "core/models/chat_type.h"
#include "core/widgets/presentation.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// What a conversation is opened with:
//
//   new ChatDetailPage({.chatId = id, .name = name, .chatType = ChatType::Group,
//                       .presentation = Presentation::Embedded});
struct ChatDetailArgs {
    QString chatId;
    QString name;
    std::optional<QString> avatar;
    ChatType chatType = ChatType::Private;
    // What to do once it is open (the route's "action" query), if anything.
    std::optional<QString> action;
    Presentation presentation = Presentation::Standalone;
};

// The conversation screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with. It already tells the conversation list which conversation is on screen: while shown
// the conversation counts nothing unread and is marked read; leaving marks it read once more.
class ChatDetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ChatDetailPage(ChatDetailArgs args, QWidget *parent = nullptr);
    ~ChatDetailPage() override;

    const ChatDetailArgs &args() const { return m_args; }
    const QString &chatId() const { return m_args.chatId; }
    const QString &name() const { return m_args.name; }
    const std::optional<QString> &avatar() const { return m_args.avatar; }
    ChatType chatType() const { return m_args.chatType; }
    const std::optional<QString> &action() const { return m_args.action; }
    Presentation presentation() const { return m_args.presentation; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ChatDetailArgs m_args;
};

} // namespace nimbrel
