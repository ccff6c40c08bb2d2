#include "features/wallet/pages/wallet_page.h"

namespace nimbrel {

WalletPage::WalletPage(bool embedded, QWidget *parent)
    : PlaceholderPage(QStringLiteral("walletPage"), parent)
    , m_embedded(embedded)
{
}

} // namespace nimbrel
