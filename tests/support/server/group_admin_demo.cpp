/*
 * Fills a backend with one populated group chat. It creates generated users, collects the uuids of
 * those the backend accepted, makes them members beside the known demo users, then promotes one
 * member and posts a message. `ids` must already hold alice, bob and mei, as a missing name would
 * give an empty uuid.
 */
#include "support/server/group_admin_demo.h"

#include "support/server/backend.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QUuid>

namespace nimbrel::server {

namespace {
const char *const kGroupAdminDemoGivenNames[] = {"Ava",  "Ben", "Chloe", "Dan",  "Ella", "Finn", "Gus",
                                                 "Hana", "Ivy", "Jon",   "Kai",  "Lea",  "Milo", "Nora",
                                                 "Otto", "Pia", "Quinn", "Rosa", "Sam",  "Tara"};
const char *const kGroupAdminDemoFamilyNames[] = {"Reed", "Moss", "Lake", "Stone", "Ford", "Hill"};
} // namespace

QString seedGroupAdminDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    // Nobody signs in as these runners: each gets a password no one knows.
    const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList runners;
    // The given name changes at each step and the family name after every 20, so 120 pairs pass
    // before one repeats: i = 0 gives Ava Reed, i = 20 Ava Moss and the last, i = 116, Quinn Hill.
    for (int i = 0; i < kRunnersGeneratedMembers; ++i) {
        const QString nickname = QStringLiteral("%1 %2").arg(
            QString::fromLatin1(kGroupAdminDemoGivenNames[i % std::size(kGroupAdminDemoGivenNames)]),
            QString::fromLatin1(kGroupAdminDemoFamilyNames[(i / std::size(kGroupAdminDemoGivenNames)) %
                                                           std::size(kGroupAdminDemoFamilyNames)]));
        const auto added = backend.addUser(
            {QStringLiteral("runner%1").arg(i + 1, 3, 10, QLatin1Char('0')), password, nickname, {}, {}, {}});
        // A user the backend did not add has no uuid here and is left out, which makes the group
        // smaller.
        if (const QString *uuid = std::get_if<QString>(&added)) {
            runners << *uuid;
        }
    }
    Backend::NewChat runnersGroup;
    runnersGroup.type = Backend::ChatType::Group;
    runnersGroup.name = QStringLiteral("Riverside Runners");
    runnersGroup.description = QStringLiteral("Morning runs along the river, every pace welcome.");
    runnersGroup.ownerId = ids.value(QStringLiteral("bob"));
    // With all 117 runners added, alice, mei and the owner bob bring the group to 120.
    runnersGroup.memberIds =
        QStringList{ids.value(QStringLiteral("alice")), ids.value(QStringLiteral("mei"))} + runners;
    const QString groupId = backend.addChat(runnersGroup);
    Backend::Chat *chat = backend.findChat(groupId);
    if (Backend::Member *alice = chat->member(ids.value(QStringLiteral("alice")))) {
        alice->role = Backend::Role::Admin;
    }
    // Dated 5400 seconds, or 90 minutes, before the server clock's present time.
    backend.addMessage(groupId, ids.value(QStringLiteral("bob")), 1,
                       Json{{"text", "Sunday long run: 16 km from the boathouse at 7."}},
                       clock().now().addSecs(-5400));
    return groupId;
}

} // namespace nimbrel::server
