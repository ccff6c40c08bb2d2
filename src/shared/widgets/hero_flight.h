#pragma once

// A picture that flies between a widget of a page and its larger copy on a modal route while the
// route opens and closes: it moves and grows from the source's place to the destination's as the
// route comes in, and back as the route goes, on the route's own animation (so on the application
// clock, with the route's curve). Both ends stay hidden, their places kept in their layouts, while
// the route is up; the destination shows once the picture lands on it, the source once the picture
// lands back or the route is gone.
//
//   ModalRoute *route = ModalRoute::push(this, screen, options);
//   m_flight = HeroFlight::attach(route, m_headerAvatar, screen->avatar());
//   ...after the page built its header anew:  if (m_flight) m_flight->setSource(m_headerAvatar);
//
// A source that does not show when the route opens (hidden, scrolled away) gives no flight: the
// route only fades. When either end goes away mid-flight the picture stops flying and the route
// fades on its own.

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace nimbrel {

class ModalRoute;

class HeroFlight : public QWidget {
    Q_OBJECT
public:
    // nullptr (and nothing hidden) when there is no route, an end is missing or the source does not
    // show. `destination` must lie inside the route's content.
    static HeroFlight *attach(ModalRoute *route, QWidget *source, QWidget *destination);
    ~HeroFlight() override;

    QWidget *source() const { return m_source.widget; }
    QWidget *destination() const { return m_destination.widget; }
    void setSource(QWidget *source);

    // The picture is on its way (either way).
    bool isFlying() const { return m_flying; }

    // Whether any part of `widget` lies inside its window once every ancestor's clip is applied;
    // `widget` itself may be hidden, its ancestors must show.
    static bool placeShows(const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A widget kept out of sight, its place kept in its layout.
    struct Held {
        QPointer<QWidget> widget;
        bool hidden = false;
        bool retained = false; // the size policy's own "retain size when hidden"

        void hold();
        void release();
    };

    HeroFlight(ModalRoute *route, QWidget *source, QWidget *destination);

    void takeOff();
    void flyBack();
    void launch();
    void landOnDestination();
    void landOnSource();
    void stopFlying();
    void place();
    QRect rectIn(const QWidget *widget) const;

    QPointer<ModalRoute> m_route;
    Held m_source;
    Held m_destination;
    QPixmap m_picture;
    bool m_flying = false;
};

} // namespace nimbrel
