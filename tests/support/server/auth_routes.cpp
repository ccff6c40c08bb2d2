/*
 * Answers the user-name check, the QR sign-in calls and the two agreement texts. install() makes
 * one table of QR sessions and shares it between the create, status, scan, confirm and cancel
 * handlers. A session starts Pending, becomes Scanned, and is then Confirmed or Cancelled by the
 * user who scanned it. The status request that finds it Confirmed moves it to Handed and issues
 * the token, so the waiting device has to keep asking. Expiry is judged at each lookup against the
 * monotonic clock, so a change of the wall clock doesn't shorten or lengthen a session.
 */
#include "support/server/auth_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

namespace nimbrel::server::auth_routes {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

constexpr qint64 kAuthRoutesMsPerSecond = 1000;

// Handed is known only to this code: a session whose result was collected stays in the table and
// is reported as "expired".
enum class QrStatus { Pending, Scanned, Confirmed, Cancelled, Handed };

struct QrSession {
    QString deviceType;
    QString deviceName;
    qint64 expiresAtMs = 0; // on the monotonic clock
    QrStatus status = QrStatus::Pending;
    // Empty until the first scan. It holds the caller's user id, which qrStatus() later looks up
    // to name the scanner and to issue the token.
    QString scannerId;
};

using QrSessions = QHash<QString, QrSession>;

// The text begins right after the opening parenthesis, so the heading is the first line the client
// gets, with no blank line above it.
const char kUserAgreement[] = R"md(# Nimbrel User Agreement

Welcome to **Nimbrel**. By creating an account or signing in you agree to these terms.

## 1. Your account

- Keep your password to yourself; you are responsible for what happens under your account.
- One person, one account. Accounts made in bulk or by scripts are closed.

## 2. What you share

You keep the rights to your messages, pictures and files. You give us what we need to deliver them
to the people you send them to, and nothing more.

> Be kind. Spam, threats and illegal content are removed and their senders blocked.

### 2.1 Reporting

Report a message from its menu; our team looks at every report.

---

Questions? Read the [help centre](https://help.nimbrel.example) from the settings.
)md";

const char kPrivacyPolicy[] = R"md(# Privacy Policy

This policy says what **Nimbrel** keeps about you and why.

## What we keep

1. Your user name, nickname and profile picture.
2. The conversations you are in, so they reach all your devices.
3. The devices you are signed in on, so you can sign them out.

## What we never do

- We never sell your data.
- We never read your messages to show you advertising.

> You can delete your account at any time from the settings; what you sent is removed with it.

---

Last updated: January 2026.
)md";

ServerReply authRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

// The session named by the body's "session_id", once it is known and not expired.
QrSession *liveSession(QrSessions &sessions, const Json &body, ServerReply &refusal)
{
    JsonReader r(body);
    const QString id = r.string("session_id");
    if (!r.ok() || id.isEmpty()) {
        refusal = authRoutesBadRequest(QStringLiteral("\"session_id\" is required"));
        return nullptr;
    }
    auto found = sessions.find(id);
    // An unknown id, a collected session and an outdated one get the same answer. The comparison
    // is strict: a session created at 1000 ms still works at 181000 ms and is refused from 181001
    // ms.
    if (found == sessions.end() || found->status == QrStatus::Handed ||
        clock().monotonicMs() > found->expiresAtMs) {
        refusal = ServerReply::failure(410, 410, QStringLiteral("This QR code has expired"));
        return nullptr;
    }
    // Points into the hash, so it must be used before anything is inserted there. The callers
    // change the session at once and don't keep the pointer.
    return &*found;
}

// A name that breaks the rules or is taken is a normal answer with "available" false and a message
// to show. Only a body that can't be read is a failure.
ServerReply authRoutesCheckUsername(Backend &backend, const Json &body)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
    JsonReader r(body);
    const QString username = r.string("username");
    if (!r.ok()) {
        return authRoutesBadRequest(r.error());
    }
    if (!pattern.match(username).hasMatch()) {
        return ServerReply::ok(
            {{"available", false},
             {"message", QStringLiteral("The username must be 3 to 32 letters, digits or underscores")}});
    }
    // The lookup ignores case, so "Anna" is reported as taken when "anna" exists.
    if (backend.userByUsername(username)) {
        return ServerReply::ok(
            {{"available", false}, {"message", QStringLiteral("This username is already taken")}});
    }
    return ServerReply::ok({{"available", true}});
}

ServerReply createQr(QrSessions &sessions, const Json &body)
{
    JsonReader r(body);
    QrSession session;
    session.deviceType = r.string("device_type");
    session.deviceName = r.string("device_name");
    if (!r.ok()) {
        return authRoutesBadRequest(r.error());
    }
    // The lifetime is in seconds and the clock in milliseconds: 180 * 1000 adds 180000 to the
    // current reading. The client is told the lifetime in seconds instead of the deadline, which
    // means nothing outside this process.
    session.expiresAtMs = clock().monotonicMs() + kQrSessionLifetime.count() * kAuthRoutesMsPerSecond;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sessions.insert(id, session);
    return ServerReply::ok({{"session_id", id}, {"expires_in", kQrSessionLifetime.count()}});
}

// Doesn't use liveSession(), because a polling client expects expiry as a normal status and not as
// a 410 failure. The id comes from the query here, not from a body.
ServerReply qrStatus(Backend &backend, QrSessions &sessions, const Call &call)
{
    const QString id = call.request.queryValue(QStringLiteral("session_id"));
    if (id.isEmpty()) {
        return authRoutesBadRequest(QStringLiteral("\"session_id\" is required"));
    }
    auto found = sessions.find(id);
    if (found == sessions.end() || found->status == QrStatus::Handed ||
        clock().monotonicMs() > found->expiresAtMs) {
        return ServerReply::ok({{"status", "expired"}});
    }
    switch (found->status) {
    case QrStatus::Pending:
        return ServerReply::ok({{"status", "pending"}});
    case QrStatus::Scanned: {
        Json data = {{"status", "scanned"}};
        // The nickname is left out when the scanner's account can't be found; the status is still
        // "scanned".
        if (const Backend::User *scanner = backend.user(found->scannerId)) {
            data["scanner_nickname"] = scanner->nickname;
        }
        return ServerReply::ok(data);
    }
    case QrStatus::Confirmed: {
        const Backend::User *scanner = backend.user(found->scannerId);
        // Marked before the token is issued and before the scanner is checked, so each
        // confirmation is answered once. A second poll finds Handed and gets "expired".
        found->status = QrStatus::Handed;
        if (!scanner) {
            return ServerReply::ok({{"status", "expired"}});
        }
        return ServerReply::ok({{"status", "confirmed"},
                                {"token", backend.issueToken(scanner->uuid)},
                                {"user", backend.userJson(*scanner)}});
    }
    case QrStatus::Cancelled:
        return ServerReply::ok({{"status", "cancelled"}});
    // Already ruled out by the lookup above; listed so that the switch names each status.
    case QrStatus::Handed:
        break;
    }
    return ServerReply::ok({{"status", "expired"}});
}

ServerReply scanQr(QrSessions &sessions, const Call &call, const Json &body)
{
    ServerReply refusal;
    QrSession *session = liveSession(sessions, body, refusal);
    if (!session) {
        return refusal;
    }
    // The scanner may scan again: with the status Scanned and the same user this is false, and the
    // code below writes the same values once more. Another user gets 409. A Pending session has no
    // scanner yet, so the ids aren't compared.
    const bool scannedByOther = session->status != QrStatus::Pending && session->scannerId != call.userId;
    if (scannedByOther || session->status == QrStatus::Confirmed || session->status == QrStatus::Cancelled) {
        return ServerReply::failure(409, 409, QStringLiteral("This QR code has already been used"));
    }
    session->status = QrStatus::Scanned;
    session->scannerId = call.userId;
    return ServerReply::ok({{"device_type", session->deviceType}, {"device_name", session->deviceName}});
}

// Confirming or cancelling: only the user who scanned the code may decide.
ServerReply decideQr(QrSessions &sessions, const Call &call, const Json &body, QrStatus decision)
{
    ServerReply refusal;
    QrSession *session = liveSession(sessions, body, refusal);
    if (!session) {
        return refusal;
    }
    // A decision is final. After a confirmation the status is no longer Scanned, so a later cancel
    // by the same user gets 403 too.
    if (session->status != QrStatus::Scanned || session->scannerId != call.userId) {
        return ServerReply::failure(403, 403, QStringLiteral("Scan this QR code before you answer it"));
    }
    session->status = decision;
    return ServerReply::ok();
}

ServerReply agreement(const char *title, const char *markdown)
{
    return ServerReply::ok({{"title", QString::fromUtf8(title)}, {"content", QString::fromUtf8(markdown)}});
}

} // namespace

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    // The handlers outlive this call, so each holds a shared pointer. The table lives until the
    // last of them is destroyed, and each call to install() starts a separate one.
    auto sessions = std::make_shared<QrSessions>();
    // Wraps a handler that wants a parsed body. When there is no usable JSON object the wrapper
    // answers 400 itself and the handler isn't called.
    const auto withBody = [](auto handler) {
        return [handler](const Call &call) {
            const std::optional<Json> body = bodyOf(call);
            return body ? handler(call, *body)
                        : authRoutesBadRequest(QStringLiteral("The body must be a JSON object"));
        };
    };

    routes.add("POST", QStringLiteral("/auth/check-username"), Access::Public,
               withBody([b](const Call &, const Json &body) { return authRoutesCheckUsername(*b, body); }));
    // Creating and polling are public because the device showing the code has no token yet.
    // Scanning and deciding need a signed-in caller, whose user id is stored and compared.
    routes.add("POST", QStringLiteral("/auth/qr/create"), Access::Public,
               withBody([sessions](const Call &, const Json &body) { return createQr(*sessions, body); }));
    routes.add("GET", QStringLiteral("/auth/qr/status"), Access::Public,
               [b, sessions](const Call &call) { return qrStatus(*b, *sessions, call); });
    routes.add(
        "POST", QStringLiteral("/auth/qr/scan"), Access::SignedIn,
        withBody([sessions](const Call &call, const Json &body) { return scanQr(*sessions, call, body); }));
    routes.add("POST", QStringLiteral("/auth/qr/confirm"), Access::SignedIn,
               withBody([sessions](const Call &call, const Json &body) {
                   return decideQr(*sessions, call, body, QrStatus::Confirmed);
               }));
    routes.add("POST", QStringLiteral("/auth/qr/cancel"), Access::SignedIn,
               withBody([sessions](const Call &call, const Json &body) {
                   return decideQr(*sessions, call, body, QrStatus::Cancelled);
               }));
    routes.add("GET", QStringLiteral("/app/user-agreement"), Access::Public,
               [](const Call &) { return agreement("User Agreement", kUserAgreement); });
    routes.add("GET", QStringLiteral("/app/privacy-policy"), Access::Public,
               [](const Call &) { return agreement("Privacy Policy", kPrivacyPolicy); });
}

} // namespace nimbrel::server::auth_routes
