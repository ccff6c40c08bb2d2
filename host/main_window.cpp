#include "main_window.h"

namespace nimbrel::host {
namespace {

constexpr QSize kInitialSize(1200, 800);

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_view(new QWidget)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Nimbrel"));
    resize(kInitialSize);

    // Installing the view must leave the window's frame as it was.
    const QRect frame = geometry();
    m_view->setObjectName(QStringLiteral("appView"));
    setCentralWidget(m_view);
    setGeometry(frame);
}

} // namespace nimbrel::host
