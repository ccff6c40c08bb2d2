/*
 * Gives panel types their text names, bare or with the type's prefix, by using the enum's value as
 * an index into a table.
 */
#include "shared/navigation/desktop_panel_type.h"

#include <array>

namespace nimbrel {

namespace {

// Position is the only link to the enum, so the order must match it. A surplus name fails to
// compile, but a missing one leaves a null pointer at the end.
constexpr std::array<const char16_t *, kDesktopPanelTypeCount> kNames = {
    u"none",
    u"userProfile",
    u"groupProfile",
    u"channelProfile",
    u"search",
    u"searchUsers",
    u"friendRequests",
    u"momentDetail",
    u"momentPublish",
    u"momentNotifications",
    u"momentSearch",
    u"settingsProfile",
    u"settingsNotification",
    u"settingsPrivacy",
    u"settingsDataStorage",
    u"settingsChatSettings",
    u"settingsDevices",
    u"settingsStickers",
    u"settingsFaq",
    u"settingsAbout",
    u"settingsWallet",
    u"settingsQrCode",
    u"groupEdit",
    u"channelEdit",
    u"announcements",
};

} // namespace

QString desktopPanelTypeValueName(DesktopPanelType type)
{
    const int index = int(type);
    if (index < 0 || index >= kDesktopPanelTypeCount) {
        // A value outside the enum's range is named "none" instead of reading past the table.
        return QString::fromUtf16(kNames[0]);
    }
    return QString::fromUtf16(kNames[std::size_t(index)]);
}

QString desktopPanelTypeName(DesktopPanelType type)
{
    return QStringLiteral("DesktopPanelType.") + desktopPanelTypeValueName(type);
}

} // namespace nimbrel
