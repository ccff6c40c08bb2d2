#pragma once

#include "core/widgets/presentation.h"
#include "features/announcement/models/announcement.h"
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
                           Presentation presentation, QWidget *parent = nullptr)
        : PlaceholderPage(QStringLiteral("announcementDetailPage"), parent)
        , m_announcementId(announcementId)
        , m_announcement(announcement)
        , m_presentation(presentation)
    {
    }

    qint64 announcementId() const { return m_announcementId; }
    const std::optional<Announcement> &announcement() const { return m_announcement; }
    Presentation presentation() const { return m_presentation; }

private:
    qint64 m_announcementId;
    std::optional<Announcement> m_announcement;
    Presentation m_presentation;
};

} // namespace nimbrel
