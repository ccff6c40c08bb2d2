#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/decimal.h>
#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrlQuery>

#include <optional>

namespace nimbrel::server {

class Backend;

// The wallets of the local server's users, kept in memory: balances in whole cents, a ledger entry
// for every move, a salted hash of each pay password. Red packets and transfers are paid from them
// and land in them. A packet belongs to a conversation
// and is split among the members who claim it; a transfer goes from one member of a one-to-one
// conversation to the other, who accepts or returns it. Each change is told to the conversation's
// members as a system notice (wire type 99), which makes their cards look again: a claim and an
// accepted transfer in their structured form ({"type": "red_packet_claimed", "claimer_name": ...},
// {"type": "transfer_accepted", "receiver_name": ...}), which each client words in its own
// language; a returned transfer, which has no such form, in the server's Chinese text
// ("...已退还转账"). Refusals carry the Chinese texts the client reacts to ("红包已领取",
// "红包已被领完", "转账已收款", ...).
//
//   WalletDesk &wallet = WalletDesk::of(server.backend());
//   const QString packet = wallet.sendPacket({.chatId = chat, .senderId = bob, .total = 10, .count = 2});
//   ... the client claims ...
//   QCOMPARE(wallet.packet(packet)->claims.size(), 1);
class WalletDesk : public QObject {
    Q_OBJECT
public:
    struct Packet {
        QString id;
        QString senderId;
        QString chatId;
        QString type = QStringLiteral("normal"); // "normal": equal shares; "lucky": random shares
        Decimal total;
        qint64 count = 1;
        QString message;
        QDateTime createdAt;
        QDateTime expiresAt;
        QList<QPair<QString, Decimal>> claims; // user, amount; in order
    };
    struct NewPacket {
        QString chatId;
        QString senderId;
        Decimal total;
        qint64 count = 1;
        QString message;
        QString type = QStringLiteral("normal");
        QString id; // empty: a new one
    };

    enum class TransferStatus { Pending, Accepted, Rejected, Expired };
    struct Transfer {
        QString id;
        QString chatId;
        QString senderId;
        QString receiverId;
        Decimal amount;
        std::optional<QString> remark;
        TransferStatus status = TransferStatus::Pending;
        QDateTime createdAt;
        QDateTime expiresAt;
    };
    struct NewTransfer {
        QString chatId;
        QString senderId;
        QString receiverId;
        Decimal amount;
        std::optional<QString> remark;
        QString id; // empty: a new one
    };

    struct LedgerEntry {
        qint64 id = 0;
        QString type; // "recharge", "withdraw", "transfer_out", ...
        qint64 cents = 0;
        std::optional<QString> remark;
        QDateTime at;
    };
    struct Account {
        qint64 id = 0;
        qint64 balanceCents = 0;
        bool locked = false;
        QByteArray payPasswordSalt; // empty: no pay password
        QByteArray payPasswordHash;
        QList<LedgerEntry> ledger; // oldest first
    };
    struct RechargeOrder {
        qint64 id = 0;
        QString userId;
        qint64 methodId = 0;
        qint64 cents = 0;
        std::optional<QString> proofImage;
        std::optional<QString> remark;
        QString status = QStringLiteral("pending"); // "pending", "approved", "rejected"
        QDateTime createdAt;
        bool listedWithId = true; // false: listed without "id", as some servers send old orders
    };

    static WalletDesk &of(Backend &backend);

    // The user's wallet, made empty on first use.
    Account &account(const QString &userId);
    // Credits (or, negative, debits) a balance and writes the ledger entry.
    void post(const QString &userId, const QString &type, qint64 cents, const std::optional<QString> &remark,
              const QDateTime &at);
    void setPayPassword(const QString &userId, const QString &password);
    bool checkPayPassword(const QString &userId, const QString &password) const;
    QList<RechargeOrder> &rechargeOrders() { return m_orders; }
    // The server's recharge and withdraw methods and notices, as the routes answer them.
    Json &rechargeMethods() { return m_rechargeMethods; }
    Json &withdrawMethods() { return m_withdrawMethods; }
    Json &settings() { return m_settings; }

    // The routes of the signed-in user's wallet.
    ServerReply wallet(const QString &userId);
    ServerReply savePayPassword(const QString &userId, const Json &body);
    ServerReply verifyPayPassword(const QString &userId, const Json &body) const;
    ServerReply recharge(const QString &userId, const Json &body);
    ServerReply createRechargeOrder(const QString &userId, const Json &body);
    ServerReply listRechargeOrders(const QString &userId) const;
    ServerReply transactions(const QString &userId, const QUrlQuery &query);
    ServerReply sendPacketFor(const QString &userId, const Json &body);
    ServerReply sendTransferFor(const QString &userId, const Json &body);
    ServerReply withdraw(const QString &userId, const Json &body);
    // Settles a waiting recharge order: approved credits the balance.
    bool decideRechargeOrder(qint64 orderId, bool approve, const QString &remark = {});

    // Stores the packet (or transfer) and its message in the conversation as sent at `at`; with
    // Delivery::Push the members' sessions get the message. It expires a day after `at`, or after
    // now when `at` lies in the past (change expiresAt to expire it sooner). Gives the id.
    enum class Delivery { History, Push };
    QString sendPacket(const NewPacket &packet, const QDateTime &at, Delivery delivery = Delivery::Push);
    QString sendTransfer(const NewTransfer &transfer, const QDateTime &at,
                         Delivery delivery = Delivery::Push);
    Packet *packet(const QString &id);
    Transfer *transfer(const QString &id);

    // A packet's record as one user sees it ("is_claimed", "claimed_amount" are that user's).
    Json packetJson(const Packet &packet, const QString &viewerId) const;
    Json transferJson(const Transfer &transfer) const;

    ServerReply getPacket(const QString &id, const QString &viewerId) const;
    ServerReply claim(const QString &id, const QString &userId);
    ServerReply getTransfer(const QString &id, const QString &viewerId) const;
    ServerReply accept(const QString &id, const QString &userId);
    ServerReply reject(const QString &id, const QString &userId);

private:
    explicit WalletDesk(Backend &backend);
    QString nextId(const char *prefix);
    bool isMember(const QString &chatId, const QString &userId) const;
    QString nameOf(const QString &userId) const;
    void notice(const QString &chatId, const QString &senderId, const QString &text);
    void deliver(const QString &chatId, const QString &senderId, qint64 type, const QString &text,
                 const QDateTime &at, Delivery delivery);
    TransferStatus statusOf(const Transfer &transfer) const;
    ServerReply settle(const QString &id, const QString &userId, TransferStatus outcome);
    // The refusal of a payment of `cents` with `pin`, or none when it may go ahead.
    std::optional<ServerReply> refusePayment(const QString &userId, const Json &body, const char *pinKey,
                                             qint64 cents) const;
    void postMessage(const QString &chatId, const QString &senderId, qint64 type, const Json &record,
                     const QString &clientMsgId);

    Backend &m_backend;
    QHash<QString, Packet> m_packets;
    QHash<QString, Transfer> m_transfers;
    QHash<QString, Account> m_accounts;
    QList<RechargeOrder> m_orders;
    Json m_rechargeMethods = Json::array();
    Json m_withdrawMethods = Json::array();
    Json m_settings = Json::object();
    qint64 m_next = 1;
    qint64 m_nextEntry = 1;
};

namespace wallet_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace wallet_routes

// A one-to-one conversation of Alice and Bob and a group with Carol and Mei whose histories hold red
// packets and transfers in every state, with the notices that followed. `ids` maps the demo user
// names to their uuids.
void seedWalletDemo(Backend &backend, const QHash<QString, QString> &ids);

// The pay password of the demo accounts that have one (alice, bob, carol, mei).
inline constexpr char kDemoPayPassword[] = "246810";
// Every user a balance and a short ledger; the four above their pay password. Alice also has a
// ledger of several pages and recharge orders of every status (one rejected with a remark, one
// listed without an id, one of a status the client does not know).
void seedWalletAccounts(Backend &backend);

} // namespace nimbrel::server
