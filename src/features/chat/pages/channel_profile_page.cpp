/*
 * Passes the page's fixed identifying string to the placeholder base and stores the channel id,
 * optional name, optional avatar and embedded flag.
 */
#include "features/chat/pages/channel_profile_page.h"

namespace nimbrel {

ChannelProfilePage::ChannelProfilePage(const QString &channelId, const std::optional<QString> &name,
                                       const std::optional<QString> &avatar, bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("channelProfilePage"), parent)
    , m_channelId(channelId)
    , m_name(name)
    , m_avatar(avatar)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
