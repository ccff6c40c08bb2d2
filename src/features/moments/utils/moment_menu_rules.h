#pragma once

// What the action menu of one moment offers and where it opens, shared by the feed and the detail.
//
//   const bool own = isOwnMoment(moment, auth.state().user);
//   for (const MomentMenuItem &item : momentMenuItems(own)) { ... }
//   menu->move(momentMenuPosition(press, window->size()));

#include "core/models/moment.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace nimbrel {

struct User;

// The action ids the menu hands back.
namespace moment_action {
inline constexpr QStringView kPrivate = u"private";
inline constexpr QStringView kDelete = u"delete";
inline constexpr QStringView kHide = u"hide";
inline constexpr QStringView kBlock = u"block";
inline constexpr QStringView kReport = u"report";
} // namespace moment_action

enum class MomentMenuIcon { Lock, Bin, EyeOff, Block, Flag };

struct MomentMenuItem {
    QString actionId;
    QString textKey;
    MomentMenuIcon icon;
    bool destructive = false;

    bool operator==(const MomentMenuItem &) const = default;
};

// Make private and delete for the user's own moment; hide, hide the author and report for others'.
QList<MomentMenuItem> momentMenuItems(bool own);

// The menu's top left corner for a press at `press` in a window of `window`'s size: 80 px left of
// the press, at least 16 from the left and right edges; 160 px above the press when it is near the
// bottom.
QPoint momentMenuPosition(QPoint press, QSize window);

// Whether the signed-in user wrote the moment: its author is the user's id or uuid.
bool isOwnMoment(const Moment &moment, const std::optional<User> &user);

// The localisation keys of the report reasons, in their order.
QList<QString> momentReportReasonKeys();

} // namespace nimbrel
