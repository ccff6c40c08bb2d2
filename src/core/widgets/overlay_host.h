#pragma once

// The layer above everything in a window: toasts, snack bars, bottom sheets, dialogs and other
// modal pages are entries of the overlay of the window they belong to. The root view installs one
// on the main window; a screen reaches it through any of its widgets:
//
//   OverlayHost::install(mainWindow);
//   ...
//   if (OverlayHost *overlay = OverlayHost::of(this)) { overlay->insert(entry); }
//
// Entries are children of the window, stacked in the order they were inserted (the newest on top)
// and kept above the window's other children. By default an entry covers the whole window; an entry
// that covers less, or lets clicks through, says so itself (OverlayEntry::layoutIn,
// Qt::WA_TransparentForMouseEvents).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace nimbrel {

// Base of the widgets placed in an overlay.
class OverlayEntry : public QWidget {
    Q_OBJECT
public:
    explicit OverlayEntry(QWidget *parent = nullptr);

    // Places the entry in the host window's rectangle; the default covers all of it.
    virtual void layoutIn(const QRect &hostRect);
    // Asks the entry's overlay to lay it out again (after its content changed size).
    void relayout();
};

class OverlayHost : public QObject {
    Q_OBJECT
public:
    // The overlay of `window` (a top-level widget), created on first call.
    static OverlayHost *install(QWidget *window);
    // The overlay installed on the window of `context`; nullptr when there is none.
    static OverlayHost *of(const QWidget *context);

    QWidget *window() const { return m_window; }

    // Places the entry on top of the others and shows it; the overlay owns it from now on.
    void insert(OverlayEntry *entry);
    // Takes the entry out and deletes it (later, so it may call this from its own handlers).
    void remove(OverlayEntry *entry);
    bool contains(const OverlayEntry *entry) const;
    // From the bottom to the top.
    QList<OverlayEntry *> entries() const;

    void layoutEntry(OverlayEntry *entry) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayHost(QWidget *window);
    void restack();

    QWidget *m_window;
    QList<QPointer<OverlayEntry>> m_entries;
    bool m_restacking = false;
};

} // namespace nimbrel
