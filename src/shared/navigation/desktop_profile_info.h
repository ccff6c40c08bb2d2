#pragma once

#include "core/models/moment.h"
#include "shared/navigation/desktop_panel_type.h"

#include <QString>

#include <optional>

namespace nimbrel {

// What the right-hand panel of the desktop home shows; replaced whole. The closed panel is the
// value of type none with the empty id.
struct DesktopProfileInfo {
    DesktopPanelType type = DesktopPanelType::none;
    // The subject's id, or the fixed word of a panel without a subject; never absent.
    QString id;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> avatar = std::nullopt;
    // The one-to-one conversation a user profile was opened from.
    std::optional<QString> chatId = std::nullopt;
    // The post a moment detail panel shows.
    std::optional<Moment> moment = std::nullopt;

    static DesktopProfileInfo closed() { return {}; }
    bool isClosed() const { return type == DesktopPanelType::none; }

    bool operator==(const DesktopProfileInfo &) const = default;
};

} // namespace nimbrel
