#pragma once

#include "support/server/route_table.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

namespace nimbrel::server {

class Backend;

// The signed-in user's own profile calls beyond "/user/me": the username check of the profile page
// (a name is free unless another account holds it) and binding a phone number with an SMS code.
// There is no SMS here: the code goes to the server's log, and tests read it from the desk:
//
//   PhoneCodes &codes = PhoneCodes::of(server.backend());
//   ... the client asks for a code ...
//   const QString code = codes.lastCode(server.userId(u"alice"_s));
class PhoneCodes : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCooldown{60};
    static constexpr std::chrono::minutes kLifetime{10};

    static PhoneCodes &of(Backend &backend);

    // The last code sent to the user, empty when none.
    QString lastCode(const QString &userId) const { return m_pending.value(userId).code; }

    // POST "/user/phone/code" and "/user/phone/bind".
    ServerReply send(const QString &userId, const Json &body);
    ServerReply bind(const QString &userId, const Json &body);

private:
    explicit PhoneCodes(Backend &backend);

    struct Pending {
        QString phone;
        QString code;
        qint64 sentAtMs = 0; // on the monotonic clock
        int attempts = 0;
    };
    Backend &m_backend;
    QHash<QString, Pending> m_pending;
};

namespace profile_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace profile_routes
} // namespace nimbrel::server
