#include "features/wallet/pages/withdraw_page.h"

namespace nimbrel {

WithdrawPage::WithdrawPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("withdrawPage"), parent)
{
}

} // namespace nimbrel
