#include "features/wallet/pages/set_pay_password_page.h"

namespace nimbrel {

SetPayPasswordPage::SetPayPasswordPage(bool hasPassword, QWidget *parent)
    : PlaceholderPage(QStringLiteral("setPayPasswordPage"), parent)
    , m_hasPassword(hasPassword)
{
}

} // namespace nimbrel
