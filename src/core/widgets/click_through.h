#pragma once

// A layer over the whole window (a menu, the emoji panel) that closes on a press outside its
// content hands that press on to what lies beneath, so the click that closed it still works the
// Send button or the rail entry under the pointer, as it would with no layer:
//
//   void mousePressEvent(QMouseEvent *event) override
//   {
//       if (!m_panel->geometry().contains(event->position().toPoint())) {
//           m_through.press(this, event);   // before closing: closing may delete the layer
//           close();
//       }
//   }
//   void mouseReleaseEvent(QMouseEvent *event) override { m_through.release(event); }

#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace nimbrel {

class ClickThrough {
public:
    // Sends the press to the widget under it in `layer`'s window, the layer itself left out.
    void press(QWidget *layer, const QMouseEvent *event);
    // Sends the release that ends that press to the same widget; false when no press was passed on.
    bool release(const QMouseEvent *event);

private:
    QPointer<QWidget> m_target;
};

} // namespace nimbrel
