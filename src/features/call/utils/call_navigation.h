#pragma once

// Opening the call screens.
//
//   CallNavigation::openIncomingCallPage(*navigator, calls);   // from the ringing-call handler

#include <QString>

namespace nimbrel {

class CallService;
class IncomingCallPage;
class Navigator;

class CallNavigation {
public:
    CallNavigation() = delete;

    static inline const QString kIncomingCallRoute = QStringLiteral("/incoming_call");
    static inline const QString kCallRoute = QStringLiteral("/call");

    // Pushes the incoming-call page for the call that rings now, fading in over the screen below,
    // unless an incoming-call page or the call page is on top already (one ring never stacks two
    // pages) or nothing rings. The page closes its own route. Answers the page pushed, if any.
    static IncomingCallPage *openIncomingCallPage(Navigator &navigator, CallService &calls);
};

} // namespace nimbrel
