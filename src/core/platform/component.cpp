/*
 * Maps each component to a fixed text key ending in "Plugin". The function keeps no state and the
 * same component gives the same key on every call.
 */
#include "core/platform/component.h"

namespace nimbrel {

QString componentKey(Component component)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a component added without a key.
    switch (component) {
    case Component::RtcEngine:
        return QStringLiteral("RtcEnginePlugin");
    case Component::AudioPlayer:
        return QStringLiteral("AudioPlayerPlugin");
    case Component::Connectivity:
        return QStringLiteral("ConnectivityPlugin");
    case Component::FileDrop:
        return QStringLiteral("FileDropPlugin");
    case Component::DeviceInfo:
        return QStringLiteral("DeviceInfoPlugin");
    case Component::EmojiPicker:
        return QStringLiteral("EmojiPickerPlugin");
    case Component::FilePicker:
        return QStringLiteral("FilePickerPlugin");
    // The key can't be derived from the enumerator's name: this one is singular, and
    // GlobalHotkeys, RtcMessageBridge, ObjectDatabaseEngine and LocalAuthentication also have keys
    // that differ from their names. Look a key up here rather than building it from the name.
    case Component::OpenSavePanels:
        return QStringLiteral("OpenSavePanelPlugin");
    case Component::ImageCompression:
        return QStringLiteral("ImageCompressionPlugin");
    case Component::LocalNotifications:
        return QStringLiteral("LocalNotificationsPlugin");
    case Component::CredentialStore:
        return QStringLiteral("CredentialStorePlugin");
    case Component::GallerySaver:
        return QStringLiteral("GallerySaverPlugin");
    case Component::GlobalHotkeys:
        return QStringLiteral("HotkeyPlugin");
    case Component::RtcMessageBridge:
        return QStringLiteral("RtcBridgePlugin");
    case Component::ObjectDatabaseEngine:
        return QStringLiteral("ObjectStoreEnginePlugin");
    case Component::LocalAuthentication:
        return QStringLiteral("LocalAuthPlugin");
    case Component::BarcodeScanner:
        return QStringLiteral("BarcodeScannerPlugin");
    case Component::PackageInfo:
        return QStringLiteral("PackageInfoPlugin");
    case Component::PhotoLibrary:
        return QStringLiteral("PhotoLibraryPlugin");
    case Component::MicrophoneRecorder:
        return QStringLiteral("MicrophoneRecorderPlugin");
    case Component::ScreenInfo:
        return QStringLiteral("ScreenInfoPlugin");
    case Component::ShareSheet:
        return QStringLiteral("ShareSheetPlugin");
    case Component::PreferenceStore:
        return QStringLiteral("PreferenceStorePlugin");
    case Component::SqliteAccess:
        return QStringLiteral("SqliteAccessPlugin");
    case Component::Tray:
        return QStringLiteral("TrayPlugin");
    case Component::UrlLauncher:
        return QStringLiteral("UrlLauncherPlugin");
    case Component::VideoPlayer:
        return QStringLiteral("VideoPlayerPlugin");
    case Component::WakeLock:
        return QStringLiteral("WakeLockPlugin");
    case Component::WebView:
        return QStringLiteral("WebViewPlugin");
    case Component::WindowManager:
        return QStringLiteral("WindowManagerPlugin");
    }
    // Reached only by a value without a case above. All such values share this one key, so two of
    // them could not be told apart by it; a new component needs its own case.
    return QStringLiteral("UnknownPlugin");
}

} // namespace nimbrel
