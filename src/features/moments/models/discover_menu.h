#pragma once

// One entry of the Discover menu that the server configures, and the built-in icons of the menu.
//
//   const QList<DiscoverMenuGroup> groups = groupDiscoverMenus(entries);   // by group number
//   const QString key = discoverIconKey(entry);                            // built-in or fall-back

#include "core/utils/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

enum class DiscoverLinkType { Route, Url, External };

struct DiscoverMenu {
    qint64 id = 0;
    QString title;
    QString icon; // "builtin:<key>", a picture address, or empty
    DiscoverLinkType linkType = DiscoverLinkType::Url;
    QString link;
    qint64 groupNo = 1;
    qint64 sort = 0;

    // "link_type" by name (url when absent or unknown), numbers truncated, texts empty when absent;
    // a present value of the wrong type fails the entry.
    static std::optional<DiscoverMenu> fromJson(const Json &object, QString *error = nullptr);
    // The cache form: the keys fromJson reads.
    Json toJson() const;

    bool operator==(const DiscoverMenu &) const = default;
};

struct DiscoverMenuGroup {
    qint64 groupNo = 1;
    QList<DiscoverMenu> entries; // in the server's order

    bool operator==(const DiscoverMenuGroup &) const = default;
};

// The entries grouped by number, the groups in ascending order; `sort` plays no part.
QList<DiscoverMenuGroup> groupDiscoverMenus(const QList<DiscoverMenu> &entries);

// The 24 built-in icon keys.
const QStringList &discoverIconKeys();
// The key after "builtin:" when it is one of the 24; none otherwise.
std::optional<QString> discoverBuiltinKey(const QString &icon);
// The icon an entry falls back to, chosen from its link.
QString discoverFallbackIconKey(const DiscoverMenu &entry);
// The built-in icon an entry shows: its own built-in key, else the fall-back when its icon is empty
// or names no built-in; none when the icon is a picture address (which falls back only when it
// cannot be loaded).
std::optional<QString> discoverShownIconKey(const DiscoverMenu &entry);

} // namespace nimbrel
