// What sign-out empties of the wallet cards' cache: the next account starts without the entries
// this one kept in memory.
#include "core/state/account_session.h"
#include "features/wallet/providers/wallet_status_cache.h"

NIMBREL_SIGN_OUT_STEP(nimbrel::SignOutOrder::Wallet, "walletStatusCache", [](nimbrel::ProviderContainer &) {
    nimbrel::WalletStatusCache::instance().clearMemory();
});
