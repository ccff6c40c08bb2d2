/*
 * Keeps a window's overlay entries sized to it and stacked above its other children. The host is a
 * direct child of the top-level window, which is how of() finds it again, and it filters that
 * window's events: a resize lays the entries out anew, and a new child triggers a restack. The
 * order of m_entries is the stacking order, and its guarded pointers turn null when an entry is
 * destroyed elsewhere, so readers skip or purge those.
 */
#include "core/widgets/overlay_host.h"

#include "core/utils/log.h"

#include <QChildEvent>
#include <QEvent>

namespace nimbrel {

OverlayEntry::OverlayEntry(QWidget *parent)
    : QWidget(parent)
{
}

void OverlayEntry::layoutIn(const QRect &hostRect)
{
    setGeometry(hostRect);
}

void OverlayEntry::relayout()
{
    // An entry that is merely a child of the window, not yet inserted or already removed, is left
    // alone.
    if (OverlayHost *host = OverlayHost::of(this); host && host->contains(this)) {
        host->layoutEntry(this);
    }
}

OverlayHost::OverlayHost(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("overlayHost"));
    window->installEventFilter(this);
}

OverlayHost *OverlayHost::install(QWidget *window)
{
    if (!window) {
        return nullptr;
    }
    // Any widget of the window will do; repeated calls end at the same top-level window and return
    // its one host.
    window = window->window();
    if (auto *existing = window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new OverlayHost(window);
}

OverlayHost *OverlayHost::of(const QWidget *context)
{
    if (!context) {
        return nullptr;
    }
    const QWidget *window = context->window();
    return window ? window->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void OverlayHost::insert(OverlayEntry *entry)
{
    if (!entry) {
        return;
    }
    // Inserting an entry again moves it to the top instead of listing it twice. It is listed
    // before setParent(), so the child event this causes finds it known and does not restack.
    m_entries.removeAll(QPointer<OverlayEntry>(entry));
    m_entries.append(entry);
    if (entry->parentWidget() != m_window) {
        entry->setParent(m_window);
    }
    // Laid out before it is shown, so it does not appear at an old size. The show() is needed
    // after setParent(), which hides a widget.
    layoutEntry(entry);
    entry->show();
    restack();
}

void OverlayHost::remove(OverlayEntry *entry)
{
    if (!entry) {
        return;
    }
    m_entries.removeAll(QPointer<OverlayEntry>(entry));
    entry->hide();
    entry->deleteLater();
}

bool OverlayHost::contains(const OverlayEntry *entry) const
{
    for (const QPointer<OverlayEntry> &e : m_entries) {
        if (e == entry) {
            return true;
        }
    }
    return false;
}

QList<OverlayEntry *> OverlayHost::entries() const
{
    QList<OverlayEntry *> out;
    for (const QPointer<OverlayEntry> &e : m_entries) {
        if (e) {
            out.append(e);
        }
    }
    return out;
}

void OverlayHost::layoutEntry(OverlayEntry *entry) const
{
    entry->layoutIn(m_window->rect());
}

void OverlayHost::restack()
{
    m_restacking = true;
    // Destroyed entries go first, since the loop dereferences each pointer unchecked. Raising from
    // first to last then leaves the last one on top: A, B, C ends with C uppermost.
    m_entries.removeAll(QPointer<OverlayEntry>());
    for (const QPointer<OverlayEntry> &e : m_entries) {
        e->raise();
    }
    m_restacking = false;
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            // Walks a copy of the list, so a layoutIn() that inserts or removes entries does not
            // disturb the loop.
            for (OverlayEntry *e : entries()) {
                layoutEntry(e);
            }
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // A widget added to the window later (a new central widget) must not cover the entries.
            if (!m_restacking && !m_entries.isEmpty()) {
                auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
                auto *entry = qobject_cast<OverlayEntry *>(child);
                if (child && !(entry && contains(entry))) {
                    restack();
                }
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace nimbrel
