/*
 * Passes a fixed identifying string to the placeholder base and stores the user id, the embedded
 * flag and the optional name, avatar and chat id.
 */
#include "features/chat/pages/user_profile_page.h"

namespace nimbrel {

UserProfilePage::UserProfilePage(const QString &userId, const std::optional<QString> &name,
                                 const std::optional<QString> &avatar, const std::optional<QString> &chatId,
                                 bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("userProfilePage"), parent)
    , m_userId(userId)
    , m_name(name)
    , m_avatar(avatar)
    , m_chatId(chatId)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
