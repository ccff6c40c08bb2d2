#pragma once

// Opens conversations and profiles by location, popping back to a page of that location when one
// is already on the stack instead of stacking a second copy:
//
//   AppNavigation::openChat(this, chatId, name, u"group"_s, avatarUrl);
//   AppNavigation::openUserProfile(this, name, userId, avatarUrl, fromChatId);
//
// The operations that take a widget use the router of the navigator that shows it (the root
// navigator's router when it is not inside one).

#include "core/router/route_location.h"

#include <QString>

#include <optional>

class QWidget;

namespace nimbrel {

class Router;

class AppNavigation {
public:
    // At most this many pages are popped to reach an open page of a location.
    static constexpr int kMaxPops = 30;

    static void openChat(QWidget *context, const QString &chatId, const QString &name,
                         const QString &typeName, const std::optional<QString> &avatar = std::nullopt);
    static void openChatWithRouter(Router &router, const QString &chatId, const QString &typeName,
                                   const std::optional<QString> &name = std::nullopt,
                                   const std::optional<QString> &avatar = std::nullopt);
    static void openUserProfile(QWidget *context, const QString &name, const QString &userId,
                                const std::optional<QString> &avatar = std::nullopt,
                                const std::optional<QString> &chatId = std::nullopt);
    static void openGroupProfile(QWidget *context, const std::optional<QString> &avatar,
                                 const QString &groupId, const QString &name);
    static void openChannelProfile(QWidget *context, const std::optional<QString> &avatar,
                                   const QString &channelId, const QString &name);

    // Pushes "/chat/<id>" with the query as given, on top, without reusing an open page.
    static void pushChat(Router &router, const QString &chatId, const RouteQuery &query);
    // Pushes "/user/<id>" on top, without reusing an open page.
    static void pushUserProfile(Router &router, const QString &userId);

    // The router that shows `context`, or the root navigator's; nullptr when there is none.
    static Router *routerOf(const QWidget *context);

private:
    // A group's or a channel's profile, with the name and the avatar in the query.
    static void openProfile(QWidget *context, const QString &location, const QString &name,
                            const std::optional<QString> &avatar);
    static void openReusing(Router &router, const QString &location, const RouteQuery &query);
    // Whether a page of `location` is on top after popping at most kMaxPops pages to reach it.
    static bool popToExisting(Router &router, const QString &location);
};

} // namespace nimbrel
