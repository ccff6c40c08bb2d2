/*
 * Passes a fixed identifying string to the placeholder base and stores the group id, optional
 * name, optional avatar and embedded flag.
 */
#include "features/chat/pages/group_profile_page.h"

namespace nimbrel {

GroupProfilePage::GroupProfilePage(const QString &groupId, const std::optional<QString> &name,
                                   const std::optional<QString> &avatar, bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("groupProfilePage"), parent)
    , m_groupId(groupId)
    , m_name(name)
    , m_avatar(avatar)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
