#include "features/announcement/widgets/announcement_entry_tile.h"

namespace nimbrel {

AnnouncementEntryTile::AnnouncementEntryTile(std::function<void()> onTap, Presentation presentation,
                                             QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_presentation(presentation)
{
    setObjectName(QStringLiteral("announcementEntryTile"));
    setFixedHeight(0);
}

void AnnouncementEntryTile::setSelected(bool selected)
{
    m_selected = selected;
}

void AnnouncementEntryTile::tap()
{
    if (m_onTap) {
        m_onTap();
    }
}

} // namespace nimbrel
