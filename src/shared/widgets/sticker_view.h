#pragma once

// One sticker in a square of a given side, always exactly side x side:
//
//   auto *view = new StickerView({.url = sticker.url, .format = sticker.format, .size = 28, .animate =
//   false});
//
// The address is resolved through ApiConfig::getMediaUrl. A still sticker is drawn from the sticker
// file cache, fitted inside the square and faded in; an empty address, or a picture that cannot be
// fetched or decoded, draws the broken-sticker mark. Animated stickers ("tgs") need the animation
// player, which is not part of this view: until one is attached they leave the square empty.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/image_cache_manager.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace nimbrel {

class AnimationController;

// The file cache of sticker files (animations and still pictures alike).
class StickerCache {
public:
    StickerCache() = delete;
    static const ImageCacheConfig &config();
    static ImageCacheManager &manager();
};

class StickerView : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString url;    // as stored: resolved through the media address rule
        QString format; // "tgs": animated; another non-empty hint: still; empty: the address decides
        double size = 64;
        bool animate = true;

        friend bool operator==(const Config &, const Config &) = default;
    };

    enum class State { Loading, Picture, Broken, Animated };
    Q_ENUM(State)

    explicit StickerView(Config config, QWidget *parent = nullptr);

    const Config &config() const { return m_config; }
    State state() const { return m_state; }

    // Whether a sticker of this address and hint is an animation.
    static bool isAnimated(const QString &url, const QString &format);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged(nimbrel::StickerView::State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadPicture(QString url);
    void setState(State state);

    Config m_config;
    State m_state = State::Loading;
    QPixmap m_picture;
    AnimationController *m_fade;
};

} // namespace nimbrel
