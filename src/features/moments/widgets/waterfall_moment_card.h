#pragma once

// One card of the moments feed's two-column grid, painted: the cover when the moment has media, up
// to two lines of text, the author and a heart with the like count. The feed binds a recycled card
// to a moment and keeps it in step with that moment alone:
//
//   auto *card = new WaterfallMomentCard(grid);
//   card->setMoment(moment);                  // repaints only when the moment changed
//   connect(card, &WaterfallMomentCard::likeClicked, ...);
//   connect(card, &WaterfallMomentCard::menuRequested, ...);   // held mouse or a right click
//
// The first time a card shows a moment its pictures are warmed into the picture cache. The heart
// asks for the like and the card changes when the feed hands it the liked moment.

#include "core/models/moment.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace nimbrel {

class AvatarWidget;
class Timer;

class WaterfallMomentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 20;
    static constexpr double kRadius = 12;

    explicit WaterfallMomentCard(QWidget *parent = nullptr);
    ~WaterfallMomentCard() override;

    const Moment &moment() const { return m_moment; }
    void setMoment(const Moment &moment);
    void setDark(bool dark);

    // The heart's area, in the card's coordinates.
    QRect heartRect() const;
    // How often the card took a changed moment (tests: a like touches one card).
    int changeCount() const { return m_changes; }
    // Whether the cover picture is drawn (not the neutral box).
    bool hasCoverPicture() const { return !m_cover.isNull(); }

Q_SIGNALS:
    void likeClicked(const QString &momentId);
    void opened(const Moment &moment);
    // A held mouse button or a right click; the press in global coordinates.
    void menuRequested(const Moment &moment, QPoint globalPress);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Drops the drawn picture of the card and repaints it.
    void update();
    void paintCard(QPainter &painter);
    void loadCover();
    void placeAvatar();
    void requestMenu(QPoint globalPress);

    Moment m_moment;
    bool m_dark = false;
    QImage m_cover;
    QPixmap m_cache; // the card as last drawn
    bool m_cacheDark = false;
    bool m_coverFailed = false;
    quint64 m_coverGeneration = 0;
    AvatarWidget *m_avatar;
    Timer *m_hold;
    QPoint m_pressGlobal;
    bool m_pressed = false;
    bool m_menuShown = false;
    int m_changes = 0;
};

} // namespace nimbrel
