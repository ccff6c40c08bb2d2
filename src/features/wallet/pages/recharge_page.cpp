#include "features/wallet/pages/recharge_page.h"

namespace nimbrel {

RechargePage::RechargePage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("rechargePage"), parent)
{
}

} // namespace nimbrel
