#pragma once

#include <QWidget>

class QAbstractButton;

namespace nimbrel {

class WindowService;

// The main window's own title bar: a strip that moves the window when dragged and maximises or
// restores it on a double click, with the minimise, maximise/restore and close buttons.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit WindowTitleBar(WindowService &window, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMaximizeButton();

    WindowService &m_window;
    QAbstractButton *m_minimize;
    QAbstractButton *m_maximize;
    QAbstractButton *m_close;
};

} // namespace nimbrel
