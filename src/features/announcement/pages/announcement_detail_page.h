#pragma once

#include "features/announcement/announcement.h"
#include "shared/widgets/placeholder_page.h"

#include <QString>
#include <optional>

namespace nimbrel {

// One official announcement. Shows an empty page until the screen itself is built; keeps the values it was
// opened with.
class AnnouncementDetailPage : public PlaceholderPage {
    Q_OBJECT
public:
    AnnouncementDetailPage(qint64 announcementId, const std::optional<Announcement> &announcement,
                           bool embedded, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("announcementDetailPage"), parent)
        , m_announcementId(announcementId)
        , m_announcement(announcement)
        , m_embedded(embedded)
    {
    }

    qint64 announcementId() const { return m_announcementId; }
    const std::optional<Announcement> &announcement() const { return m_announcement; }
    bool embedded() const { return m_embedded; }

private:
    qint64 m_announcementId;
    std::optional<Announcement> m_announcement;
    bool m_embedded;
};

} // namespace nimbrel
