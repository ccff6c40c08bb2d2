#pragma once

// The signal that makes every live red-packet and transfer bubble fetch its status again, raised
// when a system notice says a red packet was claimed or a payment moved. One instance for the
// process; a bubble listens for as long as it is shown:
//
//   m_refresh = container.listen(walletBubbleRefreshProvider, [this](quint64) { reloadStatus(); });
//   ...
//   container.read(walletBubbleRefreshProvider).notifyListeners();
//
// The state is only a count of the requests, so that each one is a change.

#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <memory>

namespace nimbrel {

class WalletBubbleRefreshNotifier : public Notifier<quint64> {
    Q_OBJECT
public:
    WalletBubbleRefreshNotifier() = default;

    void notifyListeners() { setState(state() + 1); }
};

inline const Provider<WalletBubbleRefreshNotifier>
    walletBubbleRefreshProvider([](Ref &) { return std::make_unique<WalletBubbleRefreshNotifier>(); },
                                "walletBubbleRefresh");

} // namespace nimbrel
