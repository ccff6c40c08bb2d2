// What sign-out does to the moments feed, after the WebSocket has closed: the holder is the
// process's and keeps its notification handlers; only its state goes back to the start, and the
// decoded pictures of the last account's feed leave memory.
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/utils/moment_pictures.h"

NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::Moments, "moments feed", [](nimbrel::ProviderContainer &c) {
    if (nimbrel::MomentNotifier *feed = c.find(nimbrel::momentProvider)) {
        feed->reset();
    }
    nimbrel::clearMomentPictures();
});
