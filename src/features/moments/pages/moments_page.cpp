#include "features/moments/pages/moments_page.h"

namespace nimbrel {

MomentsPage::MomentsPage(bool desktopMode, bool showBackButton, QWidget *parent)
    : PlaceholderPage(QStringLiteral("momentsPage"), parent)
    , m_desktopMode(desktopMode)
    , m_showBackButton(showBackButton)
{
}

} // namespace nimbrel
