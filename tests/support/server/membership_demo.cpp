/*
 * Builds a set of conversations that each put a user in a different position: dissolved,
 * restricted, muted, awaiting approval or limited to friends. Each one is created through the
 * backend first and then has its flags set directly on the stored chat, member or user record.
 * Message times are offsets from one clock reading taken at the start, which keeps them consistent
 * with each other.
 */
#include "support/server/membership_demo.h"

#include "support/server/backend.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

namespace nimbrel::server {

namespace {

constexpr qint64 kMuteMinutes = 90;

Json membershipDemoText(const char *content)
{
    return Json{{"text", content}};
}

// The owner is passed apart from the members and is not listed among them. A name missing from
// `ids` yields an empty id, because QHash::value returns a default value.
QString membershipDemoGroup(Backend &backend, const QHash<QString, QString> &ids, const char *name,
                            const char *owner, std::initializer_list<const char *> members,
                            Backend::ChatType type = Backend::ChatType::Group)
{
    Backend::NewChat chat;
    chat.type = type;
    chat.name = QString::fromUtf8(name);
    chat.ownerId = ids.value(QString::fromLatin1(owner));
    for (const char *member : members) {
        chat.memberIds.append(ids.value(QString::fromLatin1(member)));
    }
    return backend.addChat(chat);
}

} // namespace

void seedMembershipDemo(Backend &backend, const QHash<QString, QString> &ids, const QString &approvalGroupId)
{
    const auto id = [&](const char *name) { return ids.value(QString::fromLatin1(name)); };
    const QDateTime now = clock().now();

    const QString dissolved = membershipDemoGroup(backend, ids, "Old Book Club", "carol", {"alice", "bob"});
    backend.addMessage(dissolved, id("carol"), 1, membershipDemoText("Thanks for all the reading, everyone."),
                       now.addDays(-20));
    // The farewell message is stored before the flag is set, so the group already has its history
    // when it becomes dissolved. The result of findChat is used untested because the chat was
    // added a few lines above.
    backend.findChat(dissolved)->dissolved = true;

    const QString quiet = membershipDemoGroup(backend, ids, "Quiet Hours", "dave", {"alice", "bob"});
    backend.addMessage(quiet, id("dave"), 1, membershipDemoText("Announcements only in here, please."),
                       now.addDays(-2));
    backend.findChat(quiet)->canSendMessage = false;

    const QString rangers = membershipDemoGroup(backend, ids, "Trail Rangers", "bob", {"alice", "dave"});
    backend.addMessage(rangers, id("bob"), 1, membershipDemoText("Let's keep the route talk on topic."),
                       now.addSecs(-600));
    Backend::Member *alice = backend.findChat(rangers)->member(id("alice"));
    alice->speechMuted = true;
    // 90 minutes ahead of the seeding time, so the mute is still running when the demo is opened
    // and can expire during a long session.
    alice->speechMutedUntil = now.addSecs(kMuteMinutes * 60);
    // Three pinned messages to step through from the bar.
    for (const char *pinned :
         {"Meeting point: the north car park.", "Bring a head torch.", "Saturday, 7:30."}) {
        backend.addMessage(rangers, id("bob"), 1, membershipDemoText(pinned), now.addSecs(-300));
        // back() is the message added on the line before, so nothing may be stored in this chat
        // between the two calls. The chat is looked up afresh each time round.
        backend.findChat(rangers)->messages.back().pinned = true;
    }

    const QString photos = membershipDemoGroup(backend, ids, "Summit Photos", "erin", {"bob", "mei"},
                                               Backend::ChatType::Channel);
    backend.findChat(photos)->isPublic = true;
    backend.findChat(photos)->username = QStringLiteral("summitphotos");
    backend.addMessage(photos, id("erin"), 1, membershipDemoText("Sunrise over the ridge this morning."),
                       now.addSecs(-3600));

    // Two requests to join the group that approves its members wait for its owner.
    if (Backend::Chat *club = backend.findChat(approvalGroupId)) {
        for (const char *asker : {"bob", "mei"}) {
            // The chat's own counter is raised before use, so a group with no earlier requests
            // gets numbers 1 and 2, and later requests can carry on from there without repeating
            // an id.
            club->joinRequests.push_back(
                {QStringLiteral("jr-%1-%2").arg(club->id).arg(++club->lastJoinRequest), id(asker),
                 now.addSecs(-1800)});
        }
    }

    // Grace takes one-to-one messages from friends only: Alice's request waits, Bob has none.
    if (Backend::User *grace = backend.findUser(id("grace"))) {
        grace->friendsOnly = true;
    }
    // Grace writes the first message in both private chats, so each conversation has content from
    // the side that restricts who may write to her.
    const QString aliceGrace = backend.addPrivateChat(id("alice"), id("grace"));
    backend.addMessage(aliceGrace, id("grace"), 1,
                       membershipDemoText("Nice to meet you at the design meet-up!"), now.addDays(-3));
    const QString bobGrace = backend.addPrivateChat(id("bob"), id("grace"));
    backend.addMessage(bobGrace, id("grace"), 1,
                       membershipDemoText("Hi Bob, this is Grace from the trail meet-up."),
                       now.addSecs(-7200));
}

} // namespace nimbrel::server
