#pragma once

#include "features/chat/chat_type.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// The conversation screen. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class ChatDetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    ChatDetailPage(const QString &chatId, const QString &name, const std::optional<QString> &avatar,
                   ChatType chatType, const std::optional<QString> &action, bool embedded,
                   QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("chatDetailPage"), parent)
        , m_chatId(chatId)
        , m_name(name)
        , m_avatar(avatar)
        , m_chatType(chatType)
        , m_action(action)
        , m_embedded(embedded)
    {
    }

    const QString &chatId() const { return m_chatId; }
    const QString &name() const { return m_name; }
    const std::optional<QString> &avatar() const { return m_avatar; }
    ChatType chatType() const { return m_chatType; }
    const std::optional<QString> &action() const { return m_action; }
    bool embedded() const { return m_embedded; }

private:
    QString m_chatId;
    QString m_name;
    std::optional<QString> m_avatar;
    ChatType m_chatType;
    std::optional<QString> m_action;
    bool m_embedded;
};

} // namespace nimbrel
