/*
 * Keeps one optional registration per panel type in a table indexed by the enum's value.
 * Registrars fill it, and the lookups and the key builder read it.
 */
#include "shared/navigation/desktop_panel_registry.h"

#include "core/utils/check.h"

#include <QList>

#include <array>
#include <optional>

namespace nimbrel {
namespace {

using DesktopPanelRegistryTable = std::array<std::optional<DesktopPanelRegistration>, kDesktopPanelTypeCount>;

// Filled by static initialisers across the library, so it must exist before the first of them runs.
DesktopPanelRegistryTable &table()
{
    static DesktopPanelRegistryTable registrations;
    return registrations;
}

} // namespace

detail::DesktopPanelRegistrar::DesktopPanelRegistrar(DesktopPanelRegistration registration)
{
    const int index = int(registration.type);
    // Index 0 is the closed panel, which has no screen, so valid slots start at 1.
    NIMBREL_CHECK(index > 0 && index < kDesktopPanelTypeCount, return );
    NIMBREL_CHECK(registration.build, return );
    auto &slot = table()[std::size_t(index)];
    // Two features claiming one panel is a programming error: the first keeps it.
    NIMBREL_CHECK(!slot.has_value(), return );
    slot = std::move(registration);
}

const DesktopPanelRegistration *desktopPanelRegistration(DesktopPanelType type)
{
    const int index = int(type);
    if (index <= 0 || index >= kDesktopPanelTypeCount) {
        return nullptr;
    }
    const auto &slot = table()[std::size_t(index)];
    // Points into the static table. A filled slot is not overwritten, so the pointer stays good
    // while the table exists.
    return slot ? &*slot : nullptr;
}

QList<DesktopPanelType> registeredDesktopPanelTypes()
{
    QList<DesktopPanelType> types;
    for (int index = 1; index < kDesktopPanelTypeCount; ++index) {
        if (table()[std::size_t(index)]) {
            types.append(DesktopPanelType(index));
        }
    }
    return types;
}

QString desktopPanelKey(const DesktopProfileInfo &info)
{
    const DesktopPanelRegistration *registration = desktopPanelRegistration(info.type);
    if (!registration || (registration->canShow && !registration->canShow(info))) {
        return {};
    }
    // With the id 42 a key "user_%1" becomes "user_42". A key without the marker skips arg, which
    // would otherwise log a warning about the missing place.
    return registration->key.contains(u"%1") ? registration->key.arg(info.id) : registration->key;
}

} // namespace nimbrel
