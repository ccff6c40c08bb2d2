/*
 * Fills the backend with two demo channels and reads accepted reports back in a plain form.
 * seedDemo needs the demo users to exist already, as it finds them by name in the map it is given.
 * It adds generated listeners first, because a channel is created from a finished list of member
 * ids; roles, names and requests are then set on the stored chat.
 */
#include "support/server/channel_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/server_reply.h"
#include "support/server/user_action_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QUuid>

namespace nimbrel::server::channel_routes {

namespace {

// The 24 given and 13 family names make 312 different pairs, enough for the 296 listeners
// generated. With a higher kRadioSubscribers, pairs repeat from the 313th listener on.
const char *const kChannelRoutesGivenNames[] = {
    "Aiko", "Bruno", "Cleo", "Dario", "Esme", "Felix", "Greta", "Hugo", "Iris", "Jonas", "Kira", "Luca",
    "Maya", "Nico",  "Olga", "Pablo", "Rhea", "Sven",  "Tess",  "Umar", "Vera", "Wes",   "Yara", "Zane"};
const char *const kChannelRoutesFamilyNames[] = {"Brook", "Vale",  "Marsh", "Field", "Cole", "Dunn", "Grant",
                                                 "Hale",  "Price", "Wade",  "Shaw",  "Lowe", "Frost"};

} // namespace

QList<Report> reports(const Backend &backend)
{
    // Reports of every kind are the user actions' desk.
    QList<Report> out;
    // ReportDesk::of takes a non-const Backend, hence the cast. The desk's order is kept.
    for (const ReportDesk::Report &r : ReportDesk::of(const_cast<Backend &>(backend)).reports()) {
        out.append({r.reporter, r.targetId, r.targetType, r.reason, r.description});
    }
    return out;
}

ChannelDemo seedDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    // A name missing from the map gives an empty id, not an error.
    const auto id = [&ids](const char *name) { return ids.value(QString::fromLatin1(name)); };
    // Nobody signs in as these listeners: each gets a password no one knows.
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList listeners;
    const QStringList named = {id("alice"), id("bob"), id("mei")};
    const int generated = kRadioSubscribers - 1 - int(named.size()); // besides the owner
    for (int i = 0; i < generated; ++i) {
        // The given name changes with each listener and the family name after every 24: i = 25
        // takes given name 1 and family name 1, and i = 295, the last, takes 7 and 12.
        const QString nickname = QStringLiteral("%1 %2").arg(
            QString::fromLatin1(kChannelRoutesGivenNames[i % std::size(kChannelRoutesGivenNames)]),
            QString::fromLatin1(kChannelRoutesFamilyNames[(i / std::size(kChannelRoutesGivenNames)) %
                                                          std::size(kChannelRoutesFamilyNames)]));
        const auto added = backend.addUser({QStringLiteral("listener%1").arg(i + 1, 3, 10, QLatin1Char('0')),
                                            password,
                                            nickname,
                                            {},
                                            {},
                                            {}});
        // A user that could not be added is skipped, which leaves the channel with fewer
        // subscribers than kRadioSubscribers.
        if (const QString *uuid = std::get_if<QString>(&added)) {
            listeners << *uuid;
        }
    }
    Backend::NewChat radio;
    radio.type = Backend::ChatType::Channel;
    radio.name = QStringLiteral("Riverbank Radio");
    radio.description = QStringLiteral("Songs, sessions and the week's gigs by the river.");
    radio.ownerId = id("carol");
    radio.memberIds = named + listeners;
    radio.isPublic = true;
    ChannelDemo demo;
    demo.radioId = backend.addChat(radio);
    Backend::Chat *radioChat = backend.findChat(demo.radioId);
    radioChat->username = QStringLiteral("riverbank_radio");
    // The new chat takes ids without roles, so the admin is raised only once the chat is stored.
    if (Backend::Member *alice = radioChat->member(id("alice"))) {
        alice->role = Backend::Role::Admin;
    }
    backend.addMessage(demo.radioId, id("carol"), 1,
                       Json{{"text", "Tonight at eight: an hour of river songs, live from the boathouse."}},
                       clock().now().addSecs(-7200));

    Backend::NewChat owls;
    owls.type = Backend::ChatType::Channel;
    owls.name = QStringLiteral("Night Owls");
    owls.description = QStringLiteral("Late reading lists, shared by invitation.");
    owls.ownerId = id("alice");
    owls.memberIds = {id("mei")};
    demo.owlsId = backend.addChat(owls);
    Backend::Chat *owlsChat = backend.findChat(demo.owlsId);
    owlsChat->joinApproval = true;
    owlsChat->inviteLink = QStringLiteral("https://nimbrel.app/join/night-owls-7f3k");
    // The id is built as in chat_events::requestToJoin, and the chat's own counter is raised with
    // it, so the next real request gets a different id. The request is dated 15 minutes back.
    owlsChat->joinRequests.push_back(
        {QStringLiteral("jr-%1-%2").arg(owlsChat->id).arg(++owlsChat->lastJoinRequest), id("carol"),
         clock().now().addSecs(-900)});
    backend.addMessage(demo.owlsId, id("alice"), 1,
                       Json{{"text", "This week: three short novels for long nights."}},
                       clock().now().addSecs(-3600));
    return demo;
}

} // namespace nimbrel::server::channel_routes
