/*
 * Keeps play-money accounts for a test server: balances in cents, ledgers, pay passwords and
 * manual top-up orders, plus their demo data. Request handlers parse the JSON body with the
 * helpers at the top, answer bad input with a refusal, and otherwise move money through post(),
 * which changes balance and ledger together. Payments must pass refusePayment() before anything is
 * stored; packets and transfers are then saved, debited and announced in the chat by
 * postMessage(). The receiving side is credited in wallet_routes.cpp, on claim or acceptance. The
 * seeding at the end needs a backend that already has its users.
 */
#include "support/server/avatar_art.h"
#include "support/server/backend.h"
#include "support/server/wallet_routes.h"

#include <core/utils/clock.h>
#include <core/utils/json.h>
#include <core/utils/json_decimal.h>
#include <core/utils/qr_code.h>

#include <QImage>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel::server {
namespace {

// This type and the transfer type below are repeated under other names in wallet_routes.cpp, which
// sends the same kinds of message; change both places together, or seeded and user-sent messages
// would differ in type.
constexpr qint64 kWalletAccountsRedPacketType = 12;
constexpr qint64 kWalletAccountsTransferType = 13;
// Must stay a multiple of 4, because randomSalt() fills the salt in 32-bit words.
constexpr int kWalletAccountsSaltBytes = 16;
constexpr int kPayPasswordDigits = 6;
constexpr qint64 kWalletAccountsDefaultPageSize = 20;
constexpr qint64 kWalletAccountsMaxPageSize = 100;
// The first account gets 1001, the next 1002: account() adds the number of existing accounts plus
// one.
constexpr qint64 kAccountIdBase = 1000;
// Business codes of the refusals (HTTP 200).
constexpr qint64 kBadAmount = 40010;
// These codes travel in an envelope reply, so a client has to read the code to notice the refusal.
// Non-members and strangers get a real 403 through failure() instead.
constexpr qint64 kNoPayPassword = 40011;
constexpr qint64 kWrongPayPassword = 40012;
constexpr qint64 kLocked = 40013;
constexpr qint64 kInsufficient = 40014;
constexpr qint64 kBadRequest = 40000;

QString walletAccountsIso(const QDateTime &time)
{
    return formatIsoTime(time.toUTC());
}

// The salt goes in front of the digits, so two users with the same password still get different
// hashes. Both setting and checking go through here; a change in the order or the algorithm makes
// stored hashes useless.
QByteArray hashPin(const QByteArray &salt, const QString &pin)
{
    return QCryptographicHash::hash(salt + pin.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray randomSalt()
{
    // Left uninitialized since the fill overwrites all of it: 16 bytes are 4 words of 32 bits, and
    // fillRange counts words, not bytes.
    QByteArray salt(kWalletAccountsSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kWalletAccountsSaltBytes / 4);
    return salt;
}

// Compares in time independent of where the texts differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Only the length can end the comparison early. Both sides are SHA-256 digests of 32 bytes
    // when called from checkPayPassword(), so the length tells nothing about the password.
    if (a.size() != b.size()) {
        return false;
    }
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // A differing bit sets a bit in diff that later rounds cannot clear, so the loop runs to
        // the end wherever the first difference is.
        diff = char(diff | (a[i] ^ b[i]));
    }
    return diff == 0;
}

bool isPin(const QString &text)
{
    // Compares with '0' to '9' rather than using QChar::isDigit(), which would also accept digits
    // of other scripts. Six full-width digits are therefore refused, as are signs and spaces.
    return text.size() == kPayPasswordDigits &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Gives none for a missing key, a null, a value that is not a string, or a body that is not an
// object. Callers need no separate test for a request without a body.
std::optional<QString> walletAccountsTextOf(const Json &body, const char *key)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

// Accepts JSON integers only: 3 passes, while 3.0 and "3" give none. That keeps fractional counts
// and method ids out.
std::optional<qint64> integerOf(const Json &body, const char *key)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

// A positive amount of whole cents under `key`; none for anything else (a text, 0, 0.001).
std::optional<qint64> walletAccountsCentsOf(const Json &body, const char *key)
{
    if (!body.is_object()) {
        return std::nullopt;
    }
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number()) {
        return std::nullopt;
    }
    // The amount is read as a decimal rather than a double, so 0.1 does not pick up a binary
    // rounding error on its way to cents.
    const std::optional<Decimal> amount = exactDecimalOf(*it);
    if (!amount || amount->isNegative() || amount->isZero()) {
        return std::nullopt;
    }
    // The conversion is itself optional: 12.5 gives 1250, whereas an amount with a fraction of a
    // cent gives none and is refused by the caller.
    return amount->toCents();
}

ServerReply badAmount()
{
    return ServerReply::envelope(kBadAmount, u"金额无效"_s);
}

} // namespace

// Finds the account or opens it on first use, so callers never deal with a missing one. Const
// methods cannot use this and look the user up themselves, treating an absent account as one
// without a pay password.
WalletDesk::Account &WalletDesk::account(const QString &userId)
{
    auto it = m_accounts.find(userId);
    if (it == m_accounts.end()) {
        Account fresh;
        fresh.id = kAccountIdBase + m_accounts.size() + 1;
        it = m_accounts.insert(userId, fresh);
    }
    return *it;
}

// The one way these two files change a balance. cents is signed, negative for money going out, and
// is added without a check; callers that spend must have asked refusePayment() first. Entries are
// appended in call order, which is the order transactions() relies on.
void WalletDesk::post(const QString &userId, const QString &type, qint64 cents,
                      const std::optional<QString> &remark, const QDateTime &at)
{
    Account &a = account(userId);
    a.balanceCents += cents;
    a.ledger.append({.id = m_nextEntry++, .type = type, .cents = cents, .remark = remark, .at = at});
}

// Replaces salt and hash without asking for the old password; that check belongs to
// savePayPassword(). The seeding calls this directly. A new salt is drawn for the new password.
void WalletDesk::setPayPassword(const QString &userId, const QString &password)
{
    Account &a = account(userId);
    a.payPasswordSalt = randomSalt();
    a.payPasswordHash = hashPin(a.payPasswordSalt, password);
}

bool WalletDesk::checkPayPassword(const QString &userId, const QString &password) const
{
    const auto it = m_accounts.constFind(userId);
    // A user without an account or without a stored hash fails here, so an unset password matches
    // no input.
    if (it == m_accounts.cend() || it->payPasswordHash.isEmpty()) {
        return false;
    }
    return sameBytes(hashPin(it->payPasswordSalt, password), it->payPasswordHash);
}

ServerReply WalletDesk::wallet(const QString &userId)
{
    // Not a const lookup: the first visit to the wallet opens the account, so a new user gets an
    // id and a valid reply instead of an error.
    const Account &a = account(userId);
    return ServerReply::ok({{"id", a.id},
                            {"balance", jsonNumber(Decimal::fromCents(a.balanceCents))},
                            {"has_pay_password", !a.payPasswordHash.isEmpty()},
                            {"is_locked", a.locked}});
}

ServerReply WalletDesk::savePayPassword(const QString &userId, const Json &body)
{
    const std::optional<QString> password = walletAccountsTextOf(body, "password");
    if (!password || !isPin(*password)) {
        return ServerReply::envelope(kBadRequest, u"支付密码须为6位数字"_s);
    }
    const Account &a = account(userId);
    // An empty hash means no password was set yet, and the first one is taken without further
    // proof. After that the old password must be given and match; a missing one is refused like a
    // wrong one.
    if (!a.payPasswordHash.isEmpty()) {
        const std::optional<QString> old = walletAccountsTextOf(body, "old_password");
        if (!old || !checkPayPassword(userId, *old)) {
            return ServerReply::envelope(kWrongPayPassword, u"原支付密码错误"_s);
        }
    }
    setPayPassword(userId, *password);
    return ServerReply::ok();
}

ServerReply WalletDesk::verifyPayPassword(const QString &userId, const Json &body) const
{
    const std::optional<QString> password = walletAccountsTextOf(body, "password");
    // The reply is a success even for a wrong password; the answer is in "valid". A missing or
    // non-text password is false too, and nothing is changed.
    return ServerReply::ok({{"valid", password && checkPayPassword(userId, *password)}});
}

// Returns none when the payment may go on, otherwise the refusal to send. The order decides which
// reason the user sees: locked, no password set, wrong password, then too little money. So the
// balance is not revealed to someone who lacks the password. It only checks; the caller debits
// with post().
std::optional<ServerReply> WalletDesk::refusePayment(const QString &userId, const Json &body,
                                                     const char *pinKey, qint64 cents) const
{
    const auto it = m_accounts.constFind(userId);
    if (it != m_accounts.cend() && it->locked) {
        return ServerReply::envelope(kLocked, u"钱包已锁定"_s);
    }
    if (it == m_accounts.cend() || it->payPasswordHash.isEmpty()) {
        return ServerReply::envelope(kNoPayPassword, u"请先设置支付密码"_s);
    }
    const std::optional<QString> pin = walletAccountsTextOf(body, pinKey);
    if (!pin || !checkPayPassword(userId, *pin)) {
        return ServerReply::envelope(kWrongPayPassword, u"支付密码错误"_s);
    }
    // A payment of the entire balance is allowed: 500 cents on hand cover a payment of 500 but not
    // of 501.
    if (it->balanceCents < cents) {
        return ServerReply::envelope(kInsufficient, u"余额不足"_s);
    }
    return std::nullopt;
}

ServerReply WalletDesk::recharge(const QString &userId, const Json &body)
{
    const std::optional<qint64> cents = walletAccountsCentsOf(body, "amount");
    if (!cents) {
        return badAmount();
    }
    // Credits at once, unlike createRechargeOrder(), whose money arrives only when the order is
    // approved.
    post(userId, u"recharge"_s, *cents, std::nullopt, clock().now());
    return ServerReply::ok({{"amount", jsonNumber(Decimal::fromCents(*cents))},
                            {"balance", jsonNumber(Decimal::fromCents(account(userId).balanceCents))}});
}

// Files a request and moves no money. The order waits as pending until decideRechargeOrder()
// settles it, and that is where the credit is posted. When both fields are bad, the missing method
// is reported before the amount.
ServerReply WalletDesk::createRechargeOrder(const QString &userId, const Json &body)
{
    const std::optional<qint64> methodId = integerOf(body, "method_id");
    const std::optional<qint64> cents = walletAccountsCentsOf(body, "amount");
    if (!methodId) {
        return ServerReply::envelope(kBadRequest, u"请选择充值方式"_s);
    }
    if (!cents) {
        return badAmount();
    }
    RechargeOrder order;
    order.id = qint64(m_orders.size()) + 1;
    order.userId = userId;
    order.methodId = *methodId;
    order.cents = *cents;
    // Proof and remark are optional; a wrong type counts as absent, and listRechargeOrders() then
    // sends null for them.
    order.proofImage = walletAccountsTextOf(body, "proof_image");
    order.remark = walletAccountsTextOf(body, "remark");
    order.createdAt = clock().now();
    m_orders.append(order);
    return ServerReply::ok(
        {{"id", order.id}, {"status", "pending"}, {"amount", jsonNumber(Decimal::fromCents(order.cents))}});
}

ServerReply WalletDesk::listRechargeOrders(const QString &userId) const
{
    Json list = Json::array();
    // Orders are appended as they arrive, so walking backwards lists the latest first without
    // sorting.
    for (auto it = m_orders.crbegin(); it != m_orders.crend(); ++it) {
        if (it->userId != userId) {
            continue;
        }
        // The name is looked up at listing time, so renaming a method also renames it in old
        // orders. An id that matches no method leaves the name empty.
        QString methodName;
        for (const Json &m : m_rechargeMethods) {
            if (m.is_object() && m.value("id", qint64(0)) == it->methodId) {
                methodName = QString::fromStdString(m.value("name", std::string()));
            }
        }
        Json entry{{"id", it->id},
                   {"status", it->status},
                   {"amount", jsonNumber(Decimal::fromCents(it->cents))},
                   {"method_name", methodName},
                   {"remark", it->remark ? Json(*it->remark) : Json(nullptr)},
                   {"proof_image", it->proofImage ? Json(*it->proofImage) : Json(nullptr)},
                   {"created_at", walletAccountsIso(it->createdAt)}};
        // Some demo orders are listed without an id so that a client can be tried against such an
        // entry; the order itself keeps its id.
        if (!it->listedWithId) {
            entry.erase("id");
        }
        list.push_back(std::move(entry));
    }
    return ServerReply::ok(list);
}

// Returns true only if a pending order with this id was found and settled. A second decision finds
// no pending order, returns false and posts nothing, so an approval cannot credit twice.
bool WalletDesk::decideRechargeOrder(qint64 orderId, bool approve, const QString &remark)
{
    for (RechargeOrder &order : m_orders) {
        if (order.id != orderId || order.status != u"pending") {
            continue;
        }
        order.status = approve ? u"approved"_s : u"rejected"_s;
        // An empty remark leaves the user's own remark in place; otherwise the decision's text
        // replaces it.
        if (!remark.isEmpty()) {
            order.remark = remark;
        }
        if (approve) {
            post(order.userId, u"recharge"_s, order.cents, std::nullopt, clock().now());
        } else {
            // A rejection is posted with 0 cents: the balance stays as it is, yet the user finds
            // the refusal, with its reason if one was given, in the ledger.
            post(order.userId, u"recharge_rejected"_s, 0,
                 remark.isEmpty() ? std::nullopt : std::optional(remark), clock().now());
        }
        return true;
    }
    return false;
}

ServerReply WalletDesk::transactions(const QString &userId, const QUrlQuery &query)
{
    // A missing or unreadable number parses as 0, so page falls back to 1 and size to 20. A
    // request for 500 entries is cut to 100.
    const qint64 page = std::max<qint64>(1, query.queryItemValue(u"page"_s).toLongLong());
    qint64 size = query.queryItemValue(u"page_size"_s).toLongLong();
    size = size <= 0 ? kWalletAccountsDefaultPageSize : std::min(size, kWalletAccountsMaxPageSize);
    const QList<LedgerEntry> &ledger = account(userId).ledger;
    Json list = Json::array();
    // With 48 entries and a size of 20, page 3 starts at 40 and yields the last 8; a page past the
    // end yields an empty list, still with the full total.
    const qint64 first = (page - 1) * size;
    for (qint64 i = first; i < first + size && i < ledger.size(); ++i) {
        // Newest means last posted: the list is read from its end and the times are not compared.
        const LedgerEntry &e = ledger[ledger.size() - 1 - i]; // newest first
        // The amount is sent without its sign, so -3500 cents appear as 35.00. A reader has to
        // tell money in from money out by "type".
        list.push_back({{"id", e.id},
                        {"type", e.type},
                        {"amount", jsonNumber(Decimal::fromCents(e.cents < 0 ? -e.cents : e.cents))},
                        {"remark", e.remark ? Json(*e.remark) : Json(nullptr)},
                        {"created_at", walletAccountsIso(e.at)}});
    }
    return ServerReply::ok({{"list", list}, {"total", ledger.size()}, {"page", page}});
}

void WalletDesk::postMessage(const QString &chatId, const QString &senderId, qint64 type, const Json &record,
                             const QString &clientMsgId)
{
    // Stored as the sender's message now, under the id of the sender's local copy so that the copy
    // merges with it, and pushed to every member like a message the sender sent.
    if (!std::holds_alternative<Json>(m_backend.addMessage(
            chatId, senderId, type, Json{{"text", dumpJsonText(record)}}, clock().now()))) {
        // addMessage() gives back JSON only on success. Without a stored message there is nothing
        // to tag or push, and back() below would name some older message.
        return;
    }
    Backend::Chat *chat = m_backend.findChat(chatId);
    Backend::Message &message = chat->messages.back();
    message.clientMsgId = clientMsgId;
    QStringList members;
    for (const Backend::Member &m : chat->members) {
        members << m.userId;
    }
    // The message is rendered again here, after clientMsgId was set; the JSON returned by
    // addMessage() was made before that and could not carry the id.
    m_backend.push(members, u"new_message"_s,
                   {{"chat_id", chatId}, {"message", m_backend.messageJson(*chat, message)}});
}

// Sends a red packet on behalf of a user, paid from the user's balance. Membership, count, amount
// and payment are checked before the first change, so a refused request leaves no packet, debit or
// message. WalletDesk::sendPacket() is the unpaid counterpart used for seeding.
ServerReply WalletDesk::sendPacketFor(const QString &userId, const Json &body)
{
    const std::optional<QString> chatId = walletAccountsTextOf(body, "chat_id");
    const std::optional<qint64> count = integerOf(body, "total_count");
    const std::optional<qint64> cents = walletAccountsCentsOf(body, "total_amount");
    if (!chatId || !isMember(*chatId, userId)) {
        return ServerReply::failure(403, 403, u"你不在该会话中"_s);
    }
    if (!count || *count < 1) {
        return ServerReply::envelope(kBadRequest, u"红包个数无效"_s);
    }
    // Each share must be worth at least one cent: 2 cents for 3 people are refused. claim()
    // depends on this when it holds back a cent for each later claimer.
    if (!cents || *cents < *count) {
        return badAmount();
    }
    if (std::optional<ServerReply> refusal = refusePayment(userId, body, "pay_password", *cents)) {
        return *refusal;
    }
    const QString message = walletAccountsTextOf(body, "message").value_or(QString());
    // Anything but "lucky" counts as "normal", including a missing or unknown type.
    const QString type =
        walletAccountsTextOf(body, "type").value_or(u"normal"_s) == u"lucky" ? u"lucky"_s : u"normal"_s;
    const QDateTime now = clock().now();
    Packet packet;
    packet.id = nextId("rp");
    packet.senderId = userId;
    packet.chatId = *chatId;
    packet.type = type;
    packet.total = Decimal::fromCents(*cents);
    packet.count = *count;
    packet.message = message;
    packet.createdAt = now;
    packet.expiresAt = now.addDays(1);
    m_packets.insert(packet.id, packet);
    // The whole total leaves the sender now; claims are later credited from it without touching
    // the sender again.
    post(userId, u"red_packet_send"_s, -*cents, message, now);
    const Json record = packetJson(packet, userId);
    postMessage(*chatId, userId, kWalletAccountsRedPacketType, record, u"rp:"_s + packet.id);
    return ServerReply::ok(record);
}

ServerReply WalletDesk::sendTransferFor(const QString &userId, const Json &body)
{
    const std::optional<QString> receiverId = walletAccountsTextOf(body, "receiver_id");
    const std::optional<qint64> cents = walletAccountsCentsOf(body, "amount");
    QString chatId;
    // The request names a person, not a chat, so the private chat shared with that person is
    // searched. A missing receiver, the sender as receiver, and a person without such a chat all
    // leave chatId empty and get the same refusal.
    if (receiverId && *receiverId != userId) {
        for (const Backend::Chat *chat : m_backend.chatsOf(userId)) {
            if (chat->type == Backend::ChatType::Private && chat->member(*receiverId)) {
                chatId = chat->uuid;
            }
        }
    }
    if (chatId.isEmpty()) {
        return ServerReply::envelope(kBadRequest, u"收款人无效"_s);
    }
    if (!cents) {
        return badAmount();
    }
    if (std::optional<ServerReply> refusal = refusePayment(userId, body, "pay_password", *cents)) {
        return *refusal;
    }
    const QDateTime now = clock().now();
    Transfer transfer;
    transfer.id = nextId("tf");
    transfer.chatId = chatId;
    transfer.senderId = userId;
    transfer.receiverId = *receiverId;
    transfer.amount = Decimal::fromCents(*cents);
    transfer.remark = walletAccountsTextOf(body, "remark");
    transfer.createdAt = now;
    transfer.expiresAt = now.addDays(1);
    m_transfers.insert(transfer.id, transfer);
    // Debited at sending, before the receiver has agreed. settle() later credits the receiver on
    // acceptance or posts a refund to the sender on rejection.
    post(userId, u"transfer_out"_s, -*cents, transfer.remark, now);
    const Json record = transferJson(transfer);
    postMessage(chatId, userId, kWalletAccountsTransferType, record, u"tf:"_s + transfer.id);
    return ServerReply::ok(record);
}

ServerReply WalletDesk::withdraw(const QString &userId, const Json &body)
{
    const std::optional<qint64> methodId = integerOf(body, "method_id");
    const std::optional<qint64> cents = walletAccountsCentsOf(body, "amount");
    // form_data only has to be present as text; its content is neither parsed nor compared with
    // the fields of the chosen method.
    if (!methodId || !walletAccountsTextOf(body, "form_data")) {
        return ServerReply::envelope(kBadRequest, u"请填写收款信息"_s);
    }
    if (!cents) {
        return badAmount();
    }
    if (std::optional<ServerReply> refusal = refusePayment(userId, body, "pay_password", *cents)) {
        return *refusal;
    }
    // The balance drops right away, although the reply calls the withdrawal pending.
    post(userId, u"withdraw"_s, -*cents, std::nullopt, clock().now());
    return ServerReply::ok(
        {{"id", m_nextEntry}, {"status", "pending"}, {"amount", jsonNumber(Decimal::fromCents(*cents))}});
}

namespace {

// Alice's wallet tells the whole story: a ledger of several pages and an order of every status.
void seedAliceHistory(Backend &backend, WalletDesk &desk, const QDateTime &now)
{
    const Backend::User *alice = backend.userByUsername(u"alice"_s);
    if (!alice) {
        return;
    }
    const struct {
        const char16_t *type;
        qint64 cents;
        const char16_t *remark;
    } kEntries[] = {
        {u"red_packet_receive", 1888, u"Happy birthday!"},
        {u"transfer_out", -3500, u"Dinner"},
        {u"transfer_in", 1200, u"Taxi share"},
        {u"red_packet_send", -666, u"Good luck"},
        {u"refund", 500, nullptr},
        {u"admin_deduct", -100, u"Adjustment"},
        {u"recharge", 10000, nullptr},
        {u"withdraw", -2500, nullptr},
    };
    constexpr int kLedgerEntries = 45;
    constexpr qint64 kHoursApart = 15;
    // The 8 templates repeat in turn. Five full rounds add 6822 cents each and the last 5 entries
    // take 578 away, so the history adds 33532 cents to the balance.
    for (int i = 0; i < kLedgerEntries; ++i) {
        const auto &e = kEntries[i % std::size(kEntries)];
        // Oldest first, as transactions() expects: entry 0 lies 675 hours back, entry 44 only 15.
        const QDateTime at = now.addSecs(-3600 * kHoursApart * (kLedgerEntries - i));
        desk.post(alice->uuid, QString::fromUtf16(e.type), e.cents,
                  e.remark ? std::optional(QString::fromUtf16(e.remark)) : std::nullopt, at);
    }
    // Listed newest first: approved, an unknown status, pending, rejected, pending without an id,
    // approved.
    struct Order {
        const char16_t *status;
        qint64 cents;
        const char16_t *remark;
        bool withId;
    };
    // Written oldest first, 200 hours back down to 50 in steps of 30. The status is set directly
    // instead of through decideRechargeOrder(), so the approved ones add nothing to the balance or
    // the ledger.
    const Order kOrders[] = {
        {u"approved", 20000, nullptr, true},
        {u"pending", 3000, nullptr, false},
        {u"rejected", 8800, u"The transfer slip is unreadable", true},
        {u"pending", 5000, nullptr, true},
        {u"processing", 1500, nullptr, true},
        {u"approved", 10000, nullptr, true},
    };
    int hoursAgo = 200;
    for (const Order &o : kOrders) {
        WalletDesk::RechargeOrder order;
        order.id = 9000 + qint64(desk.rechargeOrders().size()) + 1;
        order.userId = alice->uuid;
        // Must match the id of "Bank transfer" in seedPaymentMethods(), which gives these orders
        // their method name.
        order.methodId = 1;
        order.cents = o.cents;
        order.status = QString::fromUtf16(o.status);
        order.remark = o.remark ? std::optional(QString::fromUtf16(o.remark)) : std::nullopt;
        order.createdAt = now.addSecs(-3600 * hoursAgo);
        order.listedWithId = o.withId;
        desk.rechargeOrders().append(order);
        hoursAgo -= 30;
    }
}

// The ways in and out of the demo wallet: a code to scan (its picture stored like an upload), a bank
// account and a manual desk; a bank card with a choice of banks, a phone wallet, a paused method
// and one whose payee form the client cannot read.
void seedPaymentMethods(Backend &backend, WalletDesk &desk)
{
    constexpr int kQrSide = 360;
    constexpr int kQrMargin = 12;
    const QByteArray png = memoisedPng(u"wallet-desk-code"_s, [] {
        return QrCode::encode(u"https://pay.nimbrel.example/demo-desk"_s)
            .render(kQrSide, Qt::black, kQrMargin);
    });
    // The stored path goes into "qrcode_url" below, so the client loads the picture as it would an
    // uploaded one.
    const QString qrPath = backend.storeFile(u"image"_s, u"recharge-code.png"_s, png, "image/png");
    const Json bankAccount = {{"bank", "Harbour Savings Bank"},
                              {"account", "6222 0210 0123 4567"},
                              {"name", "Nimbrel Demo Ltd"},
                              {"branch", "Riverside"}};
    // "account_info" is always text, but of two kinds: the bank method holds JSON dumped to a
    // string, the support desk a plain sentence. A client has to cope with both, and with the
    // missing limits of the last method.
    desk.rechargeMethods() = Json::array(
        {{{"id", 2},
          {"name", "Scan to pay"},
          {"type", "qrcode"},
          {"qrcode_url", qrPath},
          {"min_amount", 1},
          {"max_amount", 5000},
          {"remark", "Pay the code, then upload the receipt"}},
         {{"id", 1},
          {"name", "Bank transfer"},
          {"type", "bank"},
          {"account_info", dumpJsonText(bankAccount)},
          {"min_amount", 10},
          {"max_amount", 50000},
          {"remark", "Arrives once the desk has checked it"}},
         {{"id", 3},
          {"name", "Support desk"},
          {"type", "manual"},
          {"account_info", "Write to the support desk with your user name; we top up by hand."}}});
    const Json bankCard = Json::array(
        {{{"key", "bank"},
          {"label", "Bank"},
          {"type", "select"},
          {"hint", "Choose a bank"},
          {"options", {"Harbour Savings Bank", "Union Merchants Bank", "Riverside Credit Union"}}},
         {{"key", "card_number"},
          {"label", "Card number"},
          {"type", "bankCard"},
          {"hint", "16 to 19 digits"},
          {"maxLength", 19}},
         {{"key", "holder"}, {"label", "Card holder"}, {"hint", "Name on the card"}},
         {{"key", "branch"}, {"label", "Branch"}, {"hint", "Optional"}, {"required", false}}});
    const Json phoneWallet =
        Json::array({{{"key", "phone"}, {"label", "Phone number"}, {"type", "phone"}, {"hint", "11 digits"}},
                     {{"key", "name"}, {"label", "Real name"}, {"hint", "As registered"}}});
    // "fields" is a JSON array written as text, so the client must parse it a second time. The
    // unclosed text of the last method is intentional and makes that parse fail. Status 0 marks
    // the paused method.
    desk.withdrawMethods() = Json::array({{{"id", 1},
                                           {"name", "Bank card"},
                                           {"icon", "bank"},
                                           {"fields", dumpJsonText(bankCard)},
                                           {"min_amount", 10},
                                           {"max_amount", 50000},
                                           {"fee", 0.5},
                                           {"status", 1}},
                                          {{"id", 2},
                                           {"name", "Phone wallet"},
                                           {"fields", dumpJsonText(phoneWallet)},
                                           {"min_amount", 1},
                                           {"max_amount", 2000},
                                           {"fee", 1},
                                           {"status", 1}},
                                          {{"id", 3},
                                           {"name", "Overseas transfer"},
                                           {"icon", "bank"},
                                           {"fields", "[]"},
                                           {"min_amount", 100},
                                           {"max_amount", 100000},
                                           {"fee", 2},
                                           {"status", 0}},
                                          {{"id", 4},
                                           {"name", "Cash pickup"},
                                           {"fields", "{\"key\": \"unfinished\""},
                                           {"min_amount", 50},
                                           {"max_amount", 1000},
                                           {"fee", 0},
                                           {"status", 1}}});
}

} // namespace

// Run it once per backend, after the users exist: post() only appends, so a second run would
// double the money and the entries.
void seedWalletAccounts(Backend &backend)
{
    WalletDesk &desk = WalletDesk::of(backend);
    const QDateTime now = clock().now();
    int n = 0;
    for (const Backend::User *user : backend.users()) {
        ++n;
        const QDateTime start = now.addDays(-30);
        // The amount grows with the user's position so that balances differ: the first user gets
        // 51000 + 888 - 2000 = 49888 cents, the next 50888.
        desk.post(user->uuid, u"recharge"_s, 50000 + 1000 * n, std::nullopt, start);
        desk.post(user->uuid, u"admin_recharge"_s, 888, u"Welcome bonus"_s, start.addDays(1));
        desk.post(user->uuid, u"withdraw"_s, -2000, std::nullopt, start.addDays(3));
    }
    seedAliceHistory(backend, desk, now);
    desk.settings() = {{"wallet_notice", "Demo wallet: amounts are play money."},
                       {"recharge_notice", "Top-ups are reviewed within a few minutes."}};
    seedPaymentMethods(backend, desk);
    // Only these four can pay from the start; others are told to set a pay password first. Names
    // that the backend does not know are skipped.
    for (const char *name : {"alice", "bob", "carol", "mei"}) {
        if (const Backend::User *user = backend.userByUsername(QString::fromLatin1(name))) {
            desk.setPayPassword(user->uuid, QString::fromLatin1(kDemoPayPassword));
        }
    }
}

} // namespace nimbrel::server
