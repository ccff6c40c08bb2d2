/*
 * Serves the unblock and account deletion routes of the local server. Deletion of an account with
 * a phone takes two calls: sendCode() stores a code per caller, and deleteAccount() accepts it
 * once within its lifetime. Both share one table of pending codes, created in install() and kept
 * in memory only. Deleting blanks the user record and revokes its tokens, but the record itself
 * stays in the backend.
 */
#include "support/server/account_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include "support/server/user_profile_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QRandomGenerator>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

constexpr auto kCodeCooldown = 60s;
constexpr auto kCodeLifetime = 10min;
constexpr int kAccountRoutesCodeDigits = 6;
constexpr int kAccountRoutesCodeRange = 1000000;
constexpr int kAccountRoutesMaxAttempts = 5;
constexpr int kShownHead = 3;
constexpr int kShownTail = 4;

// One entry per user. sentAtMs is a monotonicMs() reading, so compare it only with that clock; it
// serves both the cooldown and the lifetime.
struct PendingCode {
    QString code;
    qint64 sentAtMs = 0;
    int attempts = 0;
};

// "138****5678": the number as the deletion dialog shows it.
QString maskedPhone(const QString &phone)
{
    // Head and tail would overlap or leave nothing to mask here. With 8 characters one star
    // remains, with 11 there are four.
    if (phone.size() <= kShownHead + kShownTail) {
        return phone;
    }
    return phone.left(kShownHead) + QString(phone.size() - kShownHead - kShownTail, u'*') +
           phone.right(kShownTail);
}

// Tries the backend's own lookup first and then scans all users for a matching id. Returns null
// when neither finds one.
const Backend::User *accountRoutesUserNamed(const Backend &backend, const QString &idOrUuid)
{
    if (const Backend::User *user = backend.user(idOrUuid)) {
        return user;
    }
    for (const Backend::User *user : backend.users()) {
        if (user->id == idOrUuid) {
            return user;
        }
    }
    return nullptr;
}

ServerReply unblock(Backend &backend, const Call &call)
{
    const Backend::User *user = accountRoutesUserNamed(backend, call.param(u"userId"_s));
    // The block list is asked by uuid, whichever form the path used. An unknown user and one who
    // is not blocked get the same reply.
    if (!user || !BlockList::of(backend).unblock(call.userId, user->uuid)) {
        return ServerReply::failure(404, 404, u"This user is not blocked"_s);
    }
    return ServerReply::ok(Json::object());
}

ServerReply deleteInfo(Backend &backend, const Call &call)
{
    const Backend::User *me = backend.user(call.userId);
    // A caller without a user record is reported like one without a phone: has_phone is false and
    // phone is null.
    const bool hasPhone = me && !me->phone.isEmpty();
    return ServerReply::ok(
        {{"has_phone", hasPhone}, {"phone", hasPhone ? Json(maskedPhone(me->phone)) : Json()}});
}

ServerReply sendCode(Backend &backend, QHash<QString, PendingCode> &pending, const Call &call)
{
    const Backend::User *me = backend.user(call.userId);
    if (!me || me->phone.isEmpty()) {
        return ServerReply::failure(400, 400, u"No phone number is bound to this account"_s);
    }
    const qint64 now = clock().monotonicMs();
    const qint64 cooldownMs = std::chrono::milliseconds(kCodeCooldown).count();
    // A request 59999 ms after the last code is refused, one at 60000 ms passes. The refusal
    // leaves the earlier code as it was.
    if (const auto it = pending.constFind(call.userId);
        it != pending.cend() && now - it->sentAtMs < cooldownMs) {
        return ServerReply::failure(429, 429, u"Wait a minute before asking for another code"_s);
    }
    // bounded() yields 0 to 999999 and the padding keeps six digits, so 42 becomes "000042". The
    // range and the digit count must change together.
    const QString code = u"%1"_s.arg(QRandomGenerator::global()->bounded(kAccountRoutesCodeRange),
                                     kAccountRoutesCodeDigits, 10, QLatin1Char('0'));
    // Replaces an earlier code, which stops working, and starts again with a new time and no
    // failed attempts.
    pending.insert(call.userId, {code, now, 0});
    // No SMS on a development server: the code shows in its log.
    log(u"Server", u"account deletion code for %1: %2"_s.arg(maskedPhone(me->phone), code));
    // The reply gives the cooldown in seconds (60), while the check above works in milliseconds
    // (60000).
    return ServerReply::ok({{"cooldown", qint64(kCodeCooldown.count())}});
}

ServerReply deleteAccount(Backend &backend, QHash<QString, PendingCode> &pending, const Call &call)
{
    Backend::User *me = backend.findUser(call.userId);
    if (!me) {
        return ServerReply::failure(404, 404, u"No such user"_s);
    }
    const std::optional<Json> body = bodyOf(call);
    if (!body) {
        return ServerReply::failure(400, 400, u"The body must be a JSON object"_s);
    }
    // Accounts without a phone skip the code, since sendCode() refuses to make one for them.
    if (!me->phone.isEmpty()) {
        JsonReader r(*body);
        const QString code = r.string("code");
        auto it = pending.find(call.userId);
        const qint64 lifetimeMs = std::chrono::milliseconds(kCodeLifetime).count();
        // A code exactly ten minutes old still passes. An expired entry stays in the table until
        // sendCode() overwrites it.
        if (!r.ok() || it == pending.end() || clock().monotonicMs() - it->sentAtMs > lifetimeMs) {
            return ServerReply::failure(400, 400, u"Ask for a code first"_s);
        }
        if (it->code != code) {
            // Counts before comparing: the fifth wrong code drops the entry, and the next try is
            // told to ask for a code first.
            if (++it->attempts >= kAccountRoutesMaxAttempts) {
                pending.erase(it);
            }
            return ServerReply::failure(400, 400, u"The code is not correct"_s);
        }
        // A correct code is used up here, before the account changes.
        pending.erase(it);
    }
    // The account's messages stay in their conversations under a name that signs nobody in.
    me->username = u"deleted_"_s + me->id;
    me->nickname = u"Deleted account"_s;
    me->phone.clear();
    me->avatar.clear();
    me->bio.clear();
    me->passwordHash.clear();
    me->passwordSalt.clear();
    // The uuid is not blanked above, so it still identifies the tokens to revoke.
    backend.revokeTokensOf(me->uuid);
    log(u"Server", u"account %1 deleted"_s.arg(me->id));
    return ServerReply::ok(Json::object());
}

} // namespace

namespace account_routes {

void install(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    // Both code routes hold this pointer, so they see the same codes and the table lives as long
    // as either handler. Each install() starts with an empty table.
    auto pending = std::make_shared<QHash<QString, PendingCode>>();
    routes.add("DELETE", u"/user/blocked/:userId"_s, Access::SignedIn,
               [b](const Call &call) { return unblock(*b, call); });
    routes.add("GET", u"/user/account/delete-info"_s, Access::SignedIn,
               [b](const Call &call) { return deleteInfo(*b, call); });
    routes.add("POST", u"/user/account/delete-code"_s, Access::SignedIn,
               [b, pending](const Call &call) { return sendCode(*b, *pending, call); });
    routes.add("POST", u"/user/account/delete"_s, Access::SignedIn,
               [b, pending](const Call &call) { return deleteAccount(*b, *pending, call); });
}

void seedDemo(Backend &backend, const QHash<QString, QString> &ids)
{
    BlockList &blocked = BlockList::of(backend);
    const QString carol = ids.value(u"carol"_s);
    blocked.block(carol, ids.value(u"dave"_s));
    blocked.block(carol, ids.value(u"grace"_s), BlockList::Entry::Older);
}

} // namespace account_routes
} // namespace nimbrel::server
