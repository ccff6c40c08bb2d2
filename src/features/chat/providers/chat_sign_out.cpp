// What sign-out empties of the conversations.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/chat/providers/chat_list_provider.h"

// Discards the holder instead of calling reset(), which would keep the page count, throttle and
// open conversation.
NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::ChatList, "chatList",
                      [](nimbrel::ProviderContainer &c) { c.discard(nimbrel::chatListProvider); });
