#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/utils/json.h>
#include <features/wallet/models/red_packet_info.h>
#include <features/wallet/models/transfer_info.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

QStringList keysOf(const Json &object)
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
};

void TestWalletRecords::redPacketDefaults()
{
    ScopedManualClock clock;
    const std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(Json::object());
    QVERIFY(info);
    QCOMPARE(info->id, QString());
    QCOMPARE(info->type, u"normal"_s);
    QCOMPARE(info->totalCount, 1);
    QCOMPARE(info->remainingCount, 0);
    QCOMPARE(info->message, nimbrel::tr(u"wa_greeting_default"_s));
    QCOMPARE(info->status, RedPacketStatus::Active);
    QVERIFY(!info->isClaimed);
    QVERIFY(!info->claimedAmount);
    QCOMPARE(info->createdAt, clock.now());
}

void TestWalletRecords::transferDefaults()
{
    ScopedManualClock clock;
    const std::optional<TransferInfo> info = TransferInfo::fromJson(Json{{"id", 42}, {"remark", nullptr}});
    QVERIFY(info);
    QCOMPARE(info->id, u"42"_s); // numeric ids read as text
    QCOMPARE(info->amount, 0.0);
    QVERIFY(!info->remark);
    QCOMPARE(info->status, TransferStatus::Pending);
    QCOMPARE(info->createdAt, clock.now());
}

void TestWalletRecords::keysKeepTheServersOrder()
{
    // Written in reverse: the record writes its own order regardless.
    const Json packet = Json::parse(R"({"created_at":"2026-01-02T03:04:05Z","status":"finished","id":"p1"})");
    QCOMPARE(keysOf(RedPacketInfo::fromJson(packet)->toJson()),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"chat_id"_s,
                          u"type"_s, u"total_amount"_s, u"total_count"_s, u"remaining_amount"_s,
                          u"remaining_count"_s, u"message"_s, u"status"_s, u"is_claimed"_s,
                          u"claimed_amount"_s, u"expired_at"_s, u"created_at"_s}));
    const Json transfer = Json::parse(R"({"created_at":"2026-01-02T03:04:05Z","id":"t1"})");
    QCOMPARE(keysOf(TransferInfo::fromJson(transfer)->toJson()),
             (QStringList{u"id"_s, u"sender_id"_s, u"sender_name"_s, u"sender_avatar"_s, u"receiver_id"_s,
                          u"receiver_name"_s, u"receiver_avatar"_s, u"amount"_s, u"remark"_s, u"status"_s,
                          u"expired_at"_s, u"created_at"_s}));
}

void TestWalletRecords::amountsStayDecimals_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("cents") << u"8.88"_s << u"8.88"_s;
    QTest::newRow("integer becomes a decimal") << u"10"_s << u"10.0"_s;
    QTest::newRow("decimal zero") << u"0.0"_s << u"0.0"_s;
    QTest::newRow("a tenth") << u"0.1"_s << u"0.1"_s;
}

void TestWalletRecords::amountsStayDecimals()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    const Json in = Json::parse(
        u"{\"total_amount\":%1,\"amount\":%1,\"created_at\":\"2026-01-02T03:04:05Z\"}"_s.arg(written)
            .toStdString());
    QCOMPARE(QString::fromStdString(RedPacketInfo::fromJson(in)->toJson()["total_amount"].dump()), read);
    QCOMPARE(QString::fromStdString(TransferInfo::fromJson(in)->toJson()["amount"].dump()), read);
    // Read back, the text is the same: the cards compare records by their texts.
    const Json once = TransferInfo::fromJson(in)->toJson();
    QCOMPARE(dumpJsonText(TransferInfo::fromJson(once)->toJson()), dumpJsonText(once));
}

void TestWalletRecords::wrongTypesFailTheRecord_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("amount as text") << uR"({"total_amount":"8.88","amount":"8.88"})"_s;
    QTest::newRow("status as number") << uR"({"status":2})"_s;
    QTest::newRow("time not a time") << uR"({"created_at":"yesterday"})"_s;
    QTest::newRow("id as object") << uR"({"id":{"a":1}})"_s;
    QTest::newRow("not an object") << uR"(["id"])"_s;
}

void TestWalletRecords::wrongTypesFailTheRecord()
{
    QFETCH(QString, json);
    const Json in = Json::parse(json.toStdString());
    QString why;
    QVERIFY(!RedPacketInfo::fromJson(in, &why));
    QVERIFY(!why.isEmpty());
    QVERIFY(!TransferInfo::fromJson(in));
}

void TestWalletRecords::finalStates_data()
{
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
    const Json in{{"status", status}, {"is_claimed", true}};
    QCOMPARE(RedPacketInfo::fromJson(in)->isFinal(), packetFinal);
    QCOMPARE(TransferInfo::fromJson(in)->isFinal(), transferFinal);
}

NIMBREL_TEST_MAIN(TestWalletRecords)
#include "tst_wallet_records.moc"
