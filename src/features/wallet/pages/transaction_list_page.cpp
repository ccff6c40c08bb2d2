#include "features/wallet/pages/transaction_list_page.h"

namespace nimbrel {

TransactionListPage::TransactionListPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("transactionListPage"), parent)
{
}

} // namespace nimbrel
