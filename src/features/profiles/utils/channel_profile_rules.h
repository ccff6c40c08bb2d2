#pragma once

// What a channel's profile shows and offers for the state of its details and the user's role, the
// subscriber count as written under the name, and the link a share copies. Plain functions of the
// values they are given, so the page and its tests share one reading.

#include "core/services/api/models/chat.h"

#include <QList>
#include <QString>

#include <optional>

namespace nimbrel {

// The channel's details as the page reads them.
enum class ChannelDetailsPhase {
    Loading, // the details have not arrived yet
    Failed,  // the request did not get through
    Refused, // the server answered without details (none to read)
    Loaded,
};
ChannelDetailsPhase channelDetailsPhase(bool loading, bool failed, const std::optional<wire::Chat> &chat);

// What the page offers for the phase and the user's role (0 none, 1 subscriber, 2 admin, 3 owner).
struct ChannelOffer {
    bool moreButton = false;
    bool editEntry = false;
    bool unsubscribeEntry = false;
    bool disbandEntry = false;
    bool adminSection = false;
    bool subscribeRequestsCell = false; // under the subscribers cell, with approval on
    bool subscribeCell = false;

    bool operator==(const ChannelOffer &) const = default;
};
ChannelOffer channelOffer(ChannelDetailsPhase phase, const std::optional<wire::Chat> &chat);

// Below 10,000 the plain number; from there "gc_count_wan" with {wan} and {k} to one decimal.
QString formatSubscriberCount(qint64 count);

// The link a share copies: the prefix followed by the public username, else the invite link; none
// when the channel has neither (or no details).
std::optional<QString> channelShareLink(const std::optional<wire::Chat> &chat, const QString &prefix);
// The prefix in front of a public username: the build setting, else the server's origin + "/c/".
QString channelLinkPrefix();

// The reasons of the report sheet in their order, with the value each sends.
struct ReportReason {
    QString titleKey;
    QString value;
};
QList<ReportReason> channelReportReasons();

} // namespace nimbrel
