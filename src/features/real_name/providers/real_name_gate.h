#pragma once

// The send gate of identity verification: the signed-in account's three values that every send
// consults synchronously before it starts.
//
//   if (ref.read(realNameGateProvider).guard()) {
//       co_return;                 // blocked: the gate has already told the user why
//   }
//
// The values change only through RealNameNotifier::refresh() (on success), markRequired() (a
// reply with business code 40301) and RealNameNotifier::reset(). The gate belongs to the account
// session: each account starts with it open, whatever the previous one was told.

#include "core/state/provider.h"
#include "features/real_name/models/real_name_info.h"

#include <QObject>

#include <QCoroTask>

namespace nimbrel {

class RealNameGate : public QObject {
    Q_OBJECT
public:
    RealNameGate() = default;

    // True when the server requires verification and the status is not "approved".
    bool blocked() const;
    // When blocked, starts prompt() without waiting and answers true (the caller abandons its
    // send); otherwise answers false and does nothing.
    bool guard();
    // Shows the gate's dialog (one at a time, and only while the root navigator exists); its main
    // button opens the verification screen on the root navigator.
    QCoro::Task<> prompt();
    // The server said verification is required: an approved status no longer counts until the
    // server confirms it again.
    void markRequired();

    int status() const { return m_status; }
    bool required() const { return m_required; }
    bool isDialogOpen() const { return m_dialogOpen; }

private:
    friend class RealNameNotifier;
    // The server's values (a successful refresh).
    void apply(bool required, int status);
    // Open again: not required, nothing submitted. The dialog flag stays as it is.
    void reset();

    int m_status = RealNameInfo::kNotSubmitted;
    bool m_required = false;
    bool m_dialogOpen = false;
};

extern const Provider<RealNameGate> realNameGateProvider;

} // namespace nimbrel
