/*
 * Runs identity verification as a small state machine per user: a submission makes the record
 * pending, and a decision makes it approved or rejected. Every such change is stored first and
 * then pushed to the user. Records live in memory in one object per backend, which both routes and
 * the check before sending share. A rejected user may submit again, but a pending or approved one
 * may not.
 */
#include "support/server/real_name_routes.h"

#include "support/server/backend.h"
#include "support/server/backend_routes.h"
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

constexpr qint64 kRealNameRequiredCode = 40301;
constexpr int kShownLeading = 4; // of a document number, the rest masked
constexpr int kShownTrailing = 4;

// The server never hands a whole document number back.
QString masked(const QString &number)
{
    // A number of eight characters or fewer is masked whole, since the two shown ends would cover
    // all of it. One of twelve shows its first and last four around four stars.
    if (number.size() <= kShownLeading + kShownTrailing) {
        return QString(number.size(), u'*');
    }
    return number.left(kShownLeading) + QString(number.size() - kShownLeading - kShownTrailing, u'*') +
           number.right(kShownTrailing);
}

ServerReply realNameRoutesBadRequest(const QString &message)
{
    return ServerReply::failure(400, 400, message);
}

} // namespace

RealNameDesk::RealNameDesk(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
{
    setObjectName(u"realNameDesk"_s);
}

RealNameDesk &RealNameDesk::of(Backend &backend)
{
    if (auto *desk = backend.findChild<RealNameDesk *>(u"realNameDesk"_s, Qt::FindDirectChildrenOnly)) {
        return *desk;
    }
    return *new RealNameDesk(backend);
}

void RealNameDesk::require(const QString &userId, bool required)
{
    // Creates the record when the user has none, with the status not submitted. An existing record
    // keeps its status, so requiring verification of an approved user blocks nothing.
    m_records[userId].required = required;
}

bool RealNameDesk::mustVerify(const QString &userId) const
{
    const auto it = m_records.constFind(userId);
    return it != m_records.cend() && it->required && it->status != Approved;
}

void RealNameDesk::approve(const QString &userId)
{
    decide(userId, Approved, {});
}

void RealNameDesk::reject(const QString &userId, const QString &reason)
{
    decide(userId, Rejected, reason);
}

void RealNameDesk::decide(const QString &userId, int status, const QString &reason)
{
    auto it = m_records.find(userId);
    // Only a pending record can be decided. A delayed approval that finds the record already
    // approved or rejected changes nothing and sends no push.
    if (it == m_records.end() || it->status != Pending) {
        return;
    }
    it->status = status;
    it->rejectReason = reason;
    m_backend.push({userId}, u"real_name_changed"_s, {{"status", status}});
}

ServerReply RealNameDesk::status(const QString &userId) const
{
    const Record r = record(userId);
    Json data = {{"required", r.required}, {"status", r.status}};
    // Before the first submission only "required" and "status" are sent, as the other fields have
    // nothing to tell.
    if (r.status != NotSubmitted) {
        data["id_type"] = r.idType;
        data["real_name"] = r.realName;
        data["id_number"] = masked(r.idNumber);
        data["reject_reason"] = r.rejectReason;
    }
    return ServerReply::ok(data);
}

ServerReply RealNameDesk::submit(const QString &userId, const Json &body)
{
    JsonReader r(body);
    // Starts from the stored record so that `required` survives when the whole record is replaced
    // below. It is a copy, so a refused submission changes nothing.
    Record next = record(userId);
    next.idType = r.string("id_type");
    // Trimmed before the test for emptiness, so a name made of spaces counts as missing.
    next.realName = r.string("real_name").trimmed();
    next.idNumber = r.string("id_number");
    next.front = r.string("id_card_front");
    next.back = r.string("id_card_back");
    if (!r.ok()) {
        return realNameRoutesBadRequest(r.error());
    }
    const bool passport = next.idType == u"passport"_s;
    if (!passport && next.idType != u"id_card"_s) {
        return realNameRoutesBadRequest(u"\"id_type\" must be \"id_card\" or \"passport\""_s);
    }
    // A passport may come with an empty back photo, while an identity card needs both sides.
    if (next.realName.isEmpty() || next.idNumber.isEmpty() || next.front.isEmpty() ||
        (!passport && next.back.isEmpty())) {
        return realNameRoutesBadRequest(u"The name, the number and the document's photos are required"_s);
    }
    const int current = record(userId).status;
    if (current == Pending || current == Approved) {
        return realNameRoutesBadRequest(current == Pending ? u"Your verification is already under review"_s
                                                           : u"Your identity is already verified"_s);
    }
    next.status = Pending;
    // Clears the reason left by an earlier rejection, which would otherwise show beside the
    // pending status.
    next.rejectReason.clear();
    // Stored before the push, so a client that asks for the status on hearing of the change gets
    // the new one.
    m_records.insert(userId, next);
    m_backend.push({userId}, u"real_name_changed"_s, {{"status", int(Pending)}});
    if (m_reviewDelay) {
        Timer::singleShot(*m_reviewDelay, this, [this, userId] { approve(userId); });
    }
    return ServerReply::ok(Json::object());
}

void installRealNameRoutes(RouteTable &routes, Backend &backend)
{
    Backend *b = &backend;
    routes.add("GET", u"/user/real-name"_s, RouteTable::Access::SignedIn,
               [b](const RouteTable::Call &call) { return RealNameDesk::of(*b).status(call.userId); });
    routes.add("POST", u"/user/real-name"_s, RouteTable::Access::SignedIn, [b](const RouteTable::Call &call) {
        const std::optional<Json> body = bodyOf(call);
        return body ? RealNameDesk::of(*b).submit(call.userId, *body)
                    : realNameRoutesBadRequest(u"The body must be a JSON object"_s);
    });
}

std::optional<ServerReply> realNameRefusal(Backend &backend, const QString &userId)
{
    // Users without a record pass, so sending is open until `require` is called for them.
    if (!RealNameDesk::of(backend).mustVerify(userId)) {
        return std::nullopt;
    }
    return ServerReply::envelope(kRealNameRequiredCode, u"Please complete real-name verification first"_s);
}

} // namespace nimbrel::server
