#pragma once

// One announcement of an official channel, painted as a card: its text, its picture across the
// card's width, then a footer with how long ago it was posted and a views figure. A long press (or
// the context-menu click) asks for the card's options.
//
//   auto *card = new AnnouncementCard([this](const MessageItem &item) { showMessageOptions(item); });
//   card->bind(item);
//   card->startEntrance(90ms);             // fades and slides in once, after the delay

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/utils/clock.h"
#include "features/chat/providers/message_item.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace nimbrel {

class AnimationController;
class ProgressSpinner;

class AnnouncementCard : public QWidget {
    Q_OBJECT
public:
    // Pictures are kept at most this wide, in the cache and in memory.
    static constexpr int kPictureMaxWidth = 800;
    static constexpr Millis kLongPress{500};
    static constexpr Millis kEntranceDuration{300};
    // The entrance starts this far below the card's place, as a share of its height.
    static constexpr double kEntranceSlide = 0.05;

    enum class Picture { None, Loading, Shown, Failed };
    Q_ENUM(Picture)

    explicit AnnouncementCard(std::function<void(const MessageItem &)> onLongPress,
                              QWidget *parent = nullptr);
    ~AnnouncementCard() override;

    void bind(const MessageItem &item);
    const MessageItem &item() const { return m_item; }

    // Fades in over 300 ms while sliding up to its place, after `delay`.
    void startEntrance(Millis delay);
    // Shown in place at once.
    void finishEntrance();
    double entranceValue() const;

    Picture picture() const { return m_picture; }
    bool showsText() const { return !m_item->content.isEmpty(); }
    // The picture's top corners are rounded (the card has no text above it).
    bool roundsPictureTop() const { return m_picture != Picture::None && !showsText(); }
    QString timeText() const;
    QString viewsText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> loadPicture(QString url, quint64 generation);
    double textHeight(int width) const;
    double pictureHeight(int width) const;
    void placeSpinner();
    void firePress();

    std::function<void(const MessageItem &)> m_onLongPress;
    MessageItem m_item;
    Picture m_picture = Picture::None;
    QImage m_image;
    quint64 m_generation = 0;
    AnimationController *m_entrance;
    ProgressSpinner *m_spinner;
    Timer m_pressTimer;
    QPoint m_pressAt;
};

} // namespace nimbrel
