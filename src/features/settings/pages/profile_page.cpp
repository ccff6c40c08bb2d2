#include "features/settings/pages/profile_page.h"

namespace nimbrel {

ProfilePage::ProfilePage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("profilePage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
