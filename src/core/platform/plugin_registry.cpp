/*
 * Keeps one service per component in a vector whose order is the registration order, and publishes
 * one registry through a global pointer that does not own it. Lookups scan the vector. platform()
 * hands out the published registry, or a shared empty one while none is set.
 */
#include "core/platform/plugin_registry.h"

#include "core/utils/log.h"

namespace nimbrel {
namespace {

PluginRegistry *g_platform = nullptr;

} // namespace

PluginRegistry::PluginRegistry() = default;
PluginRegistry::~PluginRegistry()
{
    // Only the published registry clears the pointer; destroying another one must leave the
    // current platform in place.
    if (g_platform == this) {
        g_platform = nullptr;
    }
}

bool PluginRegistry::registerService(std::unique_ptr<NativeService> service)
{
    if (!service) {
        return false;
    }
    if (this->service(service->component())) {
        log(u"Platform",
            QStringLiteral("%1 is already registered; ignoring the second registration").arg(service->key()));
        return false;
    }
    // Read before the move below, which leaves the local pointer null.
    const Component component = service->component();
    m_entries.push_back(Entry{component, std::move(service)});
    return true;
}

NativeService *PluginRegistry::service(Component component) const
{
    for (const Entry &e : m_entries) {
        if (e.component == component) {
            return e.service.get();
        }
    }
    return nullptr;
}

void PluginRegistry::replaceService(std::unique_ptr<NativeService> service)
{
    for (Entry &e : m_entries) {
        if (e.component == service->component()) {
            // Destroys the old service, so pointers to it obtained earlier from find() or
            // service() dangle. The entry keeps its place in the registration order.
            e.service = std::move(service);
            return;
        }
    }
    registerService(std::move(service));
}

QList<Component> PluginRegistry::registrationOrder() const
{
    QList<Component> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const Entry &e : m_entries) {
        out.append(e.component);
    }
    return out;
}

PluginRegistry &platform()
{
    if (!g_platform) {
        // Reached only when code runs without a host (a test that forgot to install one): an empty
        // registry makes every service "not available" instead of crashing.
        static PluginRegistry empty;
        return empty;
    }
    return *g_platform;
}

bool hasPlatform()
{
    return g_platform != nullptr;
}

void setPlatform(PluginRegistry *registry)
{
    g_platform = registry;
}

QString notAvailableError(Component component)
{
    return QStringLiteral("%1 is not available on this platform").arg(componentKey(component));
}

} // namespace nimbrel
