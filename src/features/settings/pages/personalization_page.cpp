#include "features/settings/pages/personalization_page.h"

namespace nimbrel {

PersonalizationPage::PersonalizationPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("personalizationPage"), parent)
{
}

} // namespace nimbrel
