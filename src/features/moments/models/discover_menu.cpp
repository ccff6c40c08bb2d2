/*
 * Turns Discover menu entries into JSON and back, gathers them into numbered groups and settles
 * which built-in icon stands for an entry. Reading sends every field through one JsonReader, so a
 * bad value does not stop the reading at once but decides the result when wire::finish closes the
 * record. The icon choice tries the entry's own built-in key first, then a key derived from link
 * type and link, and gives none for any other icon text.
 */
#include "features/moments/models/discover_menu.h"

#include "core/utils/json.h"

#include "core/services/api/models/wire_reader.h"

#include <map>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

const QString kBuiltinPrefix = u"builtin:"_s;

// Url shares the final return with values outside the enumeration, matching linkTypeFromName,
// which reads unknown names as Url.
QString linkTypeName(DiscoverLinkType type)
{
    switch (type) {
    case DiscoverLinkType::Route:
        return u"route"_s;
    case DiscoverLinkType::External:
        return u"external"_s;
    case DiscoverLinkType::Url:
        break;
    }
    return u"url"_s;
}

DiscoverLinkType linkTypeFromName(const QString &name)
{
    if (name == u"route"_s) {
        return DiscoverLinkType::Route;
    }
    if (name == u"external"_s) {
        return DiscoverLinkType::External;
    }
    return DiscoverLinkType::Url;
}

// A number truncated, or the fallback when absent; a value of another type fails the reader.
qint64 truncated(JsonReader &reader, const Json &object, const char *key, qint64 fallback)
{
    if (!reader.has(key)) {
        return fallback;
    }
    const std::optional<qint64> value = wire::truncatedInt(object, key);
    // The key is present here, so an empty result means that its value is no number. The fallback
    // returned after fail() only fills the field.
    if (!value) {
        reader.fail(u"\"%1\" is no number"_s.arg(QLatin1String(key)));
        return fallback;
    }
    return *value;
}

} // namespace

std::optional<DiscoverMenu> DiscoverMenu::fromJson(const Json &object, QString *error)
{
    JsonReader r(object, u"discover menu"_s);
    DiscoverMenu m;
    m.linkType = linkTypeFromName(r.string("link_type"));
    m.id = truncated(r, object, "id", 0);
    m.title = r.string("title");
    m.icon = r.string("icon");
    m.link = r.string("link");
    m.groupNo = truncated(r, object, "group_no", 1);
    m.sort = truncated(r, object, "sort", 0);
    return wire::finish(r, std::move(m), error);
}

Json DiscoverMenu::toJson() const
{
    return Json{{"id", id},     {"title", title},      {"icon", icon}, {"link_type", linkTypeName(linkType)},
                {"link", link}, {"group_no", groupNo}, {"sort", sort}};
}

QList<DiscoverMenuGroup> groupDiscoverMenus(const QList<DiscoverMenu> &entries)
{
    // The map sorts the group numbers while append keeps the arrival order inside a group: numbers
    // 3, 1, 3 give group 1 with the second entry, then group 3 with the first and third.
    std::map<qint64, QList<DiscoverMenu>> byNumber;
    for (const DiscoverMenu &entry : entries) {
        byNumber[entry.groupNo].append(entry);
    }
    QList<DiscoverMenuGroup> groups;
    for (auto &[number, members] : byNumber) {
        groups.append({number, std::move(members)});
    }
    return groups;
}

const QStringList &discoverIconKeys()
{
    static const QStringList keys = {
        u"square"_s,   u"qr_scan"_s,       u"search"_s,   u"user_plus"_s, u"wallet"_s,     u"card"_s,
        u"link"_s,     u"open_link"_s,     u"mini_app"_s, u"game"_s,      u"shop"_s,       u"gift"_s,
        u"location"_s, u"people_around"_s, u"music"_s,    u"video"_s,     u"headphones"_s, u"calendar"_s,
        u"star"_s,     u"knowledge"_s,     u"rank"_s,     u"topic"_s,     u"community"_s,  u"notice"_s,
    };
    return keys;
}

std::optional<QString> discoverBuiltinKey(const QString &icon)
{
    if (!icon.startsWith(kBuiltinPrefix)) {
        return std::nullopt;
    }
    const QString key = icon.mid(kBuiltinPrefix.size());
    // The comparison is exact, so "builtin:" alone, or a key in other letter case, gives none.
    if (!discoverIconKeys().contains(key)) {
        return std::nullopt;
    }
    return key;
}

QString discoverFallbackIconKey(const DiscoverMenu &entry)
{
    switch (entry.linkType) {
    case DiscoverLinkType::External:
        return u"open_link"_s;
    case DiscoverLinkType::Url:
        return u"link"_s;
    case DiscoverLinkType::Route:
        break;
    }
    // The whole link must match: "/wallet" gives "wallet", but "/wallet/x" gives "mini_app". Keys
    // returned by this function must also stand in discoverIconKeys().
    static const std::map<QString, QString> kRoutes = {
        {u"/scan"_s, u"qr_scan"_s},
        {u"/search"_s, u"search"_s},
        {u"/search-users"_s, u"user_plus"_s},
        {u"/wallet"_s, u"wallet"_s},
    };
    const auto it = kRoutes.find(entry.link);
    return it == kRoutes.end() ? u"mini_app"_s : it->second;
}

std::optional<QString> discoverShownIconKey(const DiscoverMenu &entry)
{
    if (std::optional<QString> key = discoverBuiltinKey(entry.icon)) {
        return key;
    }
    // A prefix seen here means that the key after it was unknown: "builtin:nope" falls back by
    // link, as an empty icon does.
    if (entry.icon.isEmpty() || entry.icon.startsWith(kBuiltinPrefix)) {
        return discoverFallbackIconKey(entry);
    }
    return std::nullopt;
}

} // namespace nimbrel
