#include "features/auth/pages/register_page.h"

namespace nimbrel {

RegisterPage::RegisterPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("registerPage"), parent)
{
}

} // namespace nimbrel
