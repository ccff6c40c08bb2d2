/*
 * Passes the page's name and parent on to PlaceholderPage.
 */
#include "features/home/home_desktop_page.h"

namespace nimbrel {

HomeDesktopPage::HomeDesktopPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("homeDesktopPage"), parent)
{
}

} // namespace nimbrel
