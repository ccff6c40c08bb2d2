// The settings screens in the desktop home's right-hand panel.
#include "core/widgets/presentation.h"
#include "features/settings/pages/chat_settings_page.h"
#include "features/settings/pages/data_storage_page.h"
#include "features/settings/pages/devices_page.h"
#include "features/settings/pages/faq_page.h"
#include "features/settings/pages/my_qr_code_body.h"
#include "features/settings/pages/notification_settings_page.h"
#include "features/settings/pages/privacy_settings_page.h"
#include "features/settings/pages/profile_page.h"
#include "features/settings/pages/stickers_page.h"
#include "features/settings/panels/desktop_about_panel.h"
#include "shared/navigation/desktop_panel_registry.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

// Each entry in this list pairs a DesktopPanelType with a text key, a title key and a builder. The
// fields are designated initialisers, so C++ requires them in the order the struct declares them:
// type, key, titleKey, build. The builder captures nothing and ignores the request it is given, so
// a settings panel cannot depend on arguments from whoever opens it.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsProfile,
                       .key = u"settings_profile"_s,
                       .titleKey = u"profile"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           // The widget is created without a parent, so whoever calls the builder
                           // has to take ownership of it or give it a parent. Every call makes a
                           // new page; nothing here keeps or reuses an earlier one.
                           return new ProfilePage(Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsNotification,
                       .key = u"settings_notification"_s,
                       .titleKey = u"notification_settings"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new NotificationSettingsPage(Presentation::Embedded);
                       }});
// The title key is a separate name from the panel key and cannot be derived from it: here
// settings_privacy goes with ui_privacy_security.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsPrivacy,
                       .key = u"settings_privacy"_s,
                       .titleKey = u"ui_privacy_security"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new PrivacySettingsPage(Presentation::Embedded);
                       }});
// Three spellings meet in this entry: the type says settingsDataStorage, the key settings_data and
// the title data_storage. Change one without assuming that the others follow.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsDataStorage,
                       .key = u"settings_data"_s,
                       .titleKey = u"data_storage"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new DataStoragePage(Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsChatSettings,
                       .key = u"settings_chat"_s,
                       .titleKey = u"chat_settings"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new ChatSettingsPage(Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsDevices,
                       .key = u"settings_devices"_s,
                       .titleKey = u"devices"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new DevicesPage(Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsStickers,
                       .key = u"settings_stickers"_s,
                       .titleKey = u"stickers_emoji"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new StickersPage(Presentation::Embedded);
                       }});
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsFaq,
                       .key = u"settings_faq"_s,
                       .titleKey = u"faq"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new FAQPage(Presentation::Embedded);
                       }});
// The only entry without a titleKey, which therefore keeps its default value. DesktopAboutPanel
// carries its own title bar with a back button, so the heading comes from the widget itself.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsAbout,
                       .key = u"settings_about"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           // No Presentation argument, unlike the other nine builders: this widget
                           // exists only as a side panel and has no second form to choose. Its
                           // parent defaults to null.
                           return new DesktopAboutPanel;
                       }});
// Builds a body widget rather than one of the page classes, but under the same contract as the
// other entries.
NIMBREL_DESKTOP_PANEL({.type = DesktopPanelType::settingsQrCode,
                       .key = u"settings_qrcode"_s,
                       .titleKey = u"my_qr_code"_s,
                       .build = [](const DesktopPanelRequest &) -> QWidget * {
                           return new MyQrCodeBody(Presentation::Embedded);
                       }});

} // namespace nimbrel
