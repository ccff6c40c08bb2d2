#include "features/auth/pages/login_page.h"

namespace nimbrel {

LoginPage::LoginPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("loginPage"), parent)
{
}

} // namespace nimbrel
