/*
 * Answers the username check and binds a phone number in two steps: ask for a code, then send it
 * back with the same number. One object per backend remembers a single pending code for each user,
 * in memory, and both phone calls go through it. The code lasts until it is used, replaced,
 * guessed wrongly too often or too old. The backend's user is changed only when the last step
 * succeeds.
 */
#include "support/server/profile_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QRandomGenerator>
#include <QRegularExpression>

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

constexpr int kProfileRoutesCodeDigits = 6;
// Must stay ten to the power of the digit count above, or codes would come out longer than their
// padding or never use the leading digits.
constexpr int kProfileRoutesCodeRange = 1000000;
constexpr int kProfileRoutesMaxAttempts = 5;
constexpr qint64 kProfileRoutesMsPerSecond = 1000;

ServerReply profileRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

bool isMobileNumber(const QString &phone)
{
    // A 1, then a digit from 3 to 9, then nine more digits: eleven in all, with no country prefix
    // or spaces.
    static const QRegularExpression pattern(QStringLiteral("^1[3-9][0-9]{9}$"));
    return pattern.match(phone).hasMatch();
}

ServerReply profileRoutesCheckUsername(Backend &backend, const Call &call, const Json &body)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
    JsonReader r(body);
    const QString username = r.string("username");
    if (!r.ok()) {
        return profileRoutesBadRequest(r.error());
    }
    if (!pattern.match(username).hasMatch()) {
        // A malformed name is an answer, not a failed request: the reply is a success with
        // "available" false and the reason. Only a body that cannot be read gives 400.
        return ServerReply::ok(
            {{"available", false},
             {"message", QStringLiteral("The username must be 3 to 32 letters, digits or underscores")}});
    }
    const Backend::User *holder = backend.userByUsername(username);
    // The caller's own current name counts as available, so a profile form can be checked without
    // changing it.
    if (holder && holder->uuid != call.userId) {
        return ServerReply::ok(
            {{"available", false}, {"message", QStringLiteral("This username is already taken")}});
    }
    return ServerReply::ok({{"available", true}});
}

} // namespace

PhoneCodes::PhoneCodes(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    setObjectName(QStringLiteral("phoneCodes"));
}

PhoneCodes &PhoneCodes::of(Backend &backend)
{
    if (auto *desk =
            backend.findChild<PhoneCodes *>(QStringLiteral("phoneCodes"), Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    // The new object is not lost: its constructor attaches it to the backend, and the next call
    // finds it there.
    return *new PhoneCodes(backend);
}

ServerReply PhoneCodes::send(const QString &userId, const Json &body)
{
    JsonReader r(body);
    const QString phone = r.string("phone");
    if (!r.ok()) {
        return profileRoutesBadRequest(r.error());
    }
    if (!isMobileNumber(phone)) {
        return profileRoutesBadRequest(QStringLiteral("Enter an 11-digit mobile number"));
    }
    const qint64 now = clock().monotonicMs();
    const qint64 cooldownMs = qint64(kCooldown.count()) * kProfileRoutesMsPerSecond;
    // The wait is counted per user, not per number, so asking for a different number does not get
    // round it.
    if (const auto it = m_pending.constFind(userId);
        it != m_pending.cend() && now - it->sentAtMs < cooldownMs) {
        // Rounds up to whole seconds, so the message never says 0. After 58500 ms of the 60000,
        // 1500 are left, and (1500 + 999) / 1000 gives 2.
        const qint64 left =
            (cooldownMs - (now - it->sentAtMs) + kProfileRoutesMsPerSecond - 1) / kProfileRoutesMsPerSecond;
        return ServerReply::failure(429, 429,
                                    QStringLiteral("Wait %1 s before asking for another code").arg(left));
    }
    // The draw runs from 0 to 999999 and is padded with zeros on the left, so 42 becomes "000042".
    // The code must stay a string to keep those zeros.
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(kProfileRoutesCodeRange),
                                 kProfileRoutesCodeDigits, 10, QLatin1Char('0'));
    // Replaces any earlier entry: the old code stops working and the count of wrong attempts
    // starts again at 0.
    m_pending.insert(userId, {phone, code, now, 0});
    // No SMS on a development server: the code shows in its log.
    log(u"Server", QStringLiteral("phone code for %1: %2").arg(phone, code));
    return ServerReply::ok({{"cooldown", qint64(kCooldown.count())}});
}

ServerReply PhoneCodes::bind(const QString &userId, const Json &body)
{
    JsonReader r(body);
    const QString phone = r.string("phone");
    const QString code = r.string("code");
    if (!r.ok()) {
        return profileRoutesBadRequest(r.error());
    }
    auto it = m_pending.find(userId);
    const qint64 lifetimeMs = qint64(std::chrono::duration_cast<std::chrono::seconds>(kLifetime).count()) *
                              kProfileRoutesMsPerSecond;
    // The code is good only for the number it was requested for. An age of exactly ten minutes is
    // still accepted.
    if (it == m_pending.end() || it->phone != phone || clock().monotonicMs() - it->sentAtMs > lifetimeMs) {
        return profileRoutesBadRequest(QStringLiteral("Ask for a code for this number first"));
    }
    if (it->code != code) {
        // The fifth wrong code removes the entry. That reply still says the code is wrong, but
        // from then on even the right one is refused until a new code is requested.
        if (++it->attempts >= kProfileRoutesMaxAttempts) {
            m_pending.erase(it);
        }
        return profileRoutesBadRequest(QStringLiteral("The code is not correct"));
    }
    // Ownership is tested only after the code has matched, so a caller without the code does not
    // learn that a number is in use.
    for (const Backend::User *other : m_backend.users()) {
        if (other->uuid != userId && other->phone == phone) {
            return ServerReply::failure(409, 409, QStringLiteral("This number belongs to another account"));
        }
    }
    m_pending.erase(it);
    m_backend.updateUser(userId, {{"phone", phone}});
    return ServerReply::ok({{"phone", phone}});
}

namespace profile_routes {

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    // Wraps a handler so that it runs only with a parsed body. The handler is copied into the
    // returned function, which outlives this call.
    const auto withBody = [](auto handler) {
        return [handler](const Call &call) {
            const std::optional<Json> body = bodyOf(call);
            return body ? handler(call, *body)
                        : profileRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
        };
    };
    routes.add("POST", QStringLiteral("/user/check-username"), Access::SignedIn,
               withBody([b](const Call &call, const Json &body) {
                   return profileRoutesCheckUsername(*b, call, body);
               }));
    routes.add("POST", QStringLiteral("/user/phone/code"), Access::SignedIn,
               withBody([b](const Call &call, const Json &body) {
                   return PhoneCodes::of(*b).send(call.userId, body);
               }));
    routes.add("POST", QStringLiteral("/user/phone/bind"), Access::SignedIn,
               withBody([b](const Call &call, const Json &body) {
                   return PhoneCodes::of(*b).bind(call.userId, body);
               }));
}

} // namespace profile_routes
} // namespace nimbrel::server
