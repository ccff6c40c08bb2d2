/*
 * Exercises red packets and transfers directly on WalletDesk, without HTTP connections. Before
 * each test, init() builds a new backend with six users in one group and a clock that the tests
 * move by hand. Tests send a packet or transfer, let members act on it, and read the reply's JSON
 * envelope or HTTP status. Since expiry is measured on the manual clock, a day can pass without
 * waiting.
 */
#include "support/manual_clock.h"
#include "support/server/backend.h"
#include "support/server/wallet_routes.h"
#include "support/test_main.h"

#include <core/utils/json_decimal.h>

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::server;
using namespace nimbrel::test;

namespace {

// A body that does not parse gives an empty object, so the checks on its fields fail instead of
// reading an empty optional.
Json envelopeOf(const ServerReply &reply)
{
    return parseJson(reply.body()).value_or(Json::object());
}

} // namespace

// The local server's red packets and transfers: how a packet is split, and what it refuses.
class TestWalletDesk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sharesAddUpToTheTotal_data();
    void sharesAddUpToTheTotal();
    void refusals();
    void transferIsSettledOnce();

private:
    QString user(const QString &name);

    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<Backend> m_backend;
    QString m_group;
    QStringList m_members;
};

// QtTest runs this before each test and each data row, so packets and balances do not carry over.
// The clock is put in place before the backend is built.
void TestWalletDesk::init()
{
    m_clock = std::make_unique<ScopedManualClock>();
    m_backend = std::make_unique<Backend>();
    m_members.clear();
    // member0 owns the group and sends the packets; the five others are enough claimers for the
    // largest count in the table.
    for (int i = 0; i < 6; ++i) {
        m_members << user(u"member%1"_s.arg(i));
    }
    Backend::NewChat group;
    group.ownerId = m_members.first();
    group.memberIds = m_members.mid(1);
    group.name = u"Group"_s;
    m_group = m_backend->addChat(group);
}

// Tears down in the reverse order of init(), so the manual clock is still in place while the
// backend goes away.
void TestWalletDesk::cleanup()
{
    m_backend.reset();
    m_clock.reset();
}

QString TestWalletDesk::user(const QString &name)
{
    // addUser() returns a variant; std::get throws if it does not hold the id, which stops the
    // test at the user that failed.
    return std::get<QString>(m_backend->addUser({name, u"secret1"_s, name, {}, {}, {}}));
}

void TestWalletDesk::sharesAddUpToTheTotal_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<int>("count");
    // 10 does not divide evenly by 3: three shares of 3.33 make 9.99, so the odd cent must land in
    // some share.
    QTest::newRow("equal shares") << u"normal"_s << u"10"_s << 3;
    QTest::newRow("lucky shares") << u"lucky"_s << u"88.88"_s << 5;
    // Five shares from 0.05 leave exactly one cent each, so a random split has no room to give
    // anyone more.
    QTest::newRow("a cent each") << u"lucky"_s << u"0.05"_s << 5;
}

void TestWalletDesk::sharesAddUpToTheTotal()
{
    QFETCH(QString, type);
    QFETCH(QString, totalText);
    QFETCH(int, count);
    WalletDesk &desk = WalletDesk::of(*m_backend);
    const QString id = desk.sendPacket({.chatId = m_group,
                                        .senderId = m_members[0],
                                        .total = *Decimal::parse(totalText),
                                        .count = count,
                                        .type = type},
                                       m_clock->now());
    Decimal sum;
    // Starts at 1 because member0 is the sender and must stay without a claim for the last check
    // below.
    for (int i = 1; i <= count; ++i) {
        const Json reply = envelopeOf(desk.claim(id, m_members[i]));
        QCOMPARE(reply["code"].get<qint64>(), 0);
        // Read as an exact decimal, so the sum can be compared for equality without the rounding
        // of a double.
        const Decimal amount = *exactDecimalOf(reply["data"]["amount"]);
        QVERIFY2(amount >= Decimal::fromCents(1), qPrintable(amount.toString()));
        sum += amount;
    }
    QCOMPARE(sum, *Decimal::parse(totalText));
    const Json record = envelopeOf(desk.getPacket(id, m_members[1]))["data"];
    QCOMPARE(record["status"], "finished");
    QCOMPARE(record["is_claimed"], true);
    // The flag depends on who asks: the same finished packet is claimed for member1 but not for
    // the sender.
    QCOMPARE(envelopeOf(desk.getPacket(id, m_members[0]))["data"]["is_claimed"], false);
}

void TestWalletDesk::refusals()
{
    WalletDesk &desk = WalletDesk::of(*m_backend);
    const QString id = desk.sendPacket({.chatId = m_group, .senderId = m_members[0], .total = 2, .count = 1},
                                       m_clock->now());
    QCOMPARE(envelopeOf(desk.claim(id, m_members[1]))["code"], 0);
    // The packet's single share is gone by now, so both refusals could apply. A member who already
    // has a share must be told that, while member2, who has none, is told that the packet is
    // empty.
    const Json again = envelopeOf(desk.claim(id, m_members[1]));
    QVERIFY(QString::fromStdString(again["message"].get<std::string>()).contains(u"已领取"_s));
    const Json taken = envelopeOf(desk.claim(id, m_members[2]));
    QVERIFY(QString::fromStdString(taken["message"].get<std::string>()).contains(u"已被领完"_s));
    // Being outside the group and naming an unknown packet are reported through the HTTP status,
    // unlike the refusals above, which are read from the message.
    QCOMPARE(desk.claim(id, user(u"stranger"_s)).status(), 403);
    QCOMPARE(desk.claim(u"nope"_s, m_members[1]).status(), 404);

    // Two shares, both unclaimed, so the refusal after the clock moves can come from expiry and
    // not from an empty packet.
    const QString late = desk.sendPacket(
        {.chatId = m_group, .senderId = m_members[0], .total = 2, .count = 2}, m_clock->now());
    m_clock->advance(25h);
    const Json expired = envelopeOf(desk.claim(late, m_members[1]));
    QVERIFY(QString::fromStdString(expired["message"].get<std::string>()).contains(u"已过期"_s));
    QCOMPARE(envelopeOf(desk.getPacket(late, m_members[1]))["data"]["status"], "expired");
}

void TestWalletDesk::transferIsSettledOnce()
{
    WalletDesk &desk = WalletDesk::of(*m_backend);
    const QString chat = m_backend->addPrivateChat(m_members[0], m_members[1]);
    const QString id = desk.sendTransfer(
        {.chatId = chat, .senderId = m_members[0], .receiverId = m_members[1], .amount = 66}, m_clock->now());
    QCOMPARE(desk.accept(id, m_members[0]).status(), 403); // only the recipient
    QCOMPARE(envelopeOf(desk.accept(id, m_members[1]))["code"], 0);
    // Rejecting after accepting must be refused and leave the status at "accepted", as the lookup
    // below confirms.
    const Json again = envelopeOf(desk.reject(id, m_members[1]));
    QVERIFY(QString::fromStdString(again["message"].get<std::string>()).contains(u"已"_s));
    QCOMPARE(envelopeOf(desk.getTransfer(id, m_members[0]))["data"]["status"], "accepted");
    QCOMPARE(desk.getTransfer(id, m_members[2]).status(), 403);
    // The members were told, each time with a notice.
    const Backend::Chat *c = m_backend->chat(chat);
    QCOMPARE(c->messages.back().type, 99);
    // The notice is JSON stored as a string inside the message's own JSON content, so it needs a
    // second parse.
    const std::optional<Json> notice =
        nimbrel::parseJson(QByteArray::fromStdString(c->messages.back().content["text"].get<std::string>()));
    QVERIFY(notice);
    QCOMPARE((*notice)["type"], "transfer_accepted");
    QCOMPARE((*notice)["receiver_name"], "member1");
}

NIMBREL_TEST_MAIN(TestWalletDesk)
#include "tst_wallet_desk.moc"
#include <core/utils/json.h>
