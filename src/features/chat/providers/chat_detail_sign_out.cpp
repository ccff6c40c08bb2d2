// What sign-out empties of the conversations' pinned messages and details, right after the message
// lists.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/pinned_messages_provider.h"

NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::PinnedMessages, "pinnedMessages",
                      [](nimbrel::ProviderContainer &c) {
                          c.discardFamily(nimbrel::pinnedMessagesProvider);
                      });
NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::ChatDetails, "chatDetail",
                      [](nimbrel::ProviderContainer &c) { c.discardFamily(nimbrel::chatDetailProvider); });
