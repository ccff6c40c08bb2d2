/*
 * Sets up the announcement placeholder page under its fixed identifying string and stores the
 * channel id and name.
 */
#include "features/chat/pages/official_announcement_page.h"

namespace nimbrel {

OfficialAnnouncementPage::OfficialAnnouncementPage(const QString &channelId, const QString &name,
                                                   QWidget *parent)
    : PlaceholderPage(QStringLiteral("officialAnnouncementPage"), parent)
    , m_channelId(channelId)
    , m_name(name)
{
}

} // namespace nimbrel
