/*
 * Turns a chat message into a red-packet card: the message text is decoded to a record, the record
 * goes to the base class as JSON, and a RedPacketBubble is installed as the face. From then on the
 * base decides which JSON is shown, and both the redraw and the detail sheet decode that text
 * again. The face has to be set before the base is started, since starting may redraw it at once.
 */
#include "features/wallet/widgets/live_red_packet_bubble.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"
#include "core/utils/log.h"
#include "features/chat/providers/message_item.h"
#include "features/wallet/widgets/red_packet_bubble.h"
#include "features/wallet/widgets/red_packet_detail_sheet.h"
#include "features/wallet/widgets/wallet_sheet_kit.h"

using namespace Qt::StringLiterals;

namespace nimbrel {

LiveRedPacketBubble::LiveRedPacketBubble(const RedPacketInfo &parsed, bool isMe,
                                         std::optional<QString> senderAvatar, QWidget *parent)
    : LiveWalletBubble(WalletRecordKind::RedPacket, dumpJsonText(parsed.toJson()), parsed.id, isMe, parent)
    , m_senderAvatar(std::move(senderAvatar))
{
    auto *card = new RedPacketBubble(parsed, [this] { tap(); });
    setFace(card);
    begin();
}

LiveRedPacketBubble *LiveRedPacketBubble::forMessage(const MessageItem &item, QWidget *parent)
{
    return new LiveRedPacketBubble(recordOf(item), item->isMe, item->senderAvatar, parent);
}

RedPacketInfo LiveRedPacketBubble::recordOf(const MessageItem &item)
{
    // Text that does not begin with a brace keeps this reason, so even an object after a leading
    // space ends in the fallback.
    QString why = u"not a JSON object"_s;
    if (item->content.startsWith(u'{')) {
        if (const std::optional<Json> json = parseJson(item->content.toUtf8())) {
            if (std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(*json, &why)) {
                return *info;
            }
        }
    }
    log(u"RedPacket", u"Parse error: "_s + why);
    RedPacketInfo fallback;
    // This is also the id that the base asks the server for, so a later reply can replace the
    // fallback.
    fallback.id = item->id;
    fallback.senderId = item->senderId;
    fallback.message = nimbrel::tr(u"cd_red_packet_default_greeting"_s);
    fallback.createdAt = WalletTime::fromDateTime(item->createdAt);
    return fallback;
}

RedPacketInfo LiveRedPacketBubble::shownRecord() const
{
    const std::optional<Json> json = parseJson(shownJson().toUtf8());
    std::optional<RedPacketInfo> info = json ? RedPacketInfo::fromJson(*json) : std::nullopt;
    return info.value_or(RedPacketInfo{});
}

RedPacketBubble *LiveRedPacketBubble::cardFace() const
{
    // The constructor installs a RedPacketBubble as the face, which is what makes this cast valid.
    return static_cast<RedPacketBubble *>(face());
}

void LiveRedPacketBubble::showRecord(const QString &)
{
    cardFace()->setInfo(shownRecord());
}

ModalRoute *LiveRedPacketBubble::openSheet()
{
    return pushWalletSheet(this, new RedPacketDetailSheet(shownRecord(), isMe(), m_senderAvatar));
}

} // namespace nimbrel
