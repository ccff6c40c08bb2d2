/*
 * Builds one native service for each component and hands it to the plugin registry. The short
 * registerGeneratedPlugins() fills in the standard folders and calls the long one, which prepares
 * the folders, passes them to the registry and then registers what createService() returns. A
 * component without an implementation, or without the main window it needs, gets an
 * UnavailableService, so it still has an entry.
 */
#include "register_plugins.h"

#include "freedesktop_notifications.h"
#include "freedesktop_wake_lock.h"
#include "gst_rtc_engine.h"
#include "json_preference_store.h"
#include "keychain_credential_store.h"
#include "linux_audio_player.h"
#include "linux_barcode_scanner.h"
#include "linux_file_picker.h"
#include "linux_gallery_saver.h"
#include "linux_global_hotkeys.h"
#include "linux_image_compression.h"
#include "linux_image_picker.h"
#include "linux_microphone_recorder.h"
#include "linux_photo_library.h"
#include "linux_share_sheet.h"
#include "linux_system_services.h"
#include "linux_tray_icon.h"
#include "linux_video_player.h"
#include "linux_web_view.h"
#include "linux_window_manager.h"

#include <core/platform/plugin_registry.h>

#include <QStandardPaths>

namespace nimbrel::host {
namespace {

// Never returns null: every path ends in a concrete service or in an UnavailableService carrying
// the same component. The caller receives ownership. `mainWindow` may be null, and a new component
// that needs it has to handle that case here.
std::unique_ptr<NativeService> createService(Component component, const AppDirectories &dirs,
                                             QWidget *mainWindow)
{
    switch (component) {
    case Component::Connectivity:
        return std::make_unique<LinuxConnectivityService>();
    case Component::CredentialStore:
        return std::make_unique<KeychainCredentialStore>();
    case Component::DeviceInfo:
        return std::make_unique<LinuxDeviceInfoService>();
    case Component::PackageInfo:
        return std::make_unique<LinuxPackageInfoService>();
    case Component::ScreenInfo:
        return std::make_unique<LinuxScreenInfoService>();
    case Component::PreferenceStore:
        // Lives in the support folder passed in, so a caller with its own AppDirectories also gets
        // its own preferences file.
        return std::make_unique<JsonPreferenceStore>(dirs.support + QStringLiteral("/preferences.json"));
    case Component::UrlLauncher:
        return std::make_unique<LinuxUrlLauncherService>();
    case Component::LocalNotifications:
        return std::make_unique<FreedesktopNotifications>(dirs.cache);
    case Component::Tray:
        return std::make_unique<LinuxTrayIcon>();
    case Component::GlobalHotkeys:
        // The shortcuts are built on the main window, so without one the component is registered
        // as unavailable.
        if (mainWindow) {
            return std::make_unique<LinuxGlobalHotkeys>(mainWindow);
        }
        return std::make_unique<UnavailableService>(component);
    case Component::FilePicker:
        // Unlike the shortcuts and the window manager, the picker is created even when the window
        // is null.
        return std::make_unique<LinuxFilePicker>(mainWindow);
    case Component::WindowManager:
        if (mainWindow) {
            return std::make_unique<LinuxWindowManager>(mainWindow);
        }
        return std::make_unique<UnavailableService>(component);
    // The local store's engine (SQLite) is linked into the application; the entry reports it present.
    case Component::ObjectDatabaseEngine:
        return std::make_unique<NativeService>(component);
    case Component::ImageCompression:
        return std::make_unique<LinuxImageCompression>();
    case Component::OpenSavePanels:
        return std::make_unique<LinuxImagePicker>(dirs.temporary);
    case Component::ShareSheet:
        return std::make_unique<LinuxShareSheet>();
    case Component::WebView:
        return std::make_unique<LinuxWebViewService>();
    case Component::VideoPlayer:
        return std::make_unique<LinuxVideoPlayer>();
    case Component::GallerySaver:
        return std::make_unique<LinuxGallerySaver>();
    case Component::PhotoLibrary:
        // Pictures and movies are the user's own folders, asked from Qt and independent of `dirs`;
        // only the temporary folder follows the directories passed in.
        return std::make_unique<LinuxPhotoLibrary>(
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), dirs.temporary);
    case Component::BarcodeScanner:
        return std::make_unique<LinuxBarcodeScannerService>();
    case Component::AudioPlayer:
        return std::make_unique<LinuxAudioPlayer>();
    case Component::WakeLock:
        return std::make_unique<FreedesktopWakeLock>();
    case Component::RtcEngine:
        return std::make_unique<GstRtcEngineService>();
    case Component::MicrophoneRecorder:
        return std::make_unique<LinuxMicrophoneRecorderService>();
    default:
        // Not implemented on this platform yet: registered all the same, found as not available.
        return std::make_unique<UnavailableService>(component);
    }
}

} // namespace

// Passing an AppDirectories as the second argument selects the overload below, so this call does
// not recurse.
void registerGeneratedPlugins(PluginRegistry &registry, QWidget *mainWindow)
{
    registerGeneratedPlugins(registry, AppDirectories::standard(), mainWindow);
}

void registerGeneratedPlugins(PluginRegistry &registry, const AppDirectories &directories,
                              QWidget *mainWindow)
{
    // The folders come before the loop because several services are constructed with paths inside
    // them.
    directories.ensureCreated();
    registry.setDirectories(directories);
    for (Component component : allComponents()) {
        // The service moves into the registry, which owns it from here on; nothing in this
        // function keeps a pointer to it.
        registry.registerService(createService(component, directories, mainWindow));
    }
}

} // namespace nimbrel::host
