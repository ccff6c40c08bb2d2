#pragma once

// What the benchmarks against the local server stand on: a started local server with its log off,
// the application pointed at it, and a plugin registry and state container of their own installed
// as the application's. A benchmark's world derives from it and seeds what it measures:
//
//   struct World : bench::ServerWorld {
//       World() { server.override("GET", u"/chat/list"_s, reply); ... }
//   };

#include "support/server/backend.h"
#include "support/server/local_server.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>

namespace nimbrel::bench {

struct ServerWorld {
    ServerWorld()
    {
        backend.attach(server);
        server.setLogging(false);
        server.start();
        qputenv("NIMBREL_API_HOST", server.origin().toUtf8());
        setPlatform(&platform);
        setProviderContainer(&container);
    }

    server::Backend backend;
    server::LocalServer server;
    PluginRegistry platform;
    ProviderContainer container;
};

} // namespace nimbrel::bench
