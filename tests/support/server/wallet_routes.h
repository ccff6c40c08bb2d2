#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>

#include <optional>

namespace nimbrel::server {

class Backend;

// Red packets and transfers on the local server, kept in memory. A packet belongs to a conversation
// and is split among the members who claim it; a transfer goes from one member of a one-to-one
// conversation to the other, who accepts or returns it. Each change is told to the conversation's
// members as a system notice (wire type 99, "...领取了红包", "...已收款", "...已退还"), which makes
// their cards look again. Refusals carry the Chinese texts the client reacts to ("红包已领取",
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
        double total = 0;
        qint64 count = 1;
        QString message;
        QDateTime createdAt;
        QDateTime expiresAt;
        QList<QPair<QString, double>> claims; // user, amount; in order
    };
    struct NewPacket {
        QString chatId;
        QString senderId;
        double total = 0;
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
        double amount = 0;
        std::optional<QString> remark;
        TransferStatus status = TransferStatus::Pending;
        QDateTime createdAt;
        QDateTime expiresAt;
    };
    struct NewTransfer {
        QString chatId;
        QString senderId;
        QString receiverId;
        double amount = 0;
        std::optional<QString> remark;
        QString id; // empty: a new one
    };

    static WalletDesk &of(Backend &backend);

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

    Backend &m_backend;
    QHash<QString, Packet> m_packets;
    QHash<QString, Transfer> m_transfers;
    qint64 m_next = 1;
};

namespace wallet_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace wallet_routes

// A one-to-one conversation of Alice and Bob and a group with Carol and Mei whose histories hold red
// packets and transfers in every state, with the notices that followed. `ids` maps the demo user
// names to their uuids.
void seedWalletDemo(Backend &backend, const QHash<QString, QString> &ids);

} // namespace nimbrel::server
