/*
 * Shows a page on the root navigator and keeps a listener on that navigator until the page has
 * left its list, then runs the callback once.
 */
#include "features/settings/widgets/push_on_root.h"

#include "core/router/navigator.h"
#include "core/router/navigator_key.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace nimbrel {

void pushOnRoot(QWidget *page, const QString &name, std::function<void()> done)
{
    Navigator *root = rootNavigatorKey.currentNavigator();
    // Without a root navigator the page would have no owner, so it is deleted, and `done` does not
    // run.
    if (!root) {
        delete page;
        return;
    }
    root->pushPage(createPageRoute(page, name));
    if (!done) {
        return;
    }
    // The page leaves the list when its pop starts or when the transition ends, whichever comes.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    auto *context = new QObject(root);
    const auto check = [root, shown = QPointer<QWidget>(page), pending, context] {
        if (!*pending || (shown && root->pages().contains(shown.data()))) {
            return;
        }
        // Emptying the shared function first makes a second signal, even one raised inside the
        // callback, stop at the test above.
        const std::function<void()> finished = std::exchange(*pending, nullptr);
        context->deleteLater();
        finished();
    };
    QObject::connect(root, &Navigator::topChanged, context, check);
    QObject::connect(root, &Navigator::transitionFinished, context, check);
}

} // namespace nimbrel
