// What sign-out empties of the message lists: every conversation's list, first of all the steps.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/chat/providers/message_list_provider.h"

NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::MessageLists, "messageList",
                      [](nimbrel::ProviderContainer &c) { c.discardFamily(nimbrel::messageListProvider); });
