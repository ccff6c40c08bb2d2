#pragma once

// A window of a fixed size with one screen filling it, shown and laid out as the window manager
// would before the first frame: what the screen benchmarks draw into.
//
//   bench::ScreenHost<ChatPage> column({kWidth, kHeight}, new ChatPage(Presentation::Embedded));
//   column.window.repaint();
//   bench::ScreenHost<> host({kWidth, kHeight}, new QWidget, bench::Overlays::Installed);   // for sheets

#include <core/widgets/overlay_host.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace nimbrel::bench {

enum class Overlays { None, Installed };

template <typename Screen = QWidget> struct ScreenHost {
    // Takes ownership of `content`.
    ScreenHost(QSize size, Screen *content, Overlays overlays = Overlays::None)
        : screen(content)
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        if (overlays == Overlays::Installed) {
            OverlayHost::install(&window);
        }
        window.show();
        QCoreApplication::sendPostedEvents();
        window.repaint();
    }

    // Nothing is drawn into a window before the platform exposes it; false when it was not within
    // the time given.
    bool waitExposed(int milliseconds = 2000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
               waited.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.repaint();
        return window.windowHandle() && window.windowHandle()->isExposed();
    }

    QWidget window;
    Screen *screen;
};

} // namespace nimbrel::bench
