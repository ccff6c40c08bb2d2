// What sign-out empties of the friend requests, right after the contact list: the next account
// must not see this one's requests or count.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/contacts/providers/friend_request_provider.h"

NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::FriendRequests, "friendRequests",
                      [](nimbrel::ProviderContainer &c) {
                          if (nimbrel::FriendRequestNotifier *requests =
                                  c.find(nimbrel::friendRequestProvider)) {
                              requests->reset();
                          }
                      });
