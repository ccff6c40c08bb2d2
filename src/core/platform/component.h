#pragma once

#include <QString>

#include <array>

namespace nimbrel {

// The native components the host registers, in registration order (each exactly once).
enum class Component : int {
    RtcEngine = 1,        // real-time voice and video engine bridge
    AudioPlayer,          // ringtone and voice-message playback
    Connectivity,         // network connectivity monitor
    FileDrop,             // files dropped onto the window
    DeviceInfo,           // the computer's name and platform
    EmojiPicker,          // system emoji picker support (not called by the application)
    FilePicker,           // choosing files to send, saving a received file
    OpenSavePanels,       // image picking for profiles, groups, moments, ...
    ImageCompression,     // compressing images before upload
    LocalNotifications,   // desktop notifications
    CredentialStore,      // the sign-in token and user id
    GallerySaver,         // saving images and videos to the user's pictures
    GlobalHotkeys,        // the application's keyboard shortcuts
    RtcMessageBridge,     // carries the RTC engine's calls and events
    ObjectDatabaseEngine, // the local store's engine
    LocalAuthentication,  // biometrics (not called by the application)
    BarcodeScanner,       // camera QR scanner
    PackageInfo,          // version and build number
    PhotoLibrary,         // picture library reader with thumbnails
    MicrophoneRecorder,   // voice notes
    ScreenInfo,           // display geometry for placing the window
    ShareSheet,           // sharing files and texts
    PreferenceStore,      // key-value settings and small caches
    SqliteAccess,         // the image file cache's index
    Tray,                 // tray icon and menu
    UrlLauncher,          // opening links outside the application
    VideoPlayer,          // video playback in the media viewers
    WakeLock,             // keeps the display awake during a call
    WebView,              // in-app browser and announcement detail
    WindowManager,        // size, position, title bar and close handling of the main window
};

inline constexpr int kComponentCount = 30;

// Every component in registration order.
constexpr std::array<Component, kComponentCount> allComponents()
{
    std::array<Component, kComponentCount> out{};
    for (int i = 0; i < kComponentCount; ++i) {
        out[std::size_t(i)] = Component(i + 1);
    }
    return out;
}

// The key a component is registered under (its implementing class's name).
QString componentKey(Component component);

} // namespace nimbrel
