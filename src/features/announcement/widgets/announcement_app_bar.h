#pragma once

// The title bar of the announcement screens: an optional back arrow in the accent blue at the left,
// the centred "an_title" text and, optionally, the official badge after it.
//
//   auto *bar = new AnnouncementAppBar(AnnouncementAppBar::Back::Shown, AnnouncementAppBar::Badge::Hidden,
//   this); connect(bar, &AnnouncementAppBar::backClicked, this, &Page::goBack);

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class AnnouncementAppBar : public QWidget {
    Q_OBJECT
public:
    enum class Back { Shown, Hidden };
    enum class Badge { Shown, Hidden };
    static constexpr int kHeight = 52;

    AnnouncementAppBar(Back back, Badge badge, QWidget *parent = nullptr);

    QAbstractButton *backButton() const { return m_back; }
    QLabel *title() const { return m_title; }
    // Fills the bar in the page's colour; transparent otherwise.
    void setFill(const QColor &color);

Q_SIGNALS:
    void backClicked();

private:
    QAbstractButton *m_back = nullptr;
    QLabel *m_title;
};

// The nearest navigator's top page goes (the panel's own inside the desktop home).
void popAnnouncementPage(QWidget *page);

} // namespace nimbrel
