/*
 * Wraps the desktop home in a layout without margins, so that the child fills the page and follows
 * its size.
 */
#include "features/home/home_page.h"

#include "features/home/home_desktop_page.h"

#include <QVBoxLayout>

namespace nimbrel {

HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_desktop(new HomeDesktopPage(this))
{
    setObjectName(QStringLiteral("homePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_desktop);
}

} // namespace nimbrel
