/*
 * Turns a ringing call into a page on the navigator's stack and ties the page's finished signal to
 * the removal of that one route.
 */
#include "features/call/utils/call_navigation.h"

#include "core/router/navigator.h"
#include "core/services/call_service.h"
#include "core/utils/log.h"
#include "features/call/pages/incoming_call_page.h"

#include <QPointer>

namespace nimbrel {

IncomingCallPage *CallNavigation::openIncomingCallPage(Navigator &navigator, CallService &calls)
{
    const QString top = navigator.topRouteName();
    if (top == kIncomingCallRoute || top == kCallRoute) {
        return nullptr;
    }
    const CallServiceState &state = calls.state();
    if (state.state != CallState::Incoming || !state.callInfo) {
        log(u"IncomingCall", QStringLiteral("nothing rings any more: the page is not opened"));
        return nullptr;
    }
    // The record goes in by value, so the page can still show the caller after the service has
    // dropped the call.
    auto *page = new IncomingCallPage(&calls, *state.callInfo);
    const int id = navigator.pushPage(
        PageRoute{.page = page, .kind = PageKind::Fade, .name = kIncomingCallRoute, .opaque = false});
    // The route is removed by its id rather than by popping the top, as another page may have been
    // pushed above it.
    QObject::connect(page, &IncomingCallPage::finished, &navigator,
                     [nav = QPointer<Navigator>(&navigator), id] {
                         if (nav) {
                             nav->removePage(id);
                         }
                     });
    return page;
}

} // namespace nimbrel
