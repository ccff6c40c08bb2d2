#pragma once

#include <QString>

namespace nimbrel {

// What the right-hand panel of the desktop home shows. The order is fixed: a value's position is
// its index.
enum class DesktopPanelType {
    none,
    userProfile,
    groupProfile,
    channelProfile,
    search,
    searchUsers,
    friendRequests,
    momentDetail,
    momentPublish,
    momentNotifications,
    momentSearch,
    settingsProfile,
    settingsNotification,
    settingsPrivacy,
    settingsDataStorage,
    settingsChatSettings,
    settingsDevices,
    settingsStickers,
    settingsFaq,
    settingsAbout,
    settingsWallet,
    settingsQrCode,
    groupEdit,
    channelEdit,
    announcements,
};

inline constexpr int kDesktopPanelTypeCount = int(DesktopPanelType::announcements) + 1;

// The value's own name, for example "settingsPrivacy".
QString desktopPanelTypeValueName(DesktopPanelType type);
// "DesktopPanelType." followed by the value's name.
QString desktopPanelTypeName(DesktopPanelType type);

} // namespace nimbrel
