/*
 * Keeps the sign-out steps that features register during static initialisation, hands them out in
 * order, and ends the account session by discarding its provider's value.
 */
#include "core/state/account_session.h"

#include "core/state/provider_container.h"

#include <algorithm>

namespace nimbrel {
namespace {

// Filled by static initialisers across the library, so it must exist before the first of them runs.
std::vector<SignOutStep> &registeredSteps()
{
    static std::vector<SignOutStep> steps;
    return steps;
}

} // namespace

const Provider<AccountSession>
    accountSessionProvider([](Ref &) { return std::make_unique<AccountSession>(); }, "accountSession");

std::vector<SignOutStep> signOutSteps()
{
    // Sorts a copy, so the registry keeps the order of registration; the stable sort then
    // preserves it among steps of equal order.
    std::vector<SignOutStep> steps = registeredSteps();
    std::stable_sort(steps.begin(), steps.end(),
                     [](const SignOutStep &a, const SignOutStep &b) { return a.order < b.order; });
    return steps;
}

void endAccountSession(ProviderContainer &container)
{
    container.discard(accountSessionProvider);
}

detail::SignOutStepRegistration::SignOutStepRegistration(SignOutOrder order, const char *name,
                                                         std::function<void(ProviderContainer &)> run)
{
    // Runs before main() for steps added by the macro.
    registeredSteps().push_back({order, name, std::move(run)});
}

} // namespace nimbrel
