#pragma once

// The account session: everything that belongs to the signed-in account and must not outlive it.
//
// A state holder of the account joins the session by watching it when it is built; that is all it
// takes to be emptied at sign-out:
//
//   ContactListNotifier::ContactListNotifier(Ref &ref) { ref.watch(accountSessionProvider); ... }
//
// Sign-out and an expired session end it (`endAccountSession`): every holder built on it is disposed
// at once, which drops its server-event handlers and timers, and the next reader builds a fresh one.
//
// A feature whose sign-out needs more than that (a family discarded in a set order, a reset that
// keeps the holder) adds one step, with one line in its own folder:
//
//   // features/moments/moments_sign_out.cpp
//   NIMBREL_SIGN_OUT_STEP(SignOutOrder::Moments, "moments feed",
//                         [](ProviderContainer &c) { c.read(momentProvider).reset(); });
//
// The steps run in SignOutOrder, each guarded on its own, and then the session ends.

#include "core/state/provider.h"

#include <functional>
#include <vector>

namespace nimbrel {

class ProviderContainer;

// Marks the lifetime of one signed-in account; holds nothing itself.
class AccountSession {
public:
    AccountSession() = default;
};

extern const Provider<AccountSession> accountSessionProvider;

// The order in which sign-out resets the features' state.
enum class SignOutOrder : int {
    MessageLists = 10,
    PinnedMessages = 20,
    ChatDetails = 30,
    ChatList = 40,
    ContactList = 50,
    FriendRequests = 55,
    Moments = 70,
    DesktopHome = 80,
};

struct SignOutStep {
    SignOutOrder order;
    const char *name;
    std::function<void(ProviderContainer &)> run;
};

// Every registered step, in SignOutOrder (steps of the same order in the order they were added).
std::vector<SignOutStep> signOutSteps();

// Disposes every holder of the account session; each is built afresh on its next read.
void endAccountSession(ProviderContainer &container);

namespace detail {
struct SignOutStepRegistration {
    SignOutStepRegistration(SignOutOrder order, const char *name,
                            std::function<void(ProviderContainer &)> run);
};
} // namespace detail

} // namespace nimbrel

#define NIMBREL_SIGN_OUT_CONCAT_INNER(a, b) a##b
#define NIMBREL_SIGN_OUT_CONCAT(a, b) NIMBREL_SIGN_OUT_CONCAT_INNER(a, b)
// Adds a sign-out step; write it at namespace scope in a .cpp file of the feature.
// Named by __COUNTER__, not __LINE__: a unity batch compiles several files as one unit, and two
// of them can register on the same line.
#define NIMBREL_SIGN_OUT_STEP(order, name, ...)                                                              \
    static const ::nimbrel::detail::SignOutStepRegistration NIMBREL_SIGN_OUT_CONCAT(                         \
        signOutStep_, __COUNTER__)(order, name, __VA_ARGS__)
