// The wallet in the desktop home's right-hand panel.
#include "core/widgets/presentation.h"
#include "features/wallet/pages/wallet_page.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

// Registers the embedded variant of the wallet page for this panel type. The request is not looked
// at, and each build returns a new page created without a parent.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsWallet,
                       .key = u"settings_wallet"_s,
                       .titleKey = u"ui_wallet"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new WalletPage(Presentation::Embedded);
                       }});

} // namespace nimbrel
