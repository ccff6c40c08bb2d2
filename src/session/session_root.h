#pragma once

// The composition root of a running application: it owns the state container of the process and
// wires the process-wide services to it. The start-up sequence (src/main.cpp) makes one and calls
// its steps in order; tests of the whole application go through the same start-up.
//
//   auto *root = new SessionRoot(qApp);
//   root->connectOfflineQueue();
//   root->followQueueOwner();
//   new TarvikIMApp(router, root->rootViewServices(), view);

#include "core/state/provider_container.h"
#include "core/state/subscription.h"
#include "root_view_services.h"

#include <QObject>

#include <vector>

namespace nimbrel {

class SessionRoot : public QObject {
public:
    // Installs its container as the container of the process.
    explicit SessionRoot(QObject *parent);
    ~SessionRoot() override;

    ProviderContainer &container() { return m_container; }
    // Keeps a subscription for the life of the process.
    void keep(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }

    // The offline queue sends queued texts through the chat service and reloads the user when the
    // network comes back.
    void connectOfflineQueue();
    // The queue sends the queued items of the signed-in user only. The first read of the sign-in
    // state: it creates it, and it starts restoring the stored sign-in at once.
    void followQueueOwner();
    // What the root view reaches of the rest of the application. A feature that lands fills its
    // entry here.
    RootViewServices rootViewServices();

private:
    // The root view sets its incoming-call handler once; every account session's call service gets
    // it as soon as a user is signed in, so calls ring without a screen asking for the service.
    void handOverIncomingCalls();
    // The client's business refusals go to the root view's hooks: installed once, on the first hook.
    void hearRefusals();

    ProviderContainer m_container;
    RootViewServices::CallHandler m_incomingCallHandler;
    RootViewServices::CallServiceFollower m_callServiceFollower;
    bool m_followsCalls = false;
    RootViewServices::MessageHook m_realNameHook;
    RootViewServices::MessageHook m_friendshipHook;
    bool m_hearsRefusals = false;
    std::vector<Subscription> m_subscriptions;
};

} // namespace nimbrel
