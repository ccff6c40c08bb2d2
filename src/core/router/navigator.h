#pragma once

// The widget that shows a router's stack of pages, the top one in front, with the page kind's
// transition whenever the top changes. Pages pushed by hand (screens that are not in the route
// table, the incoming-call page) sit above the router's pages; each stays while the page it was
// pushed over stays.
//
//   auto *nav = new Navigator(&router, &rootNavigatorKey, parent);
//   const int id = nav->pushPage(createPageRoute(new CropPage));
//   nav->maybePop();                  // the page pushed by hand first, then the router's

#include "core/router/page_kind.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace nimbrel {

class NavigatorKey;
class PageTransition;
class Router;

// A page pushed by hand: the screen, how it enters and the name the stack knows it by.
struct PageRoute {
    QWidget *page = nullptr;
    PageKind kind = PageKind::IOSPage;
    QString name;
    // A page that is not opaque leaves the page below it shown (an incoming call over a screen).
    bool opaque = true;
};

// The iOS-style page route around a screen that is not in the route table.
PageRoute createPageRoute(QWidget *page, QString name = {});

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(Router *router, NavigatorKey *key = nullptr, QWidget *parent = nullptr);
    ~Navigator() override;

    Router *router() const;

    // Puts a page on top with its transition; the navigator owns it. Answers its id.
    int pushPage(const PageRoute &route);
    // Removes the page pushed by hand with this id (and those above it).
    void removePage(int id);
    // Pops the top page pushed by hand, else asks the router to pop; false when nothing can go.
    bool maybePop();
    bool canPop() const;

    // The screen on top, and the name of its page (a hand-pushed page's name, else the path of the
    // router's top page).
    QWidget *topPage() const;
    QString topRouteName() const;
    // The screens from the bottom to the top.
    QList<QWidget *> pages() const;
    bool isTransitioning() const;
    // Builds every page of the router again, in place and without a transition (the interface
    // language changed); pages pushed by hand stay as they are.
    void rebuildPages();
    // Ends a running transition at once.
    void finishTransition();

Q_SIGNALS:
    // The top page changed (after its transition has started).
    void topChanged();
    // A transition came to its end.
    void transitionFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry {
        QString key;
        QPointer<QWidget> widget;
        PageKind kind = PageKind::IOSPage;
        QString name;
        int id = 0;        // pages pushed by hand
        QString anchorKey; // the router page a hand-pushed page sits over
        bool opaque = true;
    };

    void syncWithRouter();
    void changeTop(QWidget *oldTop, const QList<Entry> &before);
    void startTransition(QWidget *top, QWidget *below, PageKind kind, bool push,
                         QList<QPointer<QWidget>> drop);
    void settle();

    QPointer<Router> m_router;
    NavigatorKey *m_key = nullptr;
    QList<Entry> m_entries;
    int m_lastId = 0;
    PageTransition *m_transition = nullptr;
    QList<QPointer<QWidget>> m_leaving;
};

} // namespace nimbrel
