#include "features/call/pages/call_page.h"

namespace nimbrel {

CallPage::CallPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("callPage"), parent)
{
}

} // namespace nimbrel
