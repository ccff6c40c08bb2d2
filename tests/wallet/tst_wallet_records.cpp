/*
 * Checks how the wallet's records turn JSON into typed values and back, together with the decimal
 * and time types those records are built on. Most tests are table driven: a slot ending in _data
 * fills the rows, and QTest runs the slot of the same name once per row, which fetches the columns
 * by name. Reading gives an optional, so a field of the wrong type empties the whole result, while
 * a missing field takes a default. Several tests write a record, read it again and compare the two
 * texts, because the written form has to stay stable. Default greetings and display names depend
 * on the current language, so the tests share that one global setting.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/json.h>
#include <core/utils/json_decimal.h>
#include <features/wallet/models/recharge_method.h>
#include <features/wallet/models/red_packet_info.h>
#include <features/wallet/models/transaction.h>
#include <features/wallet/models/transfer_info.h>
#include <features/wallet/models/wallet_info.h>
#include <features/wallet/models/withdraw_method.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// Collects the keys in the object's own iteration order. The lists compared with it start at id
// and end at created_at, which is not alphabetical, so the check relies on Json keeping the order
// in which keys were added.
QStringList walletRecordsKeysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys << QString::fromStdString(it.key());
    }
    return keys;
}

} // namespace

// The red-packet and transfer records as the wallet cards read and write them.
class TestWalletRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and each table row, so a test that switches the
    // language cannot pass it on to the next one.
    void init() { AppLocalizations::setCurrent(AppLanguage::en); }
    void redPacketDefaults();
    void transferDefaults();
    void keysKeepTheServersOrder();
    void amountsStayDecimals_data();
    void amountsStayDecimals();
    void wrongTypesFailTheRecord_data();
    void wrongTypesFailTheRecord();
    void finalStates_data();
    void finalStates();

    void decimalsAreExact_data();
    void decimalsAreExact();
    void decimalText_data();
    void decimalText();
    void timesKeepZoneAndMicroseconds_data();
    void timesKeepZoneAndMicroseconds();
    void greetingDefaultsOnlyWhenMissing();
    void wordsOfTheEnumerations_data();
    void wordsOfTheEnumerations();
    void incomeByType_data();
    void incomeByType();
    void walletRecords_data();
    void walletRecords();
};

void TestWalletRecords::redPacketDefaults()
{
    // Without created_at a record takes the current time, so the manual clock has to be in place
    // before the read for the stamp to be compared for equality.
    ScopedManualClock clock;
    const std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(Json::object());
    QVERIFY(info);
    QCOMPARE(info->id, QString());
    // The two counts have different defaults: a packet that names neither reads as one share with
    // none left.
    QCOMPARE(info->totalCount, 1);
    QCOMPARE(info->remainingCount, 0);
    QCOMPARE(info->message, nimbrel::tr(u"wa_greeting_default"_s));
    QCOMPARE(info->status, RedPacketStatus::Active);
    QVERIFY(!info->isClaimed);
    // Missing optional values stay unset, so no claim can be told apart from a claimed amount of
    // zero.
    QVERIFY(!info->claimedAmount);
    QVERIFY(!info->senderAvatar);
    QCOMPARE(info->type, RedPacketType::Normal);
    QCOMPARE(info->totalAmount, Decimal());
    QVERIFY(!info->expiredAt);
    QCOMPARE(info->createdAt, WalletTime::fromDateTime(clock.now()));
    // A loss in fromDateTime would touch both sides of the comparison above alike; converting back
    // to a QDateTime is what can reveal it.
    QCOMPARE(info->createdAt.toDateTime(), clock.now());
}

void TestWalletRecords::transferDefaults()
{
    ScopedManualClock clock;
    // The explicit null must leave the remark unset and must not fail the record, although a
    // remark is otherwise text.
    const std::optional<TransferInfo> info = TransferInfo::fromJson(Json{{"id", 42}, {"remark", nullptr}});
    QVERIFY(info);
    QCOMPARE(info->id, u"42"_s); // numeric ids read as text
    QCOMPARE(info->amount, Decimal());
    QVERIFY(!info->remark);
    QCOMPARE(info->status, TransferStatus::Pending);
    QCOMPARE(info->createdAt.toDateTime(), clock.now());
}

void TestWalletRecords::keysKeepTheServersOrder()
{
    // Written in reverse: the record writes its own order regardless.
    const Json packet = Json::parse(R"({"created_at":"2026-01-02T03:04:05Z","status":"finished","id":"p1"})");
    // All sixteen keys are expected although the input holds three: unset fields are written too,
    // so the shape of the output does not depend on what was read.
    QCOMPARE(walletRecordsKeysOf(RedPacketInfo::fromJson(packet)->toJson()),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"chat_id"_s,
                          u"type"_s, u"total_amount"_s, u"total_count"_s, u"remaining_amount"_s,
                          u"remaining_count"_s, u"message"_s, u"status"_s, u"is_claimed"_s,
                          u"claimed_amount"_s, u"expired_at"_s, u"created_at"_s}));
    const Json transfer = Json::parse(R"({"created_at":"2026-01-02T03:04:05Z","id":"t1"})");
    // The transfer follows the same rule with its own twelve keys; two given, twelve written.
    QCOMPARE(walletRecordsKeysOf(TransferInfo::fromJson(transfer)->toJson()),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"receiver_id"_s,
                          u"receiver_name"_s, u"receiver_avatar"_s, u"amount"_s, u"remark"_s, u"status"_s,
                          u"expired_at"_s, u"created_at"_s}));
}

void TestWalletRecords::amountsStayDecimals_data()
{
    // The first column is the number as it stands in the incoming JSON, the second the number a
    // record writes after reading it.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("cents") << u"8.88"_s << u"8.88"_s;
    // A whole amount gains a fraction, 10 becoming 10.0, so that it stays a decimal number in the
    // JSON and does not turn into an integer.
    QTest::newRow("integer becomes a decimal") << u"10"_s << u"10.0"_s;
    QTest::newRow("decimal zero") << u"0.0"_s << u"0.0"_s;
    QTest::newRow("a tenth") << u"0.1"_s << u"0.1"_s;
    QTest::newRow("whole five") << u"5"_s << u"5.0"_s;
    // The value is kept, not its spelling: 12.50 comes back as 12.5.
    QTest::newRow("trailing zero") << u"12.50"_s << u"12.5"_s;
    QTest::newRow("a cent") << u"0.01"_s << u"0.01"_s;
    QTest::newRow("large") << u"1234567.89"_s << u"1234567.89"_s;
}

void TestWalletRecords::amountsStayDecimals()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    // The number is spliced in as raw text, so its digits reach the parser exactly as the row
    // spells them. arg() fills both places marked %1, which lets one input serve the packet's
    // total_amount and the transfer's amount.
    const Json in = Json::parse(
        u"{\"total_amount\":%1,\"amount\":%1,\"created_at\":\"2026-01-02T03:04:05Z\"}"_s.arg(written)
            .toStdString());
    QCOMPARE(QString::fromStdString(RedPacketInfo::fromJson(in)->toJson()["total_amount"].dump()), read);
    QCOMPARE(QString::fromStdString(TransferInfo::fromJson(in)->toJson()["amount"].dump()), read);
    // Read back, the text is the same: the cards compare records by their texts.
    const Json once = TransferInfo::fromJson(in)->toJson();
    // The second pass starts from the record's own output. For the row 12.50 the first pass writes
    // 12.5, and the second must leave 12.5 alone.
    QCOMPARE(dumpJsonText(TransferInfo::fromJson(once)->toJson()), dumpJsonText(once));
}

void TestWalletRecords::wrongTypesFailTheRecord_data()
{
    // Each row has to fail both records. Where the bad field belongs to the packet alone, as
    // total_count and is_claimed do, the row adds an amount of "x" so that the transfer fails as
    // well.
    QTest::addColumn<QString>("json");
    QTest::newRow("amount as text") << uR"({"total_amount":"8.88","amount":"8.88"})"_s;
    QTest::newRow("status as number") << uR"({"status":2})"_s;
    QTest::newRow("time not a time") << uR"({"created_at":"yesterday"})"_s;
    // An id may be text or a number, but not a nested object.
    QTest::newRow("id as object") << uR"({"id":{"a":1}})"_s;
    QTest::newRow("not an object") << uR"(["id"])"_s;
    // 2.0 equals a whole number but is written as a JSON decimal, and a count accepts integers
    // only.
    QTest::newRow("count written as a decimal") << uR"({"total_count":2.0,"amount":"x"})"_s;
    QTest::newRow("claimed flag as a number") << uR"({"is_claimed":1,"amount":"x"})"_s;
    // The text has the shape of a timestamp, yet month 13 does not exist, so checking the shape
    // alone would not be enough.
    QTest::newRow("expiry no date") << uR"({"expired_at":"2024-13-01T00:00:00"})"_s;
    // Unlike id, which turns a number into text, sender_id has to be text already.
    QTest::newRow("sender id as number") << uR"({"sender_id":7})"_s;
    QTest::newRow("avatar as number") << uR"({"sender_avatar":7})"_s;
}

void TestWalletRecords::wrongTypesFailTheRecord()
{
    QFETCH(QString, json);
    const Json in = Json::parse(json.toStdString());
    QString why;
    // The second argument is optional. When a place for the reason is given, a failed read must
    // fill it; the transfer below is read without one.
    QVERIFY(!RedPacketInfo::fromJson(in, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!TransferInfo::fromJson(in));
}

void TestWalletRecords::finalStates_data()
{
    // One word is read by both records. A word that a record does not know falls back to its
    // starting state, which is not final: finished ends a packet but leaves a transfer pending.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("packetFinal");
    QTest::addColumn<bool>("transferFinal");
    QTest::newRow("active") << u"active"_s << false << false;
    QTest::newRow("pending") << u"pending"_s << false << false;
    QTest::newRow("finished") << u"finished"_s << true << false;
    QTest::newRow("expired") << u"expired"_s << true << true;
    QTest::newRow("accepted") << u"accepted"_s << false << true;
    QTest::newRow("rejected") << u"rejected"_s << false << true;
    QTest::newRow("unknown") << u"refunding"_s << false << false;
}

void TestWalletRecords::finalStates()
{
    QFETCH(QString, status);
    QFETCH(bool, packetFinal);
    QFETCH(bool, transferFinal);
    // is_claimed is true in each row, so the active row shows that a claim alone does not make a
    // packet final. The transfer has no such field and reads past it.
    const Json in{{"status", status}, {"is_claimed", true}};
    QCOMPARE(RedPacketInfo::fromJson(in)->isFinal(), packetFinal);
    QCOMPARE(TransferInfo::fromJson(in)->isFinal(), transferFinal);
}

// Sums that binary fractions get wrong, and the comparisons the pages make.
void TestWalletRecords::decimalsAreExact_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<int>("order"); // a <=> b
    QTest::newRow("a tenth and a fifth") << u"0.1"_s << u"0.2"_s << u"0.3"_s << -1;
    // 8.80 and 8.8 differ in their digits but must compare as equal, and the sum 17.60 is written
    // as 17.6.
    QTest::newRow("equal with trailing zeros") << u"8.80"_s << u"8.8"_s << u"17.6"_s << 0;
    QTest::newRow("one cent more") << u"100.01"_s << u"100"_s << u"200.01"_s << 1;
    QTest::newRow("negative") << u"-0.5"_s << u"0.25"_s << u"-0.25"_s << -1;
    // The operands have three and four places, so they must be brought to the same scale first:
    // 0.0010 + 0.0001 = 0.0011.
    QTest::newRow("long fraction") << u"0.001"_s << u"0.0001"_s << u"0.0011"_s << 1;
}

void TestWalletRecords::decimalsAreExact()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, sum);
    QFETCH(int, order);
    // The optional is dereferenced directly, so a new row must hold text that parse() accepts.
    const Decimal x = *Decimal::parse(a);
    const Decimal y = *Decimal::parse(b);
    QCOMPARE((x + y).toString(), sum);
    // Subtracting has to undo the addition exactly. With binary doubles 0.1 + 0.2 - 0.2 gives
    // 0.10000000000000003, not 0.1.
    QCOMPARE((x + y) - y, x);
    const auto cmp = x <=> y;
    // The result of <=> is an ordering object and not a number, so it is folded to -1, 0 or 1 to
    // match the int column.
    QCOMPARE(cmp < 0 ? -1 : (cmp > 0 ? 1 : 0), order);
    // Independent of the row: a decimal times a whole number is exact too, 0.35 * 35 = 12.25.
    QCOMPARE(Decimal::parse(u"0.35").value() * 35, *Decimal::parse(u"12.25"));
}

void TestWalletRecords::decimalText_data()
{
    // Each typed text has three written forms: plain without padding, padded or rounded to a fixed
    // two places, and as a JSON number, where a whole value carries ".0".
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("fixed2");
    QTest::addColumn<QString>("json");
    QTest::newRow("cents") << u"8.88"_s << true << u"8.88"_s << u"8.88"_s << u"8.88"_s;
    QTest::newRow("whole") << u"10"_s << true << u"10"_s << u"10.00"_s << u"10.0"_s;
    QTest::newRow("leading point") << u".5"_s << true << u"0.5"_s << u"0.50"_s << u"0.5"_s;
    QTest::newRow("trailing point") << u"5."_s << true << u"5"_s << u"5.00"_s << u"5.0"_s;
    QTest::newRow("leading zeros") << u"007.10"_s << true << u"7.1"_s << u"7.10"_s << u"7.1"_s;
    // Only the fixed form rounds, and the tie goes up: 0.005 becomes 0.01 there, while the plain
    // and JSON forms keep all three places.
    QTest::newRow("half a cent rounds up") << u"0.005"_s << true << u"0.005"_s << u"0.01"_s << u"0.005"_s;
    QTest::newRow("no grouping") << u"1234567.8"_s << true << u"1234567.8"_s << u"1234567.80"_s
                                 << u"1234567.8"_s;
    // The rows from here on must be refused. Their expected texts are left empty because the test
    // returns before it would look at them.
    QTest::newRow("only a point") << u"."_s << false << QString() << QString() << QString();
    QTest::newRow("two points") << u"1..2"_s << false << QString() << QString() << QString();
    QTest::newRow("exponent") << u"1e3"_s << false << QString() << QString() << QString();
    // parse() does not trim, so a caller that wants to accept surrounding blanks has to remove
    // them first.
    QTest::newRow("blank") << u" 1"_s << false << QString() << QString() << QString();
    // These nineteen digits would still fit a signed 64-bit integer, so the limit that parse()
    // applies lies below that range.
    QTest::newRow("too many digits") << u"1234567890123456789"_s << false << QString() << QString()
                                     << QString();
}

void TestWalletRecords::decimalText()
{
    QFETCH(QString, typed);
    QFETCH(bool, reads);
    QFETCH(QString, plain);
    QFETCH(QString, fixed2);
    QFETCH(QString, json);
    const std::optional<Decimal> d = Decimal::parse(typed);
    // Compared before anything else, since the lines after the early return dereference the
    // optional.
    QCOMPARE(d.has_value(), reads);
    if (!reads) {
        return;
    }
    QCOMPARE(d->toString(), plain);
    QCOMPARE(d->toFixed(2), fixed2);
    QCOMPARE(dumpJsonText(jsonNumber(*d)), json);
    // The JSON number reads back as the same decimal.
    QCOMPARE(exactDecimalOf(Json::parse(json.toStdString())), d);
}

void TestWalletRecords::timesKeepZoneAndMicroseconds_data()
{
    // The last column tells whether the time counts as UTC. A text with Z or an offset does, and
    // is converted if needed; a text without a zone stays a plain clock time and is written
    // without Z.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("utc");
    QTest::newRow("zulu") << u"2024-05-01T12:30:05Z"_s << u"2024-05-01T12:30:05.000Z"_s << true;
    QTest::newRow("no zone") << u"2024-05-01T12:30:05"_s << u"2024-05-01T12:30:05.000"_s << false;
    // The fraction is padded on the right: .12 means 120 milliseconds, not 12.
    QTest::newRow("milliseconds") << u"2024-05-01T12:30:05.12"_s << u"2024-05-01T12:30:05.120"_s << false;
    // Six places are written when there are microseconds to show, as in .120034; the other rows
    // come out with three.
    QTest::newRow("microseconds") << u"2024-05-01T12:30:05.120034Z"_s << u"2024-05-01T12:30:05.120034Z"_s
                                  << true;
    // The seventh digit is dropped and not rounded: .1234567 becomes .123456, where rounding would
    // give .123457.
    QTest::newRow("nanoseconds cut") << u"2024-05-01T12:30:05.1234567"_s << u"2024-05-01T12:30:05.123456"_s
                                     << false;
    // 14:30:05.5 at two hours ahead of UTC is 12:30:05.500 in UTC.
    QTest::newRow("offset told in UTC")
        << u"2024-05-01T14:30:05.5+02:00"_s << u"2024-05-01T12:30:05.500Z"_s << true;
    // An offset without a colon is read as well: 01:00 at three hours behind UTC is 04:00 in UTC
    // on the same date.
    QTest::newRow("offset over midnight")
        << u"2024-05-01T01:00:00-0300"_s << u"2024-05-01T04:00:00.000Z"_s << true;
    QTest::newRow("space separator") << u"2024-05-01 12:30:05"_s << u"2024-05-01T12:30:05.000"_s << false;
    // A clock time that a zone with a daylight-saving gap would skip stays as written.
    QTest::newRow("no zone in a gap") << u"2024-03-31T02:30:00"_s << u"2024-03-31T02:30:00.000"_s << false;
}

void TestWalletRecords::timesKeepZoneAndMicroseconds()
{
    QFETCH(QString, read);
    QFETCH(QString, written);
    QFETCH(bool, utc);
    const std::optional<WalletTime> time = WalletTime::parse(read);
    QVERIFY(time);
    QCOMPARE(time->isUtc(), utc);
    QCOMPARE(time->toIsoString(), written);
    // Read, write, read: the same bytes, in a record too.
    QCOMPARE(WalletTime::parse(time->toIsoString())->toIsoString(), written);
    // The same text goes into a time that defaults to now and into one that may be unset, so both
    // ways of reading a time are covered.
    const Json in{{"id", "p"}, {"created_at", read.toStdString()}, {"expired_at", read.toStdString()}};
    const QString once = dumpJsonText(RedPacketInfo::fromJson(in)->toJson());
    // Whole records are compared as text, so a change in any written field between the first and
    // the second pass would show.
    QCOMPARE(dumpJsonText(RedPacketInfo::fromJson(*parseJson(once.toUtf8()))->toJson()), once);
    // A dumped string value includes its quotation marks, hence the quotes around the expected
    // text.
    QCOMPARE(dumpJsonText(RedPacketInfo::fromJson(in)->toJson()["created_at"]), u"\"%1\""_s.arg(written));
}

void TestWalletRecords::greetingDefaultsOnlyWhenMissing()
{
    // An empty message is still a message and is kept. Null counts as missing and takes the
    // greeting.
    QCOMPARE(RedPacketInfo::fromJson(Json{{"message", ""}})->message, QString());
    QCOMPARE(RedPacketInfo::fromJson(Json{{"message", nullptr}})->message, u"Best wishes!"_s);
    // The greeting is looked up while the record is being read, so the same empty object gives
    // another text once the language has changed.
    AppLocalizations::setCurrent(AppLanguage::zhCN);
    QCOMPARE(RedPacketInfo::fromJson(Json::object())->message, u"恭喜发财，大吉大利"_s);
    // No expiry is written as null, created as its text.
    const Json out = RedPacketInfo::fromJson(Json{{"created_at", "2024-05-01T12:30:05Z"}})->toJson();
    QVERIFY(out["expired_at"].is_null());
    QVERIFY(out["sender_avatar"].is_null());
}

void TestWalletRecords::wordsOfTheEnumerations_data()
{
    // One word goes through four parsers, and each column holds the name that comes back. A word
    // foreign to an enumeration gives its default: active, pending, normal or recharge.
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("packetStatus");
    QTest::addColumn<QString>("transferStatus");
    QTest::addColumn<QString>("packetType");
    QTest::addColumn<QString>("transactionType");
    QTest::newRow("lucky") << u"lucky"_s << u"active"_s << u"pending"_s << u"lucky"_s << u"recharge"_s;
    // Matching is case sensitive, so LUCKY is not lucky and falls back to normal.
    QTest::newRow("LUCKY") << u"LUCKY"_s << u"active"_s << u"pending"_s << u"normal"_s << u"recharge"_s;
    QTest::newRow("finished") << u"finished"_s << u"finished"_s << u"pending"_s << u"normal"_s
                              << u"recharge"_s;
    QTest::newRow("expired") << u"expired"_s << u"expired"_s << u"expired"_s << u"normal"_s << u"recharge"_s;
    QTest::newRow("accepted") << u"accepted"_s << u"active"_s << u"accepted"_s << u"normal"_s
                              << u"recharge"_s;
    QTest::newRow("rejected") << u"rejected"_s << u"active"_s << u"rejected"_s << u"normal"_s
                              << u"recharge"_s;
    QTest::newRow("transfer_out") << u"transfer_out"_s << u"active"_s << u"pending"_s << u"normal"_s
                                  << u"transfer_out"_s;
    QTest::newRow("Withdraw") << u"Withdraw"_s << u"active"_s << u"pending"_s << u"normal"_s << u"recharge"_s;
    QTest::newRow("recharge_rejected")
        << u"recharge_rejected"_s << u"active"_s << u"pending"_s << u"normal"_s << u"recharge_rejected"_s;
}

void TestWalletRecords::wordsOfTheEnumerations()
{
    QFETCH(QString, word);
    QFETCH(QString, packetStatus);
    QFETCH(QString, transferStatus);
    QFETCH(QString, packetType);
    QFETCH(QString, transactionType);
    // The name is made from the parsed value and not from the word, so an unknown word shows the
    // name of the default.
    QCOMPARE(redPacketStatusName(redPacketStatusFromString(word)), packetStatus);
    QCOMPARE(transferStatusName(transferStatusFromString(word)), transferStatus);
    QCOMPARE(redPacketTypeName(redPacketTypeFromString(word)), packetType);
    QCOMPARE(transactionTypeName(transactionTypeFromString(word)), transactionType);
    // The same word inside a whole transaction must give the same type as the parser called
    // directly.
    const Json entry{{"type", word.toStdString()}, {"amount", 3}};
    QCOMPARE(transactionTypeName(Transaction::fromJson(entry)->type), transactionType);
}

void TestWalletRecords::incomeByType_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QString>("shown");
    QTest::newRow("recharge") << u"recharge"_s << true << u"Top Up"_s;
    QTest::newRow("withdraw") << u"withdraw"_s << false << u"Withdraw"_s;
    QTest::newRow("transfer_out") << u"transfer_out"_s << false << u"Transfer - Sent"_s;
    QTest::newRow("transfer_in") << u"transfer_in"_s << true << u"Transfer - Received"_s;
    QTest::newRow("red_packet_send") << u"red_packet_send"_s << false << u"Red packet sent"_s;
    QTest::newRow("red_packet_receive") << u"red_packet_receive"_s << true << u"Red packet received"_s;
    QTest::newRow("refund") << u"refund"_s << true << u"Refund"_s;
    QTest::newRow("admin_recharge") << u"admin_recharge"_s << true << u"System top-up"_s;
    QTest::newRow("admin_deduct") << u"admin_deduct"_s << false << u"System deduction"_s;
    // A rejected top-up adds no money, so it is not income although a plain recharge is.
    QTest::newRow("recharge_rejected") << u"recharge_rejected"_s << false << u"Top-up rejected"_s;
    // An unknown word reads as recharge and therefore takes over its income flag and its display
    // name.
    QTest::newRow("unknown word") << u"bonus"_s << true << u"Top Up"_s;
}

void TestWalletRecords::incomeByType()
{
    QFETCH(QString, word);
    QFETCH(bool, income);
    QFETCH(QString, shown);
    // Only the type is given; a transaction has to read with its other fields missing.
    const std::optional<Transaction> t = Transaction::fromJson(Json{{"type", word.toStdString()}});
    QVERIFY(t);
    QCOMPARE(t->isIncome(), income);
    QCOMPARE(transactionTypeDisplayName(t->type), shown);
}

// The smaller records: which JSON reads and what it reads as.
void TestWalletRecords::walletRecords_data()
{
    // The record column picks the branch of the test that does the reading, and the check column
    // must match, character for character, the text which that branch builds.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("check"); // "field=value" of the record read
    QTest::newRow("wallet") << u"wallet"_s << uR"({"id":7,"balance":100.5,"has_pay_password":true})"_s << true
                            << u"balance=100.5"_s;
    // A missing balance is zero, and its plain text is 0, without the ".0" that the JSON form
    // would carry.
    QTest::newRow("wallet empty") << u"wallet"_s << u"{}"_s << true << u"balance=0"_s;
    // A flag must be a JSON boolean; 0 is not taken for false.
    QTest::newRow("wallet lock as number") << u"wallet"_s << uR"({"is_locked":0})"_s << false << QString();
    QTest::newRow("wallet id as decimal") << u"wallet"_s << uR"({"id":7.0})"_s << false << QString();
    QTest::newRow("settings") << u"settings"_s << uR"({"wallet_notice":"hi"})"_s << true << u"notice=hi"_s;
    QTest::newRow("settings notice number")
        << u"settings"_s << uR"({"wallet_notice":1})"_s << false << QString();
    QTest::newRow("recharge method defaults")
        << u"recharge"_s << uR"({"id":1})"_s << true << u"type=manual max=50000"_s;
    QTest::newRow("recharge account object")
        << u"recharge"_s << uR"({"account_info":{"a":1}})"_s << false << QString();
    // The form fields are kept as text, so the default is the two characters [] and not a list.
    // The next row shows that a real JSON list is refused.
    QTest::newRow("withdraw defaults")
        << u"withdraw"_s << uR"({"id":2,"fee":1})"_s << true << u"fields=[] status=1 fee=1"_s;
    QTest::newRow("withdraw fields as list") << u"withdraw"_s << uR"({"fields":[]})"_s << false << QString();
    QTest::newRow("transaction with remark")
        << u"transaction"_s << uR"({"id":3,"type":"refund","amount":8.88,"remark":"r"})"_s << true
        << u"amount=8.88"_s;
    QTest::newRow("transaction amount text")
        << u"transaction"_s << uR"({"amount":"8.88"})"_s << false << QString();
}

void TestWalletRecords::walletRecords()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(bool, reads);
    QFETCH(QString, check);
    const Json in = Json::parse(json.toStdString());
    // Stays empty when the record does not read, which matches the empty check of those rows, so
    // both comparisons at the end hold for either outcome.
    QString seen;
    bool ok = false;
    if (record == u"wallet") {
        const auto r = WalletInfo::fromJson(in);
        ok = r.has_value();
        seen = r ? u"balance="_s + r->balance.toString() : QString();
    } else if (record == u"settings") {
        const auto r = WalletSettings::fromJson(in);
        ok = r.has_value();
        seen = r ? u"notice="_s + r->walletNotice : QString();
    } else if (record == u"recharge") {
        const auto r = RechargeMethod::fromJson(in);
        ok = r.has_value();
        seen = r ? u"type=%1 max=%2"_s.arg(r->type, r->maxAmount.toString()) : QString();
    } else if (record == u"withdraw") {
        const auto r = WithdrawMethod::fromJson(in);
        ok = r.has_value();
        seen = r ? u"fields=%1 status=%2 fee=%3"_s.arg(r->fields).arg(r->status).arg(r->fee.toString())
                 : QString();
    } else {
        // Any name not matched above lands here, so a new kind of record needs a branch of its own
        // or it will be read as a transaction.
        const auto r = Transaction::fromJson(in);
        ok = r.has_value();
        seen = r ? u"amount="_s + r->amount.toString() : QString();
    }
    QCOMPARE(ok, reads);
    QCOMPARE(seen, check);
}

// The Q_OBJECT class is defined in this source file and not in a header, so the code moc generates
// for it has to be included at the end.
NIMBREL_TEST_MAIN(TestWalletRecords)
#include "tst_wallet_records.moc"
