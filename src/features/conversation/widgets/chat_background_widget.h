#pragma once

// The wallpaper behind a conversation's messages, from the user's chosen background and the theme's
// brightness; the background picker draws its previews with the same widget:
//
//   auto *wallpaper = new ChatBackgroundWidget(page);
//   wallpaper->setBackground(container.read(chatBackgroundProvider).state(), theme.isDark());
//
// In the dark theme every kind but a picture is a plain kWallpaperDarkFill. Otherwise a solid colour,
// the chosen gradient (or the default one), a picture (covering the area, at 0.8; 0.3 in the dark
// theme) lie under the shared pattern, tinted to suit the base.

#include "core/theme/chat_background.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "shared/widgets/chat_wallpaper.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace nimbrel {

class PatternOverlay;

class ChatBackgroundWidget : public ChatWallpaper {
    Q_OBJECT
public:
    static constexpr QRgb kDarkFill = kWallpaperDarkFill;
    static constexpr QRgb kDefaultSolidLight = kWallpaperDefaultSolid;
    static constexpr double kImageOpacityDark = 0.3;
    static constexpr double kImageOpacityLight = 0.8;

    explicit ChatBackgroundWidget(QWidget *parent = nullptr);

    void setBackground(const ChatBackground &background, bool isDark) override;
    const ChatBackground &background() const { return m_background; }
    bool isDark() const { return m_dark; }

    // The default gradient, top to bottom.
    static QList<QColor> defaultGradient(bool isDark);
    // What lies over the base: the pattern's colour and opacity; none for the dark plain fill.
    struct Overlay {
        QColor color;
        double opacity = 0;
        bool operator==(const Overlay &) const = default;
    };
    static std::optional<Overlay> overlayFor(const ChatBackground &background, bool isDark);
    PatternOverlay *patternOverlay() const { return m_overlay; }
    // The picture of an image background, once it has been read.
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadPicture();
    void paintGradient(QPainter &painter, const std::optional<ChatGradient> &gradient) const;

    ChatBackground m_background = ChatBackground::defaultValue();
    bool m_dark = false;
    PatternOverlay *m_overlay;
    QImage m_picture;
    QString m_pictureRef;
};

} // namespace nimbrel
