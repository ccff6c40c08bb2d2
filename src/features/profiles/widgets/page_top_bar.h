#pragma once

// The top bar of the profiles' pushed pages: a back button that pops the nearest navigator's page
// and a centred title.
//
//   column->addWidget(new PageTopBar(u"mediaListBack"_s, title, this));

#include <QWidget>

class QLabel;
class QToolButton;

namespace nimbrel {

class PageTopBar : public QWidget {
    Q_OBJECT
public:
    PageTopBar(const QString &backName, const QString &title, QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    QToolButton *back() const { return m_back; }
    void setTitle(const QString &title);

private:
    void applyTheme();

    QToolButton *m_back;
    QLabel *m_title;
};

} // namespace nimbrel
