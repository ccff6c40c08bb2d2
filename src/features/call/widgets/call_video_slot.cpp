/*
 * Borrows a video view: the slot parents it, keeps it at its own size, and lets it go when another
 * view is set or the slot is destroyed. The guarded pointer reads null if the view is deleted
 * elsewhere.
 */
#include "features/call/widgets/call_video_slot.h"

#include "features/call/widgets/call_colors.h"

namespace nimbrel {

CallVideoSlot::CallVideoSlot(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("callVideoSlot"));
    // Dark until the first frame of the video arrives.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(call_palette::kNearBlack));
    setPalette(palette);
}

CallVideoSlot *CallVideoSlot::holding(QWidget *view, const QString &objectName, QWidget *parent)
{
    auto *slot = new CallVideoSlot(parent);
    slot->setObjectName(objectName);
    slot->setView(view);
    return slot;
}

CallVideoSlot::~CallVideoSlot()
{
    // Must happen before the QWidget destructor, which deletes all remaining children and would
    // take the borrowed view along.
    release();
}

void CallVideoSlot::setView(QWidget *view)
{
    if (view == m_view) {
        return;
    }
    release();
    m_view = view;
    if (m_view) {
        m_view->setParent(this);
        m_view->setGeometry(rect());
        m_view->show();
    }
}

void CallVideoSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view) {
        m_view->setGeometry(rect());
    }
}

void CallVideoSlot::release()
{
    // Another slot may have taken the view in the meantime; it is then left with its new parent,
    // still visible.
    if (m_view && m_view->parent() == this) {
        m_view->hide();
        m_view->setParent(nullptr);
    }
    m_view = nullptr;
}

} // namespace nimbrel
