#pragma once

#include <QMainWindow>

namespace nimbrel::host {

// The one main window. It holds the view in which the application draws and nothing else.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The view handed to the application library.
    QWidget *view() const { return m_view; }

private:
    QWidget *m_view;
};

} // namespace nimbrel::host
