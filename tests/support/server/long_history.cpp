/*
 * Fills a backend with one group chat whose 200 messages come from the three participants in turn,
 * evenly spaced up to shortly before the current time, then marks the chat read for each of them.
 */
#include "support/server/long_history.h"

#include "support/server/backend.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

namespace nimbrel::server {
namespace {

constexpr int kHistoryLength = 200;
constexpr int kMinutesBetween = 7;
constexpr qint64 kLongHistoryMessageTypeText = 1;

const char *const kLines[] = {
    "Chapter %1 done. Thoughts?",         "I liked how message %1 of the plot turned out.",
    "Still reading, no spoilers please!", "Page %1 made me laugh out loud.",
    "Next meeting on Thursday?",          "Adding it to the notes (%1).",
};

} // namespace

void seedLongHistory(Backend &backend, const QString &ownerId, const QString &memberA, const QString &memberB)
{
    Backend::NewChat club;
    club.type = Backend::ChatType::Group;
    club.name = QStringLiteral("Book Club");
    club.description = QStringLiteral("One chapter a week.");
    club.ownerId = ownerId;
    club.memberIds = {memberA, memberB};
    const QString chatId = backend.addChat(club);
    const QString speakers[] = {ownerId, memberA, memberB};
    // Going back 201 steps of 7 minutes puts message 0 at 1407 minutes ago and message 199 at 1407
    // - 1393 = 14 minutes ago, so none lies in the future.
    const QDateTime start = clock().now().addSecs(-qint64(kHistoryLength + 1) * kMinutesBetween * 60);
    for (int i = 0; i < kHistoryLength; ++i) {
        const QString text = QString::fromUtf8(kLines[i % std::size(kLines)])
                                 .replace(QStringLiteral("%1"), QString::number(i + 1));
        backend.storeHistory(chatId, speakers[i % 3], kLongHistoryMessageTypeText, Json{{"text", text}},
                             start.addSecs(qint64(i) * kMinutesBetween * 60));
    }
    for (const QString &member : {ownerId, memberA, memberB}) {
        backend.markRead(chatId, member, std::nullopt);
    }
}

} // namespace nimbrel::server
