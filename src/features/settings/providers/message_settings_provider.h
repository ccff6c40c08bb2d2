#pragma once

// How messages show and which media download by themselves, for the whole process (the device's
// choice, kept across sign-outs); the chat settings page edits them.
//
//   auto watch = providerContainer().watch(messageSettingsProvider, [this] { rebuild(); });
//   const MessageSettings &settings = watch->state();
//   spawn(u"Settings", watch->setFontSize(18));
//
// Each setter changes the state at once, then stores its own key; the stored values are read when
// the holder is made.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace nimbrel {

struct MessageSettings {
    static constexpr double kDefaultFontSize = 16.0;

    bool showPreview = true;
    bool showLinkPreview = true;
    bool autoDownloadImages = true;
    bool autoDownloadVideos = false;
    bool autoPlayGif = true;
    double fontSize = kDefaultFontSize; // logical points

    bool operator==(const MessageSettings &) const = default;
};

class MessageSettingsNotifier : public Notifier<MessageSettings> {
    Q_OBJECT
public:
    static constexpr auto kShowPreviewKey = "msg_show_preview";
    static constexpr auto kShowLinkPreviewKey = "msg_show_link_preview";
    static constexpr auto kAutoDownloadImagesKey = "msg_auto_download_images";
    static constexpr auto kAutoDownloadVideosKey = "msg_auto_download_videos";
    static constexpr auto kAutoPlayGifKey = "msg_auto_play_gif";
    static constexpr auto kFontSizeKey = "msg_font_size";

    MessageSettingsNotifier();

    QCoro::Task<> setShowPreview(bool value);
    QCoro::Task<> setShowLinkPreview(bool value);
    QCoro::Task<> setAutoDownloadImages(bool value);
    QCoro::Task<> setAutoDownloadVideos(bool value);
    QCoro::Task<> setAutoPlayGif(bool value);
    // Stored as given; the page offers 12 to 24 in steps of 2.
    QCoro::Task<> setFontSize(double value);

private:
    void loadSettings();
    QCoro::Task<> setFlag(bool MessageSettings::*field, const char *key, bool value);
};

extern const Provider<MessageSettingsNotifier> messageSettingsProvider;

} // namespace nimbrel
