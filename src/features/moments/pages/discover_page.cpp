#include "features/moments/pages/discover_page.h"

namespace nimbrel {

DiscoverPage::DiscoverPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("discoverPage"), parent)
{
}

} // namespace nimbrel
