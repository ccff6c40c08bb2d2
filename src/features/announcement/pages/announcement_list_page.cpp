#include "features/announcement/pages/announcement_list_page.h"

namespace nimbrel {

AnnouncementListPage::AnnouncementListPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("announcementListPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
