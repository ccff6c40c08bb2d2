#pragma once

// Wraps the routed content of the whole application and draws the floating call window above it
// while a call is being placed, connecting or in progress (never while it rings: the incoming-call
// page shows then). The window is made when the call enters those states and thrown away when it
// leaves them, so each call gets a fresh one.
//
//   auto *wrapper = new CallOverlayWrapper(navigator, this);
//   wrapper->setCallService(&calls);     // at every sign-in; nullptr at sign-out

#include <QPointer>
#include <QWidget>

namespace nimbrel {

class CallService;
class DesktopCallWindow;

class CallOverlayWrapper : public QWidget {
    Q_OBJECT
public:
    explicit CallOverlayWrapper(QWidget *child, QWidget *parent = nullptr);
    ~CallOverlayWrapper() override;

    void setCallService(CallService *calls);
    CallService *callService() const;
    QWidget *child() const { return m_child; }
    // The floating window, while there is one.
    DesktopCallWindow *callWindow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onCallChanged();

    QPointer<QWidget> m_child;
    QPointer<CallService> m_calls;
    QMetaObject::Connection m_connection;
    QPointer<DesktopCallWindow> m_window;
};

} // namespace nimbrel
