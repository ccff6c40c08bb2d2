/*
 * Runs red packets and transfers between creation and their end, and connects the wallet's HTTP
 * routes to WalletDesk. A packet or transfer is stored under an id and announced as a chat message
 * whose text is a JSON snapshot; later requests look it up by id and get its present state.
 * claim() and settle() check the request, record the outcome, credit the money through post() and
 * then tell the chat. Expiry is worked out from the clock when needed, not stored. The demo
 * seeding uses the same objects but sets outcomes by hand, so its claims and transfers move no
 * balance.
 */
#include "support/server/wallet_routes.h"

#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/backend_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/json_decimal.h>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr qint64 kWalletRoutesRedPacketType = 12;
constexpr qint64 kWalletRoutesTransferType = 13;
// The type of the small notices in a chat, such as who claimed a packet.
constexpr qint64 kSystemType = 99;
// sendPacketFor() and sendTransferFor() in wallet_accounts.cpp set the same day with addDays(1); a
// new lifetime has to be entered there as well.
constexpr qint64 kPacketLifetimeSecs = 24 * 3600;
constexpr qint64 kTransferLifetimeSecs = 24 * 3600;
// Business codes of the refusals (HTTP 200).
constexpr qint64 kAlreadyClaimed = 40901;
constexpr qint64 kAllTaken = 40902;
constexpr qint64 kExpired = 40903;
constexpr qint64 kOwnPacket = 40904;
// One code for accepted, returned and expired transfers; only the text tells them apart.
constexpr qint64 kSettled = 40905;

// An amount that cannot be expressed in cents counts as 0 here, so it neither adds to a balance
// nor reduces what is left of a packet.
qint64 walletRoutesCentsOf(const Decimal &amount)
{
    return amount.toCents().value_or(0);
}

QString walletRoutesIso(const QDateTime &time)
{
    return formatIsoTime(time.toUTC());
}

// A share of a lucky packet in cents: between a fifth and nine fifths of an even share of what is
// left, spread by the claimer and the packet, never below one cent.
qint64 luckyShare(qint64 leftCents, qint64 countLeft, const QString &seed)
{
    constexpr size_t kSeed = 7; // an explicit seed: the same shares on every run
    // A number from 0 to 999 that depends only on the seed text, so the same claimer gets the same
    // share of the same packet on each run.
    const qint64 spread = qint64(qHash(seed, kSeed) % 1000);
    // Works in thousandths of an even share, from 200 to 1798, and multiplies before dividing to
    // keep the cents. With 8888 cents and 4 shares left, a spread of 500 gives 8888 * 1000 / 4000
    // = 2222, the even share; a spread of 999 gives 3995.
    const qint64 share = leftCents * (200 + 1600 * spread / 1000) / (1000 * countLeft);
    // Small remainders round down to nothing: 3 cents for 3 people with a spread of 0 give 600 /
    // 3000 = 0, which is raised to 1.
    return std::max<qint64>(1, share);
}

const char *transferStatusName(WalletDesk::TransferStatus status)
{
    // There is no default label, so a compiler can warn when a new status is added without a name.
    switch (status) {
    case WalletDesk::TransferStatus::Accepted:
        return "accepted";
    case WalletDesk::TransferStatus::Rejected:
        return "rejected";
    case WalletDesk::TransferStatus::Expired:
        return "expired";
    case WalletDesk::TransferStatus::Pending:
        break;
    }
    return "pending";
}

// The notices with a form of their own: each client words them in its user's language.
QString claimNotice(const QString &claimerName)
{
    return dumpJsonText(Json{{"type", "red_packet_claimed"}, {"claimer_name", claimerName}});
}

QString acceptNotice(const QString &receiverName)
{
    return dumpJsonText(Json{{"type", "transfer_accepted"}, {"receiver_name", receiverName}});
}

// The refusal of an action on a transfer that is no longer pending.
std::optional<ServerReply> settledRefusal(WalletDesk::TransferStatus status)
{
    // None means the transfer is still pending and may be settled. Pass the result of statusOf(),
    // not the stored status, or an expired transfer would look open.
    switch (status) {
    case WalletDesk::TransferStatus::Accepted:
        return ServerReply::envelope(kSettled, u"该转账已收款"_s);
    case WalletDesk::TransferStatus::Rejected:
        return ServerReply::envelope(kSettled, u"该转账已退还"_s);
    case WalletDesk::TransferStatus::Expired:
        return ServerReply::envelope(kSettled, u"该转账已过期"_s);
    case WalletDesk::TransferStatus::Pending:
        break;
    }
    return std::nullopt;
}

} // namespace

// The backend is the QObject parent and so deletes the desk with itself. The object name is what
// of() searches for; without it, a new desk would be made on each call and earlier balances lost
// from view.
WalletDesk::WalletDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    setObjectName(u"walletDesk"_s);
}

WalletDesk &WalletDesk::of(Backend &backend)
{
    // One desk per backend, made on first use. Direct children only, so a desk deeper in the
    // object tree is not taken for this backend's own.
    if (auto *desk = backend.findChild<WalletDesk *>(u"walletDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new WalletDesk(backend);
}

QString WalletDesk::nextId(const char *prefix)
{
    // Packets and transfers draw from one counter, so a number is not used twice even across
    // prefixes. A counter of 12 gives "rp000012"; beyond six digits the id simply grows longer.
    return QString::fromLatin1(prefix) + QString::number(m_next++).rightJustified(6, u'0');
}

// False for an unknown chat as well, so callers answer 403 without revealing whether the chat
// exists.
bool WalletDesk::isMember(const QString &chatId, const QString &userId) const
{
    const Backend::Chat *chat = m_backend.chat(chatId);
    return chat && chat->member(userId);
}

QString WalletDesk::nameOf(const QString &userId) const
{
    const Backend::User *user = m_backend.user(userId);
    return user ? user->nickname : QString();
}

// The pointer leads into the desk's own container, so changes through it are permanent; the
// seeding uses this to write claims and expiry. Do not hold it while further packets are added.
WalletDesk::Packet *WalletDesk::packet(const QString &id)
{
    const auto it = m_packets.find(id);
    return it == m_packets.end() ? nullptr : &*it;
}

WalletDesk::Transfer *WalletDesk::transfer(const QString &id)
{
    const auto it = m_transfers.find(id);
    return it == m_transfers.end() ? nullptr : &*it;
}

// Describes the packet as one viewer sees it: "is_claimed" and "claimed_amount" concern that
// viewer, the rest is the same for all. With 88.88 in 4 shares and one claim of 21.50, it reports
// 67.38 and 3 shares remaining. In a chat message this text is a snapshot that later claims do not
// update.
Json WalletDesk::packetJson(const Packet &packet, const QString &viewerId) const
{
    Decimal claimed;
    std::optional<Decimal> mine;
    for (const auto &[user, amount] : packet.claims) {
        claimed += amount;
        if (user == viewerId) {
            mine = amount;
        }
    }
    const qint64 left = packet.count - qint64(packet.claims.size());
    // Fully claimed wins over expired, so an emptied packet still reads "finished" after its day
    // is over.
    const char *status = left <= 0 ? "finished" : (clock().now() >= packet.expiresAt ? "expired" : "active");
    const Backend::User *sender = m_backend.user(packet.senderId);
    Json out = Json::object();
    out["id"] = packet.id;
    out["sender_id"] = packet.senderId;
    out["sender_name"] = nameOf(packet.senderId);
    out["sender_avatar"] = sender ? sender->avatar : QString();
    out["chat_id"] = packet.chatId;
    out["type"] = packet.type;
    out["total_amount"] = jsonNumber(packet.total);
    out["total_count"] = packet.count;
    out["remaining_amount"] = jsonNumber(packet.total - claimed);
    out["remaining_count"] = std::max<qint64>(0, left);
    out["message"] = packet.message;
    out["status"] = status;
    out["is_claimed"] = mine.has_value();
    out["claimed_amount"] = mine ? jsonNumber(*mine) : Json(nullptr);
    out["expired_at"] = walletRoutesIso(packet.expiresAt);
    out["created_at"] = walletRoutesIso(packet.createdAt);
    return out;
}

// Turns a pending transfer into an expired one once the time has come, without writing it back.
// Accepted and rejected are final and do not expire. Use this rather than the stored status for
// decisions and output.
WalletDesk::TransferStatus WalletDesk::statusOf(const Transfer &transfer) const
{
    if (transfer.status == TransferStatus::Pending && clock().now() >= transfer.expiresAt) {
        return TransferStatus::Expired;
    }
    return transfer.status;
}

Json WalletDesk::transferJson(const Transfer &transfer) const
{
    const Backend::User *sender = m_backend.user(transfer.senderId);
    const Backend::User *receiver = m_backend.user(transfer.receiverId);
    Json out = Json::object();
    out["id"] = transfer.id;
    out["sender_id"] = transfer.senderId;
    out["sender_name"] = nameOf(transfer.senderId);
    out["sender_avatar"] = sender ? sender->avatar : QString();
    out["receiver_id"] = transfer.receiverId;
    out["receiver_name"] = nameOf(transfer.receiverId);
    out["receiver_avatar"] = receiver ? receiver->avatar : QString();
    out["amount"] = jsonNumber(transfer.amount);
    out["remark"] = transfer.remark ? Json(*transfer.remark) : Json(nullptr);
    out["status"] = transferStatusName(statusOf(transfer));
    out["expired_at"] = walletRoutesIso(transfer.expiresAt);
    out["created_at"] = walletRoutesIso(transfer.createdAt);
    return out;
}

// Stores the message and, for Delivery::Push, sends it to all members, the sender included.
// Delivery::History only stores, which lets the seeding write old messages without announcing
// them. A message that could not be stored is not pushed.
void WalletDesk::deliver(const QString &chatId, const QString &senderId, qint64 type, const QString &text,
                         const QDateTime &at, Delivery delivery)
{
    const Backend::Result<Json> stored =
        m_backend.addMessage(chatId, senderId, type, Json{{"text", text}}, at);
    const Backend::Chat *chat = m_backend.chat(chatId);
    if (delivery == Delivery::Push && chat && std::holds_alternative<Json>(stored)) {
        QStringList members;
        for (const Backend::Member &m : chat->members) {
            members << m.userId;
        }
        m_backend.push(members, u"new_message"_s, {{"chat_id", chatId}, {"message", std::get<Json>(stored)}});
    }
}

// Creates a packet without a pay password, a debit or a membership check; sendPacketFor() is the
// paid way in. A given id is kept, an empty one is replaced from nextId().
QString WalletDesk::sendPacket(const NewPacket &p, const QDateTime &at, Delivery delivery)
{
    Packet packet;
    packet.id = p.id.isEmpty() ? nextId("rp") : p.id;
    packet.senderId = p.senderId;
    packet.chatId = p.chatId;
    packet.type = p.type;
    packet.total = p.total;
    packet.count = std::max<qint64>(1, p.count);
    packet.message = p.message;
    packet.createdAt = at;
    // Counted from the later of the sending time and now. A demo packet dated 2950 minutes back
    // would otherwise have run out 1510 minutes ago and could not be claimed.
    packet.expiresAt = std::max(at, clock().now()).addSecs(kPacketLifetimeSecs);
    m_packets.insert(packet.id, packet);
    deliver(p.chatId, p.senderId, kWalletRoutesRedPacketType, dumpJsonText(packetJson(packet, p.senderId)),
            at, delivery);
    return packet.id;
}

// Like sendPacket(), this touches no balance, although accepting or rejecting the result later
// posts money as usual. The expiry also counts from now for back-dated transfers.
QString WalletDesk::sendTransfer(const NewTransfer &t, const QDateTime &at, Delivery delivery)
{
    Transfer transfer;
    transfer.id = t.id.isEmpty() ? nextId("tf") : t.id;
    transfer.chatId = t.chatId;
    transfer.senderId = t.senderId;
    transfer.receiverId = t.receiverId;
    transfer.amount = t.amount;
    transfer.remark = t.remark;
    transfer.createdAt = at;
    transfer.expiresAt = std::max(at, clock().now()).addSecs(kTransferLifetimeSecs);
    m_transfers.insert(transfer.id, transfer);
    deliver(t.chatId, t.senderId, kWalletRoutesTransferType, dumpJsonText(transferJson(transfer)), at,
            delivery);
    return transfer.id;
}

// Stamped with the present time and pushed at once, so it suits live events only; the seeding has
// its own addNotice for dated ones.
void WalletDesk::notice(const QString &chatId, const QString &senderId, const QString &text)
{
    deliver(chatId, senderId, kSystemType, text, clock().now(), Delivery::Push);
}

ServerReply WalletDesk::getPacket(const QString &id, const QString &viewerId) const
{
    const auto it = m_packets.constFind(id);
    if (it == m_packets.cend()) {
        return ServerReply::failure(404, 404, u"红包不存在"_s);
    }
    if (!isMember(it->chatId, viewerId)) {
        return ServerReply::failure(403, 403, u"你不在该会话中"_s);
    }
    return ServerReply::ok(packetJson(*it, viewerId));
}

// Takes one share for a member. The checks come first and change nothing; after them the claim is
// recorded, the claimer's balance credited and the chat told. The order of the checks decides
// which refusal is given.
ServerReply WalletDesk::claim(const QString &id, const QString &userId)
{
    Packet *p = packet(id);
    if (!p) {
        return ServerReply::failure(404, 404, u"红包不存在"_s);
    }
    const Backend::Chat *chat = m_backend.chat(p->chatId);
    if (!chat || !chat->member(userId)) {
        return ServerReply::failure(403, 403, u"你不在该会话中"_s);
    }
    // Tested before the remaining count, so someone who already has a share hears that, and not
    // that the packet is empty or expired.
    for (const auto &claim : std::as_const(p->claims)) {
        if (claim.first == userId) {
            return ServerReply::envelope(kAlreadyClaimed, u"你已领取过该红包"_s);
        }
    }
    // Only in a private chat is the sender shut out; in a group the sender may take a share too.
    if (chat->type == Backend::ChatType::Private && p->senderId == userId) {
        return ServerReply::envelope(kOwnPacket, u"不能领取自己发的红包"_s);
    }
    const qint64 left = p->count - qint64(p->claims.size());
    if (left <= 0) {
        return ServerReply::envelope(kAllTaken, u"红包已被领完"_s);
    }
    if (clock().now() >= p->expiresAt) {
        return ServerReply::envelope(kExpired, u"红包已过期"_s);
    }
    // What is left is derived from the recorded claims and not kept separately, so the two cannot
    // disagree.
    qint64 restCents = walletRoutesCentsOf(p->total);
    for (const auto &claim : std::as_const(p->claims)) {
        restCents -= walletRoutesCentsOf(claim.second);
    }
    // The last claimer gets everything left, which picks up the rounding: 1000 cents in 3 normal
    // shares go out as 333, 333 and 334.
    qint64 amountCents = restCents;
    if (left > 1) {
        amountCents = p->type == u"lucky" ? luckyShare(restCents, left, p->id + userId)
                                          : walletRoutesCentsOf(p->total) / p->count;
        // Holds back one cent for each person still to come. With 5 cents and 3 shares left,
        // nobody may take more than 3.
        amountCents = std::min(amountCents, restCents - (left - 1));
    }
    const Decimal amount = Decimal::fromCents(amountCents);
    // The claim has to be recorded here, since both the check for a second claim and the remaining
    // sum are read from this list.
    p->claims.append({userId, amount});
    post(userId, u"red_packet_receive"_s, amountCents, p->message, clock().now());
    notice(p->chatId, userId, claimNotice(nameOf(userId)));
    return ServerReply::ok({{"amount", jsonNumber(amount)}});
}

ServerReply WalletDesk::getTransfer(const QString &id, const QString &viewerId) const
{
    const auto it = m_transfers.constFind(id);
    if (it == m_transfers.cend()) {
        return ServerReply::failure(404, 404, u"转账不存在"_s);
    }
    // Stricter than for packets: only sender and receiver may look, not the other members of a
    // chat.
    if (viewerId != it->senderId && viewerId != it->receiverId) {
        return ServerReply::failure(403, 403, u"无权查看该转账"_s);
    }
    return ServerReply::ok(transferJson(*it));
}

ServerReply WalletDesk::accept(const QString &id, const QString &userId)
{
    return settle(id, userId, TransferStatus::Accepted);
}

ServerReply WalletDesk::reject(const QString &id, const QString &userId)
{
    return settle(id, userId, TransferStatus::Rejected);
}

// Shared by accept() and reject(). Only the receiver can decide, and only while the transfer is
// pending and in time. The sender was debited when sending, so the amount goes to the receiver on
// acceptance and back to the sender on rejection.
ServerReply WalletDesk::settle(const QString &id, const QString &userId, TransferStatus outcome)
{
    Transfer *t = transfer(id);
    if (!t) {
        return ServerReply::failure(404, 404, u"转账不存在"_s);
    }
    if (userId != t->receiverId) {
        return ServerReply::failure(403, 403, u"只有收款人可以收款或退还"_s);
    }
    if (std::optional<ServerReply> refusal = settledRefusal(statusOf(*t))) {
        return *refusal;
    }
    // Stored before the money is posted; a repeated request then meets settledRefusal() and cannot
    // credit a second time.
    t->status = outcome;
    if (outcome == TransferStatus::Accepted) {
        post(t->receiverId, u"transfer_in"_s, walletRoutesCentsOf(t->amount), t->remark, clock().now());
    } else {
        post(t->senderId, u"refund"_s, walletRoutesCentsOf(t->amount), t->remark, clock().now());
    }
    // Sent in the receiver's name in both cases. Acceptance has a JSON form that clients word
    // themselves; a return is a finished sentence.
    notice(t->chatId, userId,
           outcome == TransferStatus::Accepted ? acceptNotice(nameOf(userId))
                                               : nameOf(userId) + u"已退还转账"_s);
    return ServerReply::ok();
}

namespace wallet_routes {

void install(RouteTable &routes, Backend &backend)
{
    // The handlers copy this pointer, so the backend must outlive the route table. They look up
    // the desk on each call and thus need no desk at installation.
    Backend *b = &backend;
    using Access = RouteTable::Access;
    using Call = RouteTable::Call;
    routes.add("GET", u"/wallet/red-packet/:id"_s, Access::SignedIn, [b](const Call &call) {
        return WalletDesk::of(*b).getPacket(call.param(u"id"_s), call.userId);
    });
    routes.add("POST", u"/wallet/red-packet/:id/claim"_s, Access::SignedIn,
               [b](const Call &call) { return WalletDesk::of(*b).claim(call.param(u"id"_s), call.userId); });
    routes.add("GET", u"/wallet/transfer/:id"_s, Access::SignedIn, [b](const Call &call) {
        return WalletDesk::of(*b).getTransfer(call.param(u"id"_s), call.userId);
    });
    routes.add("POST", u"/wallet/transfer/:id/accept"_s, Access::SignedIn,
               [b](const Call &call) { return WalletDesk::of(*b).accept(call.param(u"id"_s), call.userId); });
    routes.add("POST", u"/wallet/transfer/:id/reject"_s, Access::SignedIn,
               [b](const Call &call) { return WalletDesk::of(*b).reject(call.param(u"id"_s), call.userId); });
    // A request without JSON becomes a null value, which the parsing helpers treat as having no
    // fields; the user gets an ordinary refusal instead of a failure.
    const auto body = [](const Call &call) { return call.request.json.value_or(Json()); };
    routes.add("GET", u"/wallet"_s, Access::SignedIn,
               [b](const Call &call) { return WalletDesk::of(*b).wallet(call.userId); });
    routes.add("POST", u"/wallet/pay-password"_s, Access::SignedIn, [b, body](const Call &call) {
        return WalletDesk::of(*b).savePayPassword(call.userId, body(call));
    });
    routes.add("POST", u"/wallet/verify-password"_s, Access::SignedIn, [b, body](const Call &call) {
        return WalletDesk::of(*b).verifyPayPassword(call.userId, body(call));
    });
    routes.add("POST", u"/wallet/recharge"_s, Access::SignedIn,
               [b, body](const Call &call) { return WalletDesk::of(*b).recharge(call.userId, body(call)); });
    routes.add("POST", u"/wallet/recharge-order"_s, Access::SignedIn, [b, body](const Call &call) {
        return WalletDesk::of(*b).createRechargeOrder(call.userId, body(call));
    });
    routes.add("GET", u"/wallet/recharge-orders"_s, Access::SignedIn,
               [b](const Call &call) { return WalletDesk::of(*b).listRechargeOrders(call.userId); });
    // The method lists and the settings are returned exactly as seeded, the same for all users and
    // including paused methods.
    routes.add("GET", u"/wallet/recharge-methods"_s, Access::SignedIn,
               [b](const Call &) { return ServerReply::ok(WalletDesk::of(*b).rechargeMethods()); });
    routes.add("GET", u"/wallet/settings"_s, Access::SignedIn,
               [b](const Call &) { return ServerReply::ok(WalletDesk::of(*b).settings()); });
    routes.add("POST", u"/wallet/red-packet/send"_s, Access::SignedIn, [b, body](const Call &call) {
        return WalletDesk::of(*b).sendPacketFor(call.userId, body(call));
    });
    routes.add("GET", u"/wallet/transactions"_s, Access::SignedIn, [b](const Call &call) {
        return WalletDesk::of(*b).transactions(call.userId, call.request.query);
    });
    routes.add("POST", u"/wallet/transfer/send"_s, Access::SignedIn, [b, body](const Call &call) {
        return WalletDesk::of(*b).sendTransferFor(call.userId, body(call));
    });
    routes.add("POST", u"/wallet/withdraw"_s, Access::SignedIn,
               [b, body](const Call &call) { return WalletDesk::of(*b).withdraw(call.userId, body(call)); });
    routes.add("GET", u"/wallet/withdraw/methods"_s, Access::SignedIn,
               [b](const Call &) { return ServerReply::ok(WalletDesk::of(*b).withdrawMethods()); });
}

} // namespace wallet_routes

// Expects alice, bob, carol and mei in ids; a missing name would silently become an empty uuid.
// Outcomes are written straight into the packets and transfers, so these scenes leave no trace in
// the ledgers.
void seedWalletDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    // Two days back, beside the bubble tour, so these chats sit below the everyday ones.
    constexpr int kStartMinutesAgo = 2950;
    const QDateTime start = clock().now().addSecs(-qint64(kStartMinutesAgo) * 60);
    int minute = 0;
    // Each call moves one minute on, so messages get rising times in the order they are written
    // here.
    const auto next = [&start, &minute] { return start.addSecs(qint64(minute++) * 60); };
    const auto id = [&ids](const char *name) { return ids.value(QString::fromLatin1(name)); };
    WalletDesk &wallet = WalletDesk::of(backend);
    // Goes to addMessage() directly to use the demo time and to push nothing, which notice() would
    // not allow.
    const auto addNotice = [&backend, &next](const QString &chatId, const QString &who, const QString &text) {
        backend.addMessage(chatId, who, kSystemType, Json{{"text", text}}, next());
    };
    const auto nickname = [&backend](const QString &uuid) {
        const Backend::User *user = backend.user(uuid);
        return user ? user->nickname : QString();
    };

    Backend::NewChat lucky;
    lucky.type = Backend::ChatType::Group;
    lucky.name = u"Lucky Draw"_s;
    lucky.description = u"Red packets for the whole gang."_s;
    lucky.ownerId = id("bob");
    lucky.memberIds = {id("alice"), id("carol"), id("mei")};
    lucky.avatar = backend.storeFile(
        u"avatar"_s, u"lucky.png"_s,
        paintAvatarPng(u"LD"_s, QColor(0xff, 0x8a, 0x80), QColor(0xc6, 0x28, 0x28)), "image/png");
    const QString luckyId = backend.addChat(lucky);
    using Delivery = WalletDesk::Delivery;

    // Open: Carol took a share, Alice may still claim.
    const QString open = wallet.sendPacket({.chatId = luckyId,
                                            .senderId = id("bob"),
                                            .total = Decimal::fromCents(8888),
                                            .count = 4,
                                            .message = u"新年快乐！"_s,
                                            .type = u"lucky"_s},
                                           next(), Delivery::History);
    // Carol's 21.50 of 88.88 leaves 67.38 for three more people. She gets no credit in her wallet
    // for it.
    wallet.packet(open)->claims.append({id("carol"), Decimal::fromCents(2150)});
    addNotice(luckyId, id("carol"), claimNotice(nickname(id("carol"))));
    // All taken, Alice among the claimers.
    const QString coffee = wallet.sendPacket(
        {.chatId = luckyId, .senderId = id("carol"), .total = 20, .count = 2, .message = u"Coffee on me"_s},
        next(), Delivery::History);
    // Two claims on a count of two make packetJson() report "finished". The amounts add up to the
    // total of 20, so nothing remains.
    wallet.packet(coffee)->claims = {{id("alice"), Decimal(10)}, {id("bob"), Decimal(10)}};
    addNotice(luckyId, id("alice"), claimNotice(nickname(id("alice"))));
    addNotice(luckyId, id("bob"), claimNotice(nickname(id("bob"))));
    // Nobody was quick enough.
    const QString slow = wallet.sendPacket(
        {.chatId = luckyId, .senderId = id("mei"), .total = 5, .count = 1, .message = u"Too slow!"_s}, next(),
        Delivery::History);
    // start lies in the past, so the packet counts as expired with its one share untaken. The
    // message was stored earlier and still says "active"; getPacket() gives the present state.
    wallet.packet(slow)->expiresAt = start;
    // Alice's own.
    wallet.sendPacket(
        {.chatId = luckyId, .senderId = id("alice"), .total = 50, .count = 5, .message = u"From Alice"_s},
        next(), Delivery::History);

    const QString aliceMei = backend.addPrivateChat(id("alice"), id("mei"));
    // Left pending with a full day from now, so Alice can accept or reject it.
    wallet.sendTransfer({.chatId = aliceMei,
                         .senderId = id("mei"),
                         .receiverId = id("alice"),
                         .amount = 66,
                         .remark = u"Concert ticket"_s},
                        next(), Delivery::History);
    const QString lunch = wallet.sendTransfer({.chatId = aliceMei,
                                               .senderId = id("alice"),
                                               .receiverId = id("mei"),
                                               .amount = Decimal::fromCents(1250),
                                               .remark = u"Lunch"_s},
                                              next(), Delivery::History);
    // Set after sending, because sendTransfer() creates pending transfers only. As with the
    // packets, the stored message keeps the older status.
    wallet.transfer(lunch)->status = WalletDesk::TransferStatus::Accepted;
    addNotice(aliceMei, id("mei"), acceptNotice(nickname(id("mei"))));
    const QString back = wallet.sendTransfer(
        {.chatId = aliceMei, .senderId = id("mei"), .receiverId = id("alice"), .amount = 30}, next(),
        Delivery::History);
    wallet.transfer(back)->status = WalletDesk::TransferStatus::Rejected;
    addNotice(aliceMei, id("alice"), nickname(id("alice")) + u"已退还转账"_s);
    const QString late = wallet.sendTransfer(
        {.chatId = aliceMei, .senderId = id("alice"), .receiverId = id("mei"), .amount = 8}, next(),
        Delivery::History);
    // Only the expiry is moved; statusOf() then reports expired although the stored status remains
    // pending.
    wallet.transfer(late)->expiresAt = start;

    // Has to come after the last message: it marks both chats read up to lastSeq for all members,
    // so the old scenes do not show up as unread.
    for (const QString &chatId : {luckyId, aliceMei}) {
        const Backend::Chat *chat = backend.chat(chatId);
        for (const Backend::Member &m : chat->members) {
            backend.markRead(chatId, m.userId, chat->lastSeq);
        }
    }
}

} // namespace nimbrel::server
