#include "features/settings/pages/settings_page.h"

namespace nimbrel {

SettingsPage::SettingsPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("settingsPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
