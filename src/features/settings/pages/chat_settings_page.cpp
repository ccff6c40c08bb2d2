#include "features/settings/pages/chat_settings_page.h"

namespace nimbrel {

ChatSettingsPage::ChatSettingsPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("chatSettingsPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
