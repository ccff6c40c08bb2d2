#pragma once

// One sticker in a square of a given side, always exactly side x side:
//
//   auto *view = new StickerView({.url = sticker.url, .format = sticker.format, .size = 28, .animate =
//   false});
//
// The address is resolved through ApiConfig::getMediaUrl. An animated sticker (isTgsUrl) is played by
// a StickerPlayer (parsed once per address, at most 12 playing in the process, only while visible;
// with `animate` false it shows its middle frame and never plays). A still sticker is drawn from the
// sticker file cache at its displayed pixel width, fitted inside the square and faded in. An empty
// address, or a file that cannot be fetched or decoded, draws the broken-sticker mark.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <QPixmap>
#include <QString>
#include <QWidget>

class QPainter;

namespace nimbrel {

class AnimationController;
class StickerPlayer;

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
    // The animated player (for an animated sticker), else nullptr.
    StickerPlayer *player() const { return m_player; }

    QSize sizeHint() const override;

    // The broken-sticker mark centred in `box`: a picture outline of 0.36 of the side (14 to 40).
    static void paintBroken(QPainter &painter, const QRectF &box);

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
    StickerPlayer *m_player = nullptr;
};

} // namespace nimbrel
