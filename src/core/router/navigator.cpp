/*
 * Keeps a stack of full-size pages in m_entries, bottom first: router pages carry id 0 and are
 * matched by key, pages pushed by hand carry their own id and the key of the router page beneath
 * them. pushPage(), removePage() and syncWithRouter() share one order: finish the running
 * transition, remember the old list and top, edit m_entries, then call changeTop(). That either
 * starts a transition or cuts straight to settle(), where both ways end and which discards the
 * pages that left and restores geometry and visibility.
 */
#include "core/router/navigator.h"

#include "core/router/navigator_key.h"
#include "core/router/page_transition.h"
#include "core/router/router.h"

#include <QResizeEvent>

#include <algorithm>

namespace nimbrel {
namespace {

// Deletion waits for the event loop because the page may itself be running the code that removed
// it; hiding takes it out of sight at once.
void discard(QWidget *widget)
{
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

} // namespace

PageRoute createPageRoute(QWidget *page, QString name)
{
    return PageRoute{page, PageKind::IOSPage, std::move(name)};
}

Navigator::Navigator(Router *router, NavigatorKey *key, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
    , m_key(key)
{
    setObjectName(QStringLiteral("navigator"));
    if (m_key) {
        m_key->attach(this);
    }
    if (m_router) {
        connect(m_router, &Router::changed, this, &Navigator::syncWithRouter);
        // The signal covers later changes only, so the matches present now are taken here.
        syncWithRouter();
    }
}

Navigator::~Navigator()
{
    if (m_key) {
        m_key->detach(this);
    }
}

Router *Navigator::router() const
{
    return m_router.data();
}

// Takes the page as a child and returns the id that removePage() expects, or 0 when there is no
// page.
int Navigator::pushPage(const PageRoute &route)
{
    if (!route.page) {
        return 0;
    }
    finishTransition();
    const QList<Entry> before = m_entries;
    QWidget *oldTop = topPage();
    QString anchor;
    // The loop runs to the end so that the highest router page wins: over a, b, page#1 the anchor
    // is b. It stays empty when there is no router page.
    for (const Entry &entry : m_entries) {
        if (entry.id == 0) {
            anchor = entry.key;
        }
    }
    const int id = ++m_lastId;
    route.page->setParent(this);
    route.page->hide();
    m_entries.append(Entry{QStringLiteral("page#") + QString::number(id), route.page, route.kind, route.name,
                           id, anchor, route.opaque});
    changeTop(oldTop, before);
    return id;
}

// Everything above the page goes with it: with a, page#1, page#2, removing id 1 leaves a. Id 0 and
// unknown ids are ignored, so a second removal is harmless.
void Navigator::removePage(int id)
{
    const auto it =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &e) { return e.id == id; });
    if (id == 0 || it == m_entries.cend()) {
        return;
    }
    const qsizetype index = it - m_entries.cbegin();
    finishTransition();
    const QList<Entry> before = m_entries;
    QWidget *oldTop = topPage();
    m_entries.resize(index);
    changeTop(oldTop, before);
}

// A page pushed by hand on top goes before the router is asked; false means that neither had
// anything to pop.
bool Navigator::maybePop()
{
    if (!m_entries.isEmpty() && m_entries.constLast().id != 0) {
        removePage(m_entries.constLast().id);
        return true;
    }
    if (m_router && m_router->canPop()) {
        m_router->pop();
        return true;
    }
    return false;
}

bool Navigator::canPop() const
{
    return (!m_entries.isEmpty() && m_entries.constLast().id != 0) || (m_router && m_router->canPop());
}

QWidget *Navigator::topPage() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.constLast().widget.data();
}

QString Navigator::topRouteName() const
{
    return m_entries.isEmpty() ? QString() : m_entries.constLast().name;
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> out;
    for (const Entry &entry : m_entries) {
        out.append(entry.widget.data());
    }
    return out;
}

bool Navigator::isTransitioning() const
{
    return m_transition != nullptr;
}

// Swaps in new widgets for router pages while pages pushed by hand keep theirs. The order of the
// stack stays the same, so settle() suffices and no transition runs.
void Navigator::rebuildPages()
{
    if (!m_router) {
        return;
    }
    finishTransition();
    const QList<RouteMatch> &matches = m_router->matches();
    for (Entry &entry : m_entries) {
        if (entry.id != 0) {
            continue;
        }
        // The innermost match of the page's key builds it, as when it was first shown.
        const auto match = std::find_if(matches.crbegin(), matches.crend(), [&entry](const RouteMatch &m) {
            return m.state.pageKey == entry.key;
        });
        if (match == matches.crend()) {
            continue;
        }
        QWidget *page = m_router->buildPage(*match);
        page->setParent(this);
        page->setGeometry(rect());
        discard(std::exchange(entry.widget, page));
    }
    settle();
}

// Stack changes need this first: startTransition() overwrites m_transition and m_leaving, and
// pages still waiting there would never be discarded.
void Navigator::finishTransition()
{
    if (m_transition) {
        m_transition->finish();
    }
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A running transition is left to place its two pages; settle() gives them the final size
    // afterwards.
    if (m_transition) {
        return;
    }
    for (const Entry &entry : m_entries) {
        if (entry.widget) {
            entry.widget->setGeometry(rect());
        }
    }
}

void Navigator::syncWithRouter()
{
    if (!m_router) {
        return;
    }
    finishTransition();
    const QList<Entry> before = m_entries;
    QWidget *oldTop = topPage();

    QList<Entry> next;
    for (const RouteMatch &match : m_router->matches()) {
        const QString &key = match.state.pageKey;
        const PageKind kind = m_router->pageKindOf(match);
        const QString name = match.state.matchedLocation;
        if (!next.isEmpty() && next.constLast().key == key) {
            // The nested matches of one page (the shell's branches): the innermost one names it.
            next.last().kind = kind;
            next.last().name = name;
            continue;
        }
        const auto old = std::find_if(before.cbegin(), before.cend(),
                                      [&key](const Entry &e) { return e.id == 0 && e.key == key; });
        Entry entry{key, nullptr, kind, name, 0, {}};
        // Reusing the widget keeps what the user had on the page; it is built anew only for a new
        // key or a widget that is gone.
        if (old != before.cend() && old->widget) {
            entry.widget = old->widget;
        } else {
            QWidget *page = m_router->buildPage(match);
            page->setParent(this);
            page->setGeometry(rect());
            page->hide();
            entry.widget = page;
        }
        next.append(entry);
    }
    // A page pushed by hand stays right above the page it was pushed over.
    QList<Entry> stacked;
    // Pages whose anchor left the matches are dropped here. With page#1 over b, matches a, b, c
    // give a, b, page#1, c, while matches a alone give just a.
    for (const Entry &page : next) {
        stacked.append(page);
        for (const Entry &entry : before) {
            if (entry.id != 0 && entry.anchorKey == page.key) {
                stacked.append(entry);
            }
        }
    }
    next = stacked;
    m_entries = next;
    changeTop(oldTop, before);
}

// Expects m_entries to hold the new stack already, with `oldTop` and `before` taken ahead of the
// edit. Pages are compared by widget, not by key.
void Navigator::changeTop(QWidget *oldTop, const QList<Entry> &before)
{
    QList<QPointer<QWidget>> dropped;
    for (const Entry &entry : before) {
        const bool kept = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                      [&entry](const Entry &e) { return e.widget == entry.widget; });
        if (!kept && entry.widget) {
            dropped.append(entry.widget);
        }
    }
    QWidget *newTop = topPage();
    // Without two different tops there is nothing to animate between, for instance when only a
    // lower page went or the stack became empty.
    if (!oldTop || newTop == oldTop || !newTop) {
        for (const QPointer<QWidget> &widget : dropped) {
            discard(widget);
        }
        settle();
        if (newTop != oldTop) {
            Q_EMIT topChanged();
        }
        return;
    }
    // The old top leaves with the transition when it is no longer on the stack; the other pages
    // that went are gone at once.
    QList<QPointer<QWidget>> afterwards;
    for (const QPointer<QWidget> &widget : dropped) {
        if (widget == oldTop) {
            afterwards.append(widget);
        } else {
            discard(widget);
        }
    }
    // A top that was not on the stack before counts as a push, otherwise as a pop. From a, b to a,
    // c, page c enters with its own kind and b is discarded afterwards; from a, b to a, page b
    // leaves with b's kind.
    const bool entering =
        std::none_of(before.cbegin(), before.cend(), [newTop](const Entry &e) { return e.widget == newTop; });
    if (entering) {
        startTransition(newTop, oldTop, m_entries.constLast().kind, true, afterwards);
    } else {
        const auto leaving = std::find_if(before.cbegin(), before.cend(),
                                          [oldTop](const Entry &e) { return e.widget == oldTop; });
        const PageKind kind = leaving != before.cend() ? leaving->kind : PageKind::IOSPage;
        startTransition(oldTop, newTop, kind, false, afterwards);
    }
    Q_EMIT topChanged();
}

// `top` is the page that moves in both directions: the new one on a push, the departing one on a
// pop. Pages in `drop` live until settle().
void Navigator::startTransition(QWidget *top, QWidget *below, PageKind kind, bool push,
                                QList<QPointer<QWidget>> drop)
{
    for (const Entry &entry : m_entries) {
        if (entry.widget && entry.widget != top && entry.widget != below) {
            entry.widget->hide();
        }
    }
    m_leaving = std::move(drop);
    m_transition = new PageTransition(
        top, below, kind, push ? PageTransition::Direction::Push : PageTransition::Direction::Pop, this);
    // Connected before start(), so that even a transition ending at once reaches settle().
    connect(m_transition, &PageTransition::finished, this, &Navigator::settle);
    if (below) {
        below->setGeometry(rect());
        below->show();
    }
    top->show();
    // On a pop the departing page must be lifted above the new top, or it would be covered while
    // it leaves.
    top->raise();
    m_transition->start();
}

void Navigator::settle()
{
    for (const QPointer<QWidget> &widget : std::exchange(m_leaving, {})) {
        discard(widget);
    }
    QWidget *top = topPage();
    // Below a page that is not opaque the next page stays in sight.
    QWidget *seenBelow = nullptr;
    // Only one page below is kept in sight: in a, p, q with p and q not opaque, a is hidden.
    if (m_entries.size() > 1 && !m_entries.constLast().opaque) {
        seenBelow = m_entries.at(m_entries.size() - 2).widget.data();
    }
    for (const Entry &entry : m_entries) {
        if (!entry.widget) {
            continue;
        }
        entry.widget->setGeometry(rect());
        entry.widget->setVisible(entry.widget == top || entry.widget == seenBelow);
    }
    if (top) {
        top->raise();
    }
    if (m_transition) {
        // The member is cleared before the signal, so handlers find isTransitioning() false and
        // may change the stack again. Deletion is deferred because this may be running inside the
        // transition's own finished signal.
        PageTransition *done = std::exchange(m_transition, nullptr);
        done->deleteLater();
        Q_EMIT transitionFinished();
    }
}

} // namespace nimbrel
