#pragma once

#include <QWidget>

namespace nimbrel {

class HomeDesktopPage;

// The view of every location of the home shell ("/home", "/contacts", "/moments", "/settings" and
// their children): the desktop home, whatever the location.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);

    HomeDesktopPage *desktop() const { return m_desktop; }

private:
    HomeDesktopPage *m_desktop;
};

} // namespace nimbrel
