#pragma once

// The Discover menu's server entries: one holder for the process. load() shows the cached entries
// at once (the first time), then asks the server and keeps its answer, also as the next cache.
//
//   DiscoverMenuNotifier &menus = container.read(discoverMenuProvider);
//   spawn(u"Discover", menus.load());
//   m_menus = container.watch(discoverMenuProvider, [this] { rebuild(); });

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/moments/models/discover_menu.h"

#include <QList>

namespace nimbrel {

class Ref;

class DiscoverMenuNotifier : public Notifier<QList<DiscoverMenu>> {
    Q_OBJECT
public:
    static constexpr QStringView kCacheKey = u"discover_menus_cache";

    explicit DiscoverMenuNotifier(Ref &ref);

    // Completes after the server's answer; a failure keeps what is shown.
    QCoro::Task<> load();

private:
    void readCache();
    void writeCache(const QList<DiscoverMenu> &entries);

    Ref &m_ref;
    bool m_cacheRead = false;
};

extern const Provider<DiscoverMenuNotifier> discoverMenuProvider;

} // namespace nimbrel
