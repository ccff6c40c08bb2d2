#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/models/user_chat.h>
#include <core/services/storage/models/chat_model.h>
#include <core/utils/json.h>
#include <features/chat/providers/chat_list_provider.h>
#include <features/chat/providers/chat_row_mapping.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using nimbrel::ChatItem;
using nimbrel::ChatType;
using nimbrel::MessageItemType;

Q_DECLARE_METATYPE(std::optional<MessageItemType>)

// The conversation row: its time text, how it is made from the server's list, and how it travels
// through the local store.
class TestChatItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { m_clock = std::make_unique<nimbrel::test::ScopedManualClock>(); }
    void cleanup() { m_clock.reset(); }

    void timeText_data();
    void timeText();
    void fromServerList_data();
    void fromServerList();
    void memberCountIsStoredOnlyWhenKnown_data();
    void memberCountIsStoredOnlyWhenKnown();
    void storeKeepsWhatTheRowShows_data();
    void storeKeepsWhatTheRowShows();
    void equalityIgnoresWhatNoViewShows();
    void copyWithNeverClears();
    void stateCopyWithoutErrorClearsIt();

private:
    std::unique_ptr<nimbrel::test::ScopedManualClock> m_clock;
};

void TestChatItem::timeText_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("sent");
    QTest::addColumn<QString>("expected");

    // Thursday 15 January 2026, 09:00 local time.
    const QDateTime now(QDate(2026, 1, 15), QTime(9, 0), Qt::LocalTime);
    QTest::newRow("59 s") << now << now.addSecs(-59) << nimbrel::tr(u"just_now"_s);
    QTest::newRow("a minute ahead") << now << now.addSecs(60) << nimbrel::tr(u"just_now"_s);
    QTest::newRow("59 min") << now << now.addSecs(-59 * 60) << nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", 59}});
    QTest::newRow("61 min") << now << now.addSecs(-61 * 60) << u"07:59"_s;
    QTest::newRow("23:00 yesterday seen at 08:00")
        << QDateTime(QDate(2026, 1, 15), QTime(8, 0), Qt::LocalTime)
        << QDateTime(QDate(2026, 1, 14), QTime(23, 0), Qt::LocalTime) << u"23:00"_s;
    QTest::newRow("30 h") << now << now.addSecs(-30 * 3600)
                          << nimbrel::tr(u"ch_yesterday_time"_s, {{u"time", u"03:00"_s}});
    QTest::newRow("3 days") << now << now.addDays(-3).addSecs(-5 * 60)
                            << nimbrel::tr(u"ch_weekday_mon"_s) + u" 08:55"_s;
    QTest::newRow("8 days, same year") << now << now.addDays(-8) << u"1/7"_s;
    QTest::newRow("last year") << now << QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime)
                               << u"2025/3/7"_s;
}

void TestChatItem::timeText()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, sent);
    QFETCH(QString, expected);

    m_clock->setNow(now);
    QCOMPARE(ChatItem{.lastMessageTime = sent}.time(), expected);
    QCOMPARE(ChatItem{}.time(), QString());
}

void TestChatItem::fromServerList_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<bool>("dissolved");
    QTest::addColumn<bool>("sentByMe");
    QTest::addColumn<std::optional<MessageItemType>>("kind");

    using Kind = std::optional<MessageItemType>;
    const QString unknown = nimbrel::tr(u"ch_unknown"_s);
    QTest::newRow("no name") << QByteArray(R"({"chat_id":"c","type":2})") << unknown << ChatType::Group
                             << false << false << Kind();
    QTest::newRow("no type is one-to-one") << QByteArray(R"({"chat_id":"c","name":"Bo"})") << u"Bo"_s
                                           << ChatType::Private << false << false << Kind();
    QTest::newRow("unknown type is one-to-one") << QByteArray(R"({"chat_id":"c","name":"Bo","type":9})")
                                                << u"Bo"_s << ChatType::Private << false << false << Kind();
    QTest::newRow("status 1 is not dissolved")
        << QByteArray(R"({"chat_id":"c","name":"G","type":3,"status":1})") << u"G"_s << ChatType::Channel
        << false << false << Kind();
    QTest::newRow("status 2 is dissolved") << QByteArray(R"({"chat_id":"c","name":"G","type":2,"status":2})")
                                           << u"G"_s << ChatType::Group << true << false << Kind();
    QTest::newRow("own numeric id") << QByteArray(R"({"chat_id":"c","name":"B","last_msg_sender_id":7,
                                                    "last_msg_type":2})")
                                    << u"B"_s << ChatType::Private << false << true
                                    << Kind(MessageItemType::Image);
    QTest::newRow("own id as text") << QByteArray(R"({"chat_id":"c","name":"B","last_msg_sender_id":"7",
                                                    "last_msg_type":12})")
                                    << u"B"_s << ChatType::Private << false << true
                                    << Kind(MessageItemType::RedPacket);
    QTest::newRow("sender 0 is nobody")
        << QByteArray(R"({"chat_id":"c","name":"B","last_msg_sender_id":0,
                                                        "last_msg_type":20})")
        << u"B"_s << ChatType::Private << false << false << Kind(MessageItemType::Album);
    QTest::newRow("someone else") << QByteArray(R"({"chat_id":"c","name":"B","last_msg_sender_id":8,
                                                  "last_msg_type":6})")
                                  << u"B"_s << ChatType::Private << false << false
                                  << Kind(MessageItemType::Location);
}

void TestChatItem::fromServerList()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, name);
    QFETCH(ChatType, type);
    QFETCH(bool, dissolved);
    QFETCH(bool, sentByMe);
    QFETCH(std::optional<MessageItemType>, kind);

    const std::optional<nimbrel::wire::UserChat> wire =
        nimbrel::wire::UserChat::fromJson(*nimbrel::parseJson(entry));
    QVERIFY(wire);
    const ChatItem row = nimbrel::chatItemFromUserChat(*wire, u"7"_s, m_clock->now());
    QCOMPARE(row.id, u"c"_s);
    QCOMPARE(row.name, name);
    QCOMPARE(row.type, type);
    QCOMPARE(row.isDissolved, dissolved);
    QCOMPARE(row.isSentByMe, sentByMe);
    QCOMPARE(row.lastMessageType, kind);
    QCOMPARE(row.createdAt, m_clock->now());
    QVERIFY(row.members.isEmpty());
    // Without a signed-in user nothing is the user's own.
    QVERIFY(!nimbrel::chatItemFromUserChat(*wire, std::nullopt, m_clock->now()).isSentByMe);
}

void TestChatItem::memberCountIsStoredOnlyWhenKnown_data()
{
    QTest::addColumn<qint64>("storedCount");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<std::optional<qint64>>("stored");

    QTest::newRow("the server's count")
        << qint64(12) << QStringList{u"me"_s} << qint64(12) << std::optional<qint64>(12);
    QTest::newRow("members made here")
        << qint64(0) << QStringList{u"me"_s} << qint64(1) << std::optional<qint64>(1);
    QTest::newRow("unknown") << qint64(0) << QStringList{} << qint64(0) << std::optional<qint64>();
}

void TestChatItem::memberCountIsStoredOnlyWhenKnown()
{
    QFETCH(qint64, storedCount);
    QFETCH(QStringList, members);
    QFETCH(qint64, count);
    QFETCH(std::optional<qint64>, stored);

    const ChatItem row{.id = u"c"_s, .members = members, .storedMemberCount = storedCount};
    QCOMPARE(row.memberCount(), count);
    const nimbrel::storage::ChatModel record = nimbrel::chatModelFromItem(row, m_clock->now());
    QCOMPARE(record.memberCount, stored);
    // Read back, the stored count is the server's.
    QCOMPARE(nimbrel::chatItemFromModel(record).memberCount(), stored.value_or(0));
}

void TestChatItem::storeKeepsWhatTheRowShows_data()
{
    QTest::addColumn<std::optional<MessageItemType>>("kind");
    QTest::addColumn<nimbrel::storage::MessageType>("storedKind");
    QTest::addColumn<MessageItemType>("readBack");

    using nimbrel::storage::MessageType;
    using Kind = std::optional<MessageItemType>;
    QTest::newRow("photo") << Kind(MessageItemType::Image) << MessageType::Image << MessageItemType::Image;
    QTest::newRow("call") << Kind(MessageItemType::Call) << MessageType::Call << MessageItemType::Call;
    QTest::newRow("red packet") << Kind(MessageItemType::RedPacket) << MessageType::Text
                                << MessageItemType::Text;
    QTest::newRow("transfer") << Kind(MessageItemType::Transfer) << MessageType::Text
                              << MessageItemType::Text;
    QTest::newRow("none") << Kind() << MessageType::Text << MessageItemType::Text;
}

void TestChatItem::storeKeepsWhatTheRowShows()
{
    QFETCH(std::optional<MessageItemType>, kind);
    QFETCH(nimbrel::storage::MessageType, storedKind);
    QFETCH(MessageItemType, readBack);

    const QDateTime created = m_clock->now().addDays(-2);
    const ChatItem row{.id = u"c1"_s,
                       .name = u"Bob"_s,
                       .avatar = u"http://h/a.png"_s,
                       .lastMessage = u"hi"_s,
                       .unreadCount = 3,
                       .isPinned = true,
                       .isMuted = true,
                       .type = ChatType::Channel,
                       .lastMessageSender = u"Ann"_s,
                       .lastMessageType = kind,
                       .isSentByMe = true,
                       .members = {u"me"_s},
                       .description = u"news"_s,
                       .createdAt = created,
                       .peerUserId = u"8"_s,
                       .peerUserUuid = u"u-8"_s,
                       .storedMemberCount = 40,
                       .emojiAvatar = u"🙂"_s,
                       .nicknameColor = u"name:3"_s,
                       .isDissolved = true};
    const nimbrel::storage::ChatModel record = nimbrel::chatModelFromItem(row, m_clock->now());
    QCOMPARE(record.lastMessageType, storedKind);
    // A row without a time is stored without one: after a restart it shows no time and sorts last.
    QCOMPARE(record.lastMessageTime, std::optional<QDateTime>());
    QCOMPARE(record.updatedAt, m_clock->now());
    QVERIFY(!record.isArchived);

    ChatItem expected = row.copyWith({.lastMessageType = readBack});
    expected.members = {};
    expected.description = std::nullopt;
    const ChatItem back = nimbrel::chatItemFromModel(record);
    QVERIFY(back.isIdenticalTo(expected));
}

void TestChatItem::equalityIgnoresWhatNoViewShows()
{
    const ChatItem row{.id = u"c"_s, .name = u"A"_s, .createdAt = m_clock->now()};
    ChatItem other = row;
    other.members = {u"x"_s};
    other.description = u"d"_s;
    other.createdAt = row.createdAt.addSecs(9);
    QCOMPARE(other, row);
    QVERIFY(!other.isIdenticalTo(row));
    other.storedMemberCount = 2;
    QVERIFY(other != row);
}

void TestChatItem::copyWithNeverClears()
{
    const ChatItem row{
        .id = u"c"_s, .lastMessageSender = u"Ann"_s, .lastMessageType = MessageItemType::Voice};
    QVERIFY(row.copyWith({}).isIdenticalTo(row));
    QCOMPARE(row.copyWith({.lastMessageSender = std::nullopt}).lastMessageSender, std::optional(u"Ann"_s));
    QCOMPARE(row.copyWith({.unreadCount = 4}).unreadCount, qint64(4));
}

void TestChatItem::stateCopyWithoutErrorClearsIt()
{
    const nimbrel::ChatListState failed =
        nimbrel::ChatListState{}.copyWith({.error = u"boom"_s, .isInitialized = true});
    QCOMPARE(failed.error, std::optional(u"boom"_s));
    const nimbrel::ChatListState next = failed.copyWith({.isSilentLoading = true});
    QCOMPARE(next.error, std::nullopt);
    QVERIFY(next.isInitialized);
    QVERIFY(next.hasMore);
}

NIMBREL_TEST_MAIN(TestChatItem)
#include "tst_chat_item.moc"
