// What sign-out empties of the contacts.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/contacts/providers/contact_list_provider.h"

// Registers a sign-out step that discards the contact list provider, so the list does not outlive
// the session.
NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::ContactList, "contactList",
                      [](nimbrel::ProviderContainer &c) { c.discard(nimbrel::contactListProvider); });
