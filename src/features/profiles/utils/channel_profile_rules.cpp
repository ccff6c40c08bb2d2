/*
 * Turns a channel's loading state and the user's role into the set of controls to offer, and
 * formats its subscriber count and share link. The phase is worked out first and then passed to
 * the offer together with the same chat. Nothing is stored between calls.
 */
#include "features/profiles/utils/channel_profile_rules.h"

#include "build_info.h"
#include "core/i18n/app_localizations.h"
#include "core/services/api/api_config.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
constexpr qint64 kWan = 10000;
constexpr double kChannelProfileRulesThousand = 1000.0;
} // namespace

ChannelDetailsPhase channelDetailsPhase(bool loading, bool failed, const std::optional<wire::Chat> &chat)
{
    // Loading wins even when an earlier chat is still held, and a held chat in turn wins over a
    // failure.
    if (loading) {
        return ChannelDetailsPhase::Loading;
    }
    if (chat) {
        return ChannelDetailsPhase::Loaded;
    }
    return failed ? ChannelDetailsPhase::Failed : ChannelDetailsPhase::Refused;
}

ChannelOffer channelOffer(ChannelDetailsPhase phase, const std::optional<wire::Chat> &chat)
{
    ChannelOffer offer;
    // Refused still offers subscribing, whereas Loading and Failed offer nothing at all.
    if (phase == ChannelDetailsPhase::Refused) {
        offer.subscribeCell = true;
        return offer;
    }
    if (phase != ChannelDetailsPhase::Loaded || !chat) {
        return offer;
    }
    const qint64 role = chat->myRole;
    // The comparisons rely on the role constants rising from member to admin to creator. An owner
    // therefore passes all three tests, which is why unsubscribing has to exclude the owner
    // explicitly.
    const bool member = role >= wire::ChatRole::kMember;
    const bool admin = role >= wire::ChatRole::kAdmin;
    const bool owner = role == wire::ChatRole::kCreator;
    offer.moreButton = member;
    offer.editEntry = admin;
    offer.unsubscribeEntry = member && !owner;
    offer.disbandEntry = owner;
    offer.adminSection = admin;
    offer.subscribeRequestsCell = admin && chat->joinApproval;
    offer.subscribeCell = !member;
    return offer;
}

QString formatSubscriberCount(qint64 count)
{
    if (count < kWan) {
        return QString::number(count);
    }
    // Both figures are passed so that the translation can pick its unit: 12345 gives wan "1.2" and
    // k "12.3".
    return nimbrel::tr(u"gc_count_wan"_s,
                       {{u"wan", QString::number(double(count) / double(kWan), 'f', 1)},
                        {u"k", QString::number(double(count) / kChannelProfileRulesThousand, 'f', 1)}});
}

std::optional<QString> channelShareLink(const std::optional<wire::Chat> &chat, const QString &prefix)
{
    if (!chat) {
        return std::nullopt;
    }
    if (chat->username && !chat->username->isEmpty()) {
        return prefix + *chat->username;
    }
    if (chat->inviteLink && !chat->inviteLink->isEmpty()) {
        return *chat->inviteLink;
    }
    return std::nullopt;
}

QString channelLinkPrefix()
{
    const QString configured = QStringLiteral(NIMBREL_SHARE_LINK_PREFIX);
    if (!configured.isEmpty()) {
        // The username is appended directly to the prefix, so a missing final slash is added here.
        return configured.endsWith(u'/') ? configured : configured + u'/';
    }
    return ApiConfig::apiOrigin() + u"/c/"_s;
}

QList<ReportReason> channelReportReasons()
{
    return {{u"gc_report_spam"_s, u"spam"_s},
            {u"gc_report_fake"_s, u"fake"_s},
            {u"gc_report_violence"_s, u"violence"_s},
            {u"gc_report_porn"_s, u"porn"_s},
            {u"gc_report_other"_s, u"other"_s}};
}

} // namespace nimbrel
