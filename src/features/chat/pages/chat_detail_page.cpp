#include "features/chat/pages/chat_detail_page.h"

namespace nimbrel {

ChatDetailPage::ChatDetailPage(const QString &chatId, const QString &name,
                               const std::optional<QString> &avatar, ChatType chatType,
                               const std::optional<QString> &action, bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("chatDetailPage"), parent)
    , m_chatId(chatId)
    , m_name(name)
    , m_avatar(avatar)
    , m_chatType(chatType)
    , m_action(action)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
