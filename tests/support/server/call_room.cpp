/*
 * Runs the signalling side of calls over web sockets: it lets clients into a channel by token,
 * passes signals between them and puts out those whose token runs out. A socket becomes a member
 * record on arrival, but nothing except a join frame is heeded until the token checker has granted
 * one. From then on its frames are relayed, change its video state, renew the token or end its
 * stay. Leaving, disconnecting, refusal and expiry all end in the same removal step, which
 * tolerates being reached twice.
 */
#include "support/server/call_room.h"

#include <core/utils/log.h>

#include <QWebSocket>

namespace nimbrel::server {
namespace {

const QString kCallRoomLogArea = QStringLiteral("Room");
// Counts joined members only, so a socket that has connected but not joined takes no place.
constexpr int kMembersPerChannel = 2;

} // namespace

// One per socket, from connection to removal. It is a QObject so that it can own its timers and be
// deleted through the event loop.
struct CallRoom::Member : QObject {
    std::unique_ptr<QWebSocket> socket;
    QString channel;
    QString userId;
    int uid = 0; // 0 until the join is taken
    bool video = false;
    QDateTime expiresAt;
    Timer *warning = nullptr;
    Timer *expiry = nullptr;
};

CallRoom::CallRoom(TokenChecker checker, QObject *parent)
    : QObject(parent)
    , m_checker(std::move(checker))
{
}

CallRoom::~CallRoom()
{
    // The list is emptied first and the signals are cut before abort(), so a disconnect raised by
    // it cannot lead to remove() for a member that is being deleted here.
    for (Member *member : std::exchange(m_members, {})) {
        member->socket->disconnect(this);
        member->socket->abort();
        delete member;
    }
}

void CallRoom::accept(std::unique_ptr<QWebSocket> socket)
{
    // The member has no parent, so the room must delete it, either in remove() or in the
    // destructor. Its two timers are its children and go with it.
    auto *member = new Member;
    member->socket = std::move(socket);
    member->warning = new Timer(member);
    member->expiry = new Timer(member);
    m_members.append(member);
    connect(member->socket.get(), &QWebSocket::textMessageReceived, this,
            [this, member](const QString &text) { onText(member, text); });
    connect(member->socket.get(), &QWebSocket::disconnected, this, [this, member] { remove(member, true); });
}

QList<CallRoom::Member *> CallRoom::channelMembers(const QString &channel) const
{
    QList<Member *> out;
    for (Member *member : m_members) {
        // Sockets that have not joined have uid 0 and are left out, so they neither receive frames
        // nor fill the channel.
        if (member->uid != 0 && member->channel == channel) {
            out.append(member);
        }
    }
    return out;
}

QList<int> CallRoom::members(const QString &channel) const
{
    QList<int> out;
    for (const Member *member : channelMembers(channel)) {
        out.append(member->uid);
    }
    return out;
}

void CallRoom::onText(Member *member, const QString &text)
{
    const std::optional<Json> parsed = parseJson(text.toUtf8());
    // Text that is not a JSON object is dropped without an answer, and the socket stays open.
    if (!parsed || !parsed->is_object()) {
        return;
    }
    const Json &frame = *parsed;
    const QString type = JsonReader(frame).string("type");
    if (member->uid == 0) {
        if (type == u"join") {
            join(member, frame);
        }
        return; // nothing but a join before the member is in
    }
    if (type == u"signal") {
        relay(member, frame);
    } else if (type == u"video") {
        member->video = JsonReader(frame).boolean("on");
        sendOthers(member, Json{{"type", "video"}, {"uid", member->uid}, {"on", member->video}});
    } else if (type == u"renew") {
        renew(member, frame);
    } else if (type == u"leave") {
        // close() may already have led to remove() through the disconnected signal; the second
        // call then finds the member gone from the list and does nothing.
        member->socket->close();
        remove(member, true);
    }
}

void CallRoom::join(Member *member, const Json &frame)
{
    JsonReader r(frame);
    const QString channel = r.string("channel");
    // An empty channel name is refused without asking the checker.
    const std::optional<Grant> grant =
        channel.isEmpty() ? std::nullopt : m_checker(channel, r.string("token"));
    // Sends the reason as a frame before closing. The member still has uid 0 here, so nobody else
    // has heard of it and there is no one to notify.
    const auto refuse = [this, member](int code, const QString &message) {
        sendTo(member, Json{{"type", "refused"}, {"code", code}, {"message", message}});
        member->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, message);
        remove(member, false);
    };
    if (!grant) {
        log(kCallRoomLogArea,
            QStringLiteral("a join to %1 was refused: the token does not open it").arg(channel));
        refuse(kTokenRefused, QStringLiteral("The token does not open this channel"));
        return;
    }
    // Taken before the uid is set, so it does not include the one joining; the same list serves
    // for the limit and for the reply.
    const QList<Member *> present = channelMembers(channel);
    if (present.size() >= kMembersPerChannel) {
        log(kCallRoomLogArea, QStringLiteral("a join to %1 was refused: the channel is full").arg(channel));
        refuse(kChannelFull, QStringLiteral("The channel is full"));
        return;
    }
    member->channel = channel;
    member->userId = grant->userId;
    member->expiresAt = grant->expiresAt;
    // Setting the uid is what makes the member joined. Numbers start at 1 in a channel and are not
    // given back on leaving: if 1 and 2 were in and 2 comes back, it becomes 3.
    member->uid = ++m_nextUid[channel];
    member->video = r.boolean("video");
    Json others = Json::array();
    for (const Member *other : present) {
        others.push_back(Json{{"uid", other->uid}, {"video", other->video}});
    }
    log(kCallRoomLogArea,
        QStringLiteral("%1: member %2 joined (user %3)").arg(channel).arg(member->uid).arg(member->userId));
    // The newcomer learns who is present, and the others learn of the newcomer, so both sides know
    // the other's uid before any signal is sent.
    sendTo(member, Json{{"type", "joined"}, {"uid", member->uid}, {"members", others}});
    sendOthers(member, Json{{"type", "member_joined"}, {"uid", member->uid}, {"video", member->video}});
    armExpiry(member);
}

void CallRoom::relay(Member *member, const Json &frame)
{
    JsonReader r(frame);
    const int to = int(r.integer("to"));
    const auto data = frame.find("data");
    if (data == frame.end() || !data->is_object()) {
        return;
    }
    // The search stays within the sender's channel. A uid that is not there, or the sender's own,
    // matches nothing and the signal is dropped silently.
    for (Member *other : channelMembers(member->channel)) {
        if (other->uid == to && other != member) {
            sendTo(other, Json{{"type", "signal"}, {"from", member->uid}, {"data", *data}});
        }
    }
}

void CallRoom::renew(Member *member, const Json &frame)
{
    const std::optional<Grant> grant = m_checker(member->channel, JsonReader(frame).string("token"));
    // A valid token of another user is refused too, so a member cannot change identity while in
    // the channel.
    if (!grant || grant->userId != member->userId) {
        log(kCallRoomLogArea, QStringLiteral("%1: member %2 offered a token that does not open it")
                                  .arg(member->channel)
                                  .arg(member->uid));
        // Unlike a refused join, this leaves the member in; its old expiry time and timers keep
        // running, so it can try again.
        sendTo(member, Json{{"type", "refused"},
                            {"code", kTokenRefused},
                            {"message", "The token does not open this channel"}});
        return;
    }
    member->expiresAt = grant->expiresAt;
    log(kCallRoomLogArea,
        QStringLiteral("%1: member %2 renewed its token").arg(member->channel).arg(member->uid));
    sendTo(member, Json{{"type", "renewed"}});
    armExpiry(member);
}

void CallRoom::armExpiry(Member *member)
{
    // Runs at joining and at each renewal, so the old handlers must go first; otherwise they would
    // pile up and a renewed member could still be put out.
    member->warning->disconnect();
    member->expiry->disconnect();
    member->warning->stop();
    member->expiry->stop();
    // A grant without a valid expiry time never runs out, so both timers stay stopped.
    if (!member->expiresAt.isValid()) {
        return;
    }
    const Millis left{clock().now().msecsTo(member->expiresAt)};
    connect(member->warning, &Timer::timeout, this, [this, member] {
        sendTo(member, Json{{"type", "token_will_expire"}});
    });
    // The first timeout only tells the client. The handler then replaces itself, so the same
    // timer's next timeout closes the socket, unless a renewal calls armExpiry() in between and
    // cuts that handler off.
    connect(member->expiry, &Timer::timeout, this, [this, member] {
        sendTo(member, Json{{"type", "token_expired"}});
        // Still not renewed after the grace period: out.
        member->expiry->disconnect();
        connect(member->expiry, &Timer::timeout, this, [this, member] {
            log(kCallRoomLogArea,
                QStringLiteral("%1: member %2 let its token run out").arg(member->channel).arg(member->uid));
            member->socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                                  QStringLiteral("token expired"));
            remove(member, true);
        });
        member->expiry->start(m_grace);
    });
    // With 90 seconds left and a lead of 30, the warning comes after 60 and expiry after 90. With
    // only 10 left the difference is -20, which is raised to 0, so the warning comes at once.
    member->warning->start(std::max(Millis(0), left - m_warning));
    member->expiry->start(std::max(Millis(0), left));
}

void CallRoom::remove(Member *member, bool notify)
{
    // Being in the list marks a member as still live, so only the first call for it gets past this
    // point.
    if (!m_members.removeOne(member)) {
        return;
    }
    if (member->uid != 0) {
        log(kCallRoomLogArea, QStringLiteral("%1: member %2 left").arg(member->channel).arg(member->uid));
        if (notify) {
            // The member is already out of the list, so it cannot be among the receivers.
            sendOthers(member, Json{{"type", "member_left"}, {"uid", member->uid}});
        }
    }
    // Cuts the socket's signals to the room, so no late frame or disconnect reaches a handler
    // holding this member.
    member->socket->disconnect(this);
    // Closing the socket may be what called us: both go once the event loop is back.
    member->socket.release()->deleteLater();
    member->deleteLater();
}

void CallRoom::sendTo(Member *member, const Json &frame)
{
    member->socket->sendTextMessage(dumpJsonText(frame));
}

void CallRoom::sendOthers(Member *member, const Json &frame)
{
    // Goes through a copy of the list, limited to joined members of the same channel.
    for (Member *other : channelMembers(member->channel)) {
        if (other != member) {
            sendTo(other, frame);
        }
    }
}

} // namespace nimbrel::server
