/*
 * Fills the page with the desktop home, then reads the sticker warm-up provider for its effect
 * alone; the result is not used.
 */
#include "features/home/pages/home_page.h"

#include "core/state/provider_container.h"
#include "core/utils/check.h"
#include "features/home/pages/home_desktop_page.h"
#include "features/stickers/providers/sticker_provider.h"

#include <QVBoxLayout>

namespace nimbrel {

HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_desktop(new HomeDesktopPage(this))
{
    setObjectName(QStringLiteral("homePage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In place before the container check, so the layout is complete even when the constructor
    // returns there.
    layout->addWidget(m_desktop);
    // The first read of an account starts the sticker warm-up.
    NIMBREL_CHECK(hasProviderContainer(), return );
    providerContainer().read(stickerWarmupProvider);
}

} // namespace nimbrel
