#include "features/announcement/pages/announcement_detail_page.h"

namespace nimbrel {

AnnouncementDetailPage::AnnouncementDetailPage(qint64 announcementId,
                                               const std::optional<Announcement> &announcement, bool embedded,
                                               QWidget *parent)
    : PlaceholderPage(QStringLiteral("announcementDetailPage"), parent)
    , m_announcementId(announcementId)
    , m_announcement(announcement)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
