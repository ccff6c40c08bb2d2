/*
 * Keeps the wrapped child at full size and makes or deletes the floating call window as the call
 * state changes. Every change of service or state goes through one handler, which compares what
 * should be shown with what exists, so calling it again is harmless.
 */
#include "features/call/widgets/call_overlay_wrapper.h"

#include "core/services/call_service.h"
#include "features/call/utils/call_screen_rules.h"
#include "features/call/widgets/desktop_call_window.h"

namespace nimbrel {

CallOverlayWrapper::CallOverlayWrapper(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("callOverlayWrapper"));
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
        m_child->show();
    }
}

CallOverlayWrapper::~CallOverlayWrapper() = default;

CallService *CallOverlayWrapper::callService() const
{
    return m_calls;
}

DesktopCallWindow *CallOverlayWrapper::callWindow() const
{
    return m_window;
}

void CallOverlayWrapper::setCallService(CallService *calls)
{
    if (calls == m_calls) {
        return;
    }
    disconnect(m_connection);
    m_calls = calls;
    if (m_calls) {
        m_connection = connect(m_calls, &NotifierBase::changed, this, &CallOverlayWrapper::onCallChanged);
        // The service's pointer already reads null when this signal arrives, so the handler
        // removes the window. This connection outlives a change of service; the unique flag
        // prevents a second one if the same service is set again.
        connect(m_calls, &QObject::destroyed, this, &CallOverlayWrapper::onCallChanged, Qt::UniqueConnection);
    }
    onCallChanged();
}

void CallOverlayWrapper::onCallChanged()
{
    const bool shows = m_calls && showsCallWindow(m_calls->state());
    if (!shows) {
        // Deleting clears the guarded pointer, so the next call builds a new window.
        delete m_window;
        return;
    }
    if (!m_window) {
        m_window = new DesktopCallWindow(m_calls, this);
    } else {
        m_window->refresh();
    }
    m_window->raise();
}

void CallOverlayWrapper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child) {
        m_child->setGeometry(rect());
    }
    if (m_window) {
        m_window->refresh();
    }
}

} // namespace nimbrel
