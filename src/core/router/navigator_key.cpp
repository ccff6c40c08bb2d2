/*
 * Hands out the navigator that attached last, or nullptr once it is gone.
 */
#include "core/router/navigator_key.h"

#include "core/router/navigator.h"

namespace nimbrel {

NavigatorKey rootNavigatorKey(QStringLiteral("root"));

Navigator *NavigatorKey::currentNavigator() const
{
    return m_navigator.data();
}

void NavigatorKey::attach(Navigator *navigator)
{
    m_navigator = navigator;
}

void NavigatorKey::detach(Navigator *navigator)
{
    // A navigator that was already replaced must not clear its successor's registration.
    if (m_navigator == navigator) {
        m_navigator = nullptr;
    }
}

} // namespace nimbrel
