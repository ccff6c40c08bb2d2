#pragma once

// The send gate of identity verification: three process-wide values that every send consults
// synchronously before it starts.
//
//   if (RealNameGate::guard()) {
//       co_return;                 // blocked: the gate has already told the user why
//   }
//
// The values change only through RealNameNotifier::refresh() (on success), markRequired() (a
// reply with business code 40301) and RealNameNotifier::reset(). At start-up the gate is open.

#include <QCoroTask>

namespace nimbrel {

class RealNameGate {
public:
    // True when the server requires verification and the status is not "approved".
    static bool blocked();
    // When blocked, starts prompt() without waiting and answers true (the caller abandons its
    // send); otherwise answers false and does nothing.
    static bool guard();
    // Shows the gate's dialog (one at a time, and only while the root navigator exists); its main
    // button opens the verification screen on the root navigator.
    static QCoro::Task<> prompt();
    // The server said verification is required: an approved status no longer counts until the
    // server confirms it again.
    static void markRequired();

    static int status();
    static bool required();
    static bool isDialogOpen();

private:
    friend class RealNameNotifier;
    // The server's values (a successful refresh).
    static void apply(bool required, int status);
    // Open again: not required, nothing submitted. The dialog flag stays as it is.
    static void reset();
};

} // namespace nimbrel
