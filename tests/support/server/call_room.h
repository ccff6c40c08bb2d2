#pragma once

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace nimbrel::server {

// The media channels of calls: a WebSocket where the two engines of a call meet and pass each
// other what they need to connect (session descriptions and network candidates). Nothing of the
// media goes through it.
//
// Frames are JSON objects with a "type". The client's first frame must be
//   {"type": "join", "channel": "call_3", "token": "..."}
// (the token never travels in the address). The room asks the checker whether the token is a
// current token of the channel's call; it answers
//   {"type": "joined", "uid": 2, "members": [{"uid": 1, "video": true}]}      or
//   {"type": "refused", "code": 110 | -17, "message": "..."} and closes.
// Members are numbered from 1 in each channel; a channel holds two. Then:
//   client {"type": "signal", "to": uid, "data": {...}}  -> {"type": "signal", "from": uid, "data"}
//   client {"type": "video", "on": bool}                  -> others {"type": "video", "uid", "on"}
//   client {"type": "renew", "token": "..."}              -> {"type": "renewed"} or {"type": "refused"}
//   client {"type": "leave"} or a closed socket           -> others {"type": "member_left", "uid"}
//   a newcomer                                           -> others {"type": "member_joined", "uid"}
//   the token's end comes near                           -> {"type": "token_will_expire"}
//   the token ran out                                    -> {"type": "token_expired"}; the member
//                                                           is put out after the grace period.
class CallRoom : public QObject {
    Q_OBJECT
public:
    static constexpr int kTokenRefused = 110;
    static constexpr int kChannelFull = -17;

    struct Grant {
        QString userId;
        QDateTime expiresAt;
    };
    // Whether a token opens a channel: the user it belongs to and when it ends, or none.
    using TokenChecker = std::function<std::optional<Grant>(const QString &channel, const QString &token)>;

    explicit CallRoom(TokenChecker checker, QObject *parent = nullptr);
    ~CallRoom() override;

    void accept(std::unique_ptr<QWebSocket> socket);

    // How long before its end a member hears that its token expires, and how long it may stay
    // once it has.
    void setWarning(Millis warning) { m_warning = warning; }
    void setGrace(Millis grace) { m_grace = grace; }

    // Members of a channel now in it, by number.
    QList<int> members(const QString &channel) const;

private:
    struct Member;

    void onText(Member *member, const QString &text);
    void join(Member *member, const Json &frame);
    void relay(Member *member, const Json &frame);
    void renew(Member *member, const Json &frame);
    void remove(Member *member, bool notify);
    void armExpiry(Member *member);
    void sendTo(Member *member, const Json &frame);
    void sendOthers(Member *member, const Json &frame);
    QList<Member *> channelMembers(const QString &channel) const;

    TokenChecker m_checker;
    Millis m_warning{30'000};
    Millis m_grace{30'000};
    QList<Member *> m_members;
    QHash<QString, int> m_nextUid;
};

} // namespace nimbrel::server
