/*
 * Checks how JSON from the API decodes into chats, conversation rows, members, mute states, join
 * requests and member pages. Each test turns a JSON text into a tree with chatJson and hands it to
 * a type's fromJson, which returns an empty optional when a field it checks has the wrong type;
 * tests then compare fields or assert the refusal. A slot ending in _data fills a table, and the
 * slot of the same name runs once for each of its rows. All tests share one manual clock, so
 * default timestamps and remaining mute times can be compared exactly. initTestCase fixes the API
 * host and the language first, because the avatar addresses and mute texts depend on them.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/avatar/avatar_identity.h>
#include <core/i18n/app_localizations.h>
#include <core/services/api/api_config.h>
#include <core/services/api/models/chat.h>
#include <core/services/api/models/chat_member.h>
#include <core/services/api/models/join_request.h>
#include <core/services/api/models/user_chat.h>
#include <core/utils/json.h>

using namespace Qt::StringLiterals;

using nimbrel::Json;
using namespace nimbrel::wire;
using nimbrel::ChatType;

// Lets the optional serve as a QTest column, whose cells are stored and fetched by metatype. The
// macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<ChatType>)

namespace {

// Precondition: the text is well-formed JSON, since the parse result is dereferenced unchecked.
// Rows that expect a refusal therefore hold valid JSON with a wrong value inside, which makes
// fromJson, not the parser, the one that refuses.
Json chatJson(const QByteArray &text)
{
    return *nimbrel::parseJson(text);
}

} // namespace

class TestChat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void chatReadsEveryField();
    void chatDefaults();
    void chatKind_data();
    void chatKind();
    void chatRejectsWrongTypes_data();
    void chatRejectsWrongTypes();
    void friendRequestPendingOnlyForTrue_data();
    void friendRequestPendingOnlyForTrue();
    void canViewMemberProfile_data();
    void canViewMemberProfile();

    void userChatReadsEveryField();
    void userChatLastSenderId_data();
    void userChatLastSenderId();
    void userChatRejectsWrongTypes_data();
    void userChatRejectsWrongTypes();

    void memberDefaultsAndDisplayName_data();
    void memberDefaultsAndDisplayName();
    void memberRejectsWrongTypes_data();
    void memberRejectsWrongTypes();
    void avatarsBecomeAbsolute_data();
    void avatarsBecomeAbsolute();
    void memberRegistersItsColour();
    void muteStatusText_data();
    void muteStatusText();
    void muteStatus();

    void joinRequest();

    void memberPage_data();
    void memberPage();

private:
    // Lives as long as the test object, so the decoders and the assertions see the same time. No
    // test here moves it, which is why now() can be called again after decoding and still match.
    nimbrel::test::ScopedManualClock m_clock;
    // Holds the language that was current before the suite, from initTestCase until
    // cleanupTestCase puts it back.
    nimbrel::AppLanguage m_language;
};

void TestChat::initTestCase()
{
    // Relative and localhost avatar paths are expected on this host in avatarsBecomeAbsolute. It
    // is set before the first record is decoded, so no test can meet another host.
    qputenv(nimbrel::ApiConfig::kApiHostVariable, "https://api.example.com");
    // Must be read before setCurrent, or the cleanup would restore English instead of the earlier
    // language. English is needed because muteStatusText compares literal English sentences.
    m_language = nimbrel::AppLocalizations::current();
    nimbrel::AppLocalizations::setCurrent(nimbrel::AppLanguage::en);
}

void TestChat::cleanupTestCase()
{
    nimbrel::AppLocalizations::setCurrent(m_language);
}

// Every flag in this input is the opposite of the default checked in chatDefaults, so a key that
// is misspelt or skipped by the decoder shows up as a failed assertion instead of passing by luck.
void TestChat::chatReadsEveryField()
{
    const std::optional<Chat> c = Chat::fromJson(chatJson(R"({
        "id": 77, "uuid": "c-77", "type": 2, "name": "Team", "avatar": "https://cdn.example.org/t.png",
        "description": "d", "member_count": 12, "online_count": 3, "my_role": 3,
        "pending_request": true, "removed": true, "pending_join_count": 4, "can_message": false,
        "friend_request_pending": true, "is_public": true, "status": 2, "invite_link": "l",
        "username": "team", "target_user_id": "u-1", "emoji_avatar": "🐱", "nickname_color": "bg:1",
        "can_send_message": false, "can_send_media": false, "can_send_links": false,
        "can_add_members": true, "can_pin_messages": true, "allow_view_profile": false,
        "join_approval": true, "created_at": "2026-01-01T00:00:00Z", "owner_id": 5
    })"));
    QVERIFY(c);
    // The id is sent as the number 77 and is held as text; uuid gets no such conversion, as the
    // "numeric uuid" row below shows.
    QCOMPARE(c->id, u"77"_s);
    QCOMPARE(c->uuid, u"c-77"_s);
    // Wire code 2 is a group; chatKind covers the whole range of codes.
    QCOMPARE(c->type, ChatType::Group);
    QCOMPARE(c->name, std::optional<QString>(u"Team"_s));
    QCOMPARE(c->avatar, std::optional<QString>(u"https://cdn.example.org/t.png"_s));
    QCOMPARE(c->memberCount, 12);
    QCOMPARE(c->onlineCount, 3);
    QCOMPARE(c->myRole, ChatRole::kCreator);
    QVERIFY(c->pendingRequest && c->removed && !c->canMessage && c->friendRequestPending && c->isPublic);
    QCOMPARE(c->pendingJoinCount, 4);
    QCOMPARE(c->status, kChatStatusDissolved);
    QCOMPARE(c->inviteLink, std::optional<QString>(u"l"_s));
    QCOMPARE(c->username, std::optional<QString>(u"team"_s));
    QCOMPARE(c->targetUserId, std::optional<QString>(u"u-1"_s));
    QCOMPARE(c->nicknameColor, std::optional<QString>(u"bg:1"_s));
    QVERIFY(!c->canSendMessage && !c->canSendMedia && !c->canSendLinks && !c->allowViewProfile);
    QVERIFY(c->canAddMembers && c->canPinMessages && c->joinApproval);
    // Converting to UTC makes the expected value independent of the time zone in which the decoder
    // leaves the timestamp.
    QCOMPARE(c->createdAt.toUTC(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
}

// An empty object is a valid chat. Ordinary permissions such as sending default to allowed, while
// extra rights and state flags default to false, so a new flag has to be placed in the right
// group.
void TestChat::chatDefaults()
{
    const std::optional<Chat> c = Chat::fromJson(chatJson("{}"));
    QVERIFY(c);
    QCOMPARE(c->type, ChatType::Private);
    QVERIFY(c->canMessage && c->canSendMessage && c->canSendMedia && c->canSendLinks && c->allowViewProfile);
    QVERIFY(!c->canAddMembers && !c->canPinMessages && !c->joinApproval);
    QVERIFY(!c->pendingRequest && !c->removed && !c->friendRequestPending && !c->isPublic);
    QCOMPARE(c->myRole, ChatRole::kNone);
    QCOMPARE(c->memberCount, 0);
    QCOMPARE(c->status, 0);
    QCOMPARE(c->name, std::optional<QString>());
    // A missing created_at takes the current time. Exact equality holds only because the clock is
    // manual; a running one would have moved on between decoding and this line.
    QCOMPARE(c->createdAt, m_clock.now());
}

// An empty optional in the expected column means that the whole record has to be refused, not that
// the type is left unset.
void TestChat::chatKind_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<ChatType>>("expected");

    QTest::newRow("absent") << QByteArray("{}") << std::optional<ChatType>(ChatType::Private);
    // An explicit null is handled like a missing key and gives the Private default.
    QTest::newRow("null") << QByteArray(R"({"type":null})") << std::optional<ChatType>(ChatType::Private);
    QTest::newRow("1") << QByteArray(R"({"type":1})") << std::optional<ChatType>(ChatType::Private);
    QTest::newRow("2") << QByteArray(R"({"type":2})") << std::optional<ChatType>(ChatType::Group);
    QTest::newRow("3") << QByteArray(R"({"type":3})") << std::optional<ChatType>(ChatType::Channel);
    // Codes outside 1 to 3 are refused instead of falling back to Private, so 0 differs from a
    // missing type.
    QTest::newRow("0 fails") << QByteArray(R"({"type":0})") << std::optional<ChatType>();
    QTest::newRow("4 fails") << QByteArray(R"({"type":4})") << std::optional<ChatType>();
    QTest::newRow("-1 fails") << QByteArray(R"({"type":-1})") << std::optional<ChatType>();
    QTest::newRow("text fails") << QByteArray(R"({"type":"group"})") << std::optional<ChatType>();
}

void TestChat::chatKind()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<ChatType>, expected);

    QString error;
    const std::optional<Chat> c = Chat::fromJson(chatJson(json), &error);
    // Compared first, because a mismatch ends the function here. Past this line, a decoded chat
    // guarantees that expected holds a value and may be dereferenced.
    QCOMPARE(c.has_value(), expected.has_value());
    if (c) {
        QCOMPARE(c->type, *expected);
        // Checks the way back to the wire: the code is the enumerator's integer value plus one. An
        // enumerator with value 1 has code 2, so reordering the enum would change the codes and
        // fail here.
        QCOMPARE(chatTypeCode(c->type), qint64(int(*expected) + 1));
    } else {
        // The error text has to name the offending key. The error pointer is optional; the other
        // tests call fromJson without it.
        QVERIFY(error.contains(u"type"_s));
    }
}

// One field of the wrong type is enough to refuse the whole chat, even when everything else is
// absent and would take its default.
void TestChat::chatRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("numeric uuid") << QByteArray(R"({"uuid":5})");
    QTest::newRow("text count") << QByteArray(R"({"member_count":"5"})");
    // A number written with a decimal point is not accepted as an integer, even though 2.0 has a
    // whole value.
    QTest::newRow("decimal role") << QByteArray(R"({"my_role":2.0})");
    // Flags need a JSON boolean; 0 is not read as false. friend_request_pending is the exception
    // tested below.
    QTest::newRow("number as flag") << QByteArray(R"({"can_message":0})");
    QTest::newRow("numeric name") << QByteArray(R"({"name":1})");
    // 25 is no valid hour. A timestamp that can't be read refuses the record, whereas a missing
    // one becomes the current time.
    QTest::newRow("bad time") << QByteArray(R"({"created_at":"2026-01-01 25:00"})");
}

void TestChat::chatRejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QVERIFY(!Chat::fromJson(chatJson(json)));
}

// This flag is lenient where the others are strict: it is true only for the JSON literal true, and
// the number 1 or the text "true" gives false without refusing the chat.
void TestChat::friendRequestPendingOnlyForTrue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("text true") << QByteArray(R"("true")") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TestChat::friendRequestPendingOnlyForTrue()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);

    // The value is pasted in as raw JSON, so a text value has to carry its own quotes, as the
    // "text true" row does.
    const std::optional<Chat> c = Chat::fromJson(chatJson(R"({"friend_request_pending":)" + value + "}"));
    // Decoding has to succeed in every row, including those whose value is no boolean.
    QVERIFY(c);
    QCOMPARE(c->friendRequestPending, expected);
}

// The rule under test: only a group with allowViewProfile off restricts profiles, and then only
// for roles below kAdmin.
void TestChat::canViewMemberProfile_data()
{
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<bool>("allowViewProfile");
    QTest::addColumn<qint64>("myRole");
    QTest::addColumn<bool>("expected");

    // Walks every integer role from kNone to kCreator and relies on the roles being ordered by
    // power. As 2 is kAdmin and 3 is kCreator on the wire, those two are expected to pass and the
    // lower ones to fail.
    for (qint64 role = ChatRole::kNone; role <= ChatRole::kCreator; ++role) {
        QTest::addRow("group closed, role %lld", role)
            << ChatType::Group << false << role << (role >= ChatRole::kAdmin);
    }
    // With the flag on, a plain member is enough.
    QTest::newRow("group open, member") << ChatType::Group << true << ChatRole::kMember << true;
    // Channels and private chats ignore the flag, so even a low role may view profiles there.
    QTest::newRow("channel closed, member") << ChatType::Channel << false << ChatRole::kMember << true;
    QTest::newRow("private closed") << ChatType::Private << false << ChatRole::kNone << true;
}

void TestChat::canViewMemberProfile()
{
    QFETCH(ChatType, type);
    QFETCH(bool, allowViewProfile);
    QFETCH(qint64, myRole);
    QFETCH(bool, expected);

    // Built directly instead of from JSON, so the result depends on the three fields set here and
    // not on decoding.
    Chat chat;
    chat.type = type;
    chat.allowViewProfile = allowViewProfile;
    chat.myRole = myRole;
    QCOMPARE(chat.canViewMemberProfile(), expected);
}

// Numeric ids become text here too: chat_id 900 is compared as "900" and target_id 17 as "17". The
// second half of the test checks what an empty row leaves unset.
void TestChat::userChatReadsEveryField()
{
    const std::optional<UserChat> c = UserChat::fromJson(chatJson(R"({
        "id": 1, "chat_id": 900, "target_id": 17, "target_uuid": "t-17", "last_msg_text": "hi",
        "last_msg_time": "2026-01-15T08:00:00+08:00", "last_msg_type": 2, "last_msg_sender": "Ann",
        "last_msg_sender_id": "u-3", "unread_count": 5, "is_pinned": true, "is_muted": true,
        "name": "Ann", "avatar": "", "type": 1, "member_count": 2, "status": 2,
        "emoji_avatar": "🐱", "nickname_color": "name:4", "is_archived": false
    })"));
    QVERIFY(c);
    QCOMPARE(c->id, u"1"_s);
    QCOMPARE(c->chatId, u"900"_s);
    QCOMPARE(c->targetId, std::optional<QString>(u"17"_s));
    QCOMPARE(c->targetUuid, std::optional<QString>(u"t-17"_s));
    QCOMPARE(c->lastMsgText, std::optional<QString>(u"hi"_s));
    QVERIFY(c->lastMsgTime);
    // 08:00 at offset +08:00 is midnight UTC, so this fails if the decoder drops the offset.
    QCOMPARE(c->lastMsgTime->toUTC(), QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC));
    QCOMPARE(c->lastMsgType, std::optional<qint64>(2));
    QCOMPARE(c->lastMsgSenderId, std::optional<QString>(u"u-3"_s));
    QCOMPARE(c->unreadCount, 5);
    QVERIFY(c->isPinned && c->isMuted);
    // An empty avatar stays a present but empty string; it is not folded into "no avatar".
    QCOMPARE(c->avatar, std::optional<QString>(u""_s));
    // A row keeps the raw wire number in an optional, unlike Chat, which converts it to a
    // ChatType.
    QCOMPARE(c->type, std::optional<qint64>(1));
    QCOMPARE(c->status, kChatStatusDissolved);
    QCOMPARE(c->nicknameColor, std::optional<QString>(u"name:4"_s));

    // An empty row has no invented values: the message time stays unset instead of becoming the
    // current time, and the type stays unset instead of becoming Private.
    const std::optional<UserChat> empty = UserChat::fromJson(chatJson("{}"));
    QVERIFY(empty);
    QCOMPARE(empty->chatId, QString());
    QCOMPARE(empty->lastMsgTime, std::optional<QDateTime>());
    QCOMPARE(empty->type, std::optional<qint64>());
    QCOMPARE(empty->unreadCount, 0);
}

// Zero stands for "no sender", whether it arrives as a number or as text, and gives an empty
// optional. An empty text is not treated that way and stays present.
void TestChat::userChatLastSenderId_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("number 0") << QByteArray("0") << std::optional<QString>();
    QTest::newRow("text 0") << QByteArray(R"("0")") << std::optional<QString>();
    QTest::newRow("number 17") << QByteArray("17") << std::optional<QString>(u"17"_s);
    QTest::newRow("text id") << QByteArray(R"("u-9")") << std::optional<QString>(u"u-9"_s);
    QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
    QTest::newRow("empty text") << QByteArray(R"("")") << std::optional<QString>(u""_s);
}

void TestChat::userChatLastSenderId()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<QString>, expected);

    const std::optional<UserChat> c = UserChat::fromJson(chatJson(R"({"last_msg_sender_id":)" + value + "}"));
    QVERIFY(c);
    QCOMPARE(c->lastMsgSenderId, expected);
}

// last_msg_text has to be text: unlike the ids, a number in the preview isn't converted. The type,
// although kept as a raw number, still refuses text.
void TestChat::userChatRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("text unread") << QByteArray(R"({"unread_count":"3"})");
    QTest::newRow("numeric preview") << QByteArray(R"({"last_msg_text":3})");
    QTest::newRow("bad time") << QByteArray(R"({"last_msg_time":"soon"})");
    QTest::newRow("text kind") << QByteArray(R"({"type":"group"})");
}

void TestChat::userChatRejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QVERIFY(!UserChat::fromJson(chatJson(json)));
}

// displayName takes the nickname unless it is missing or empty, then the username, and ends with
// an empty string. The middle row sends an empty nickname with username "ann" and gets "ann".
void TestChat::memberDefaultsAndDisplayName_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<qint64>("role");

    QTest::newRow("nickname wins") << QByteArray(R"({"nickname":"Ann","username":"ann"})") << u"Ann"_s
                                   << ChatRole::kMember;
    QTest::newRow("empty nickname") << QByteArray(R"({"nickname":"","username":"ann","role":2})") << u"ann"_s
                                    << ChatRole::kAdmin;
    // A member without a role counts as kMember, whereas a Chat without my_role has kNone.
    QTest::newRow("nothing") << QByteArray("{}") << QString() << ChatRole::kMember;
}

void TestChat::memberDefaultsAndDisplayName()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, displayName);
    QFETCH(qint64, role);

    const std::optional<ChatMember> m = ChatMember::fromJson(chatJson(json));
    QVERIFY(m);
    QCOMPARE(m->displayName(), displayName);
    QCOMPARE(m->role, role);
    // No row sends these keys, so every row also checks their defaults.
    QVERIFY(!m->isOnline && !m->isMuted);
    QCOMPARE(m->muteEndTime, std::optional<QDateTime>());
}

void TestChat::memberRejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");

    // Unlike a chat's id, user_id has to be text; the number 5 is refused, not turned into "5".
    QTest::newRow("numeric user id") << QByteArray(R"({"user_id":5})");
    QTest::newRow("text role") << QByteArray(R"({"role":"admin"})");
    QTest::newRow("number as online") << QByteArray(R"({"is_online":1})");
    QTest::newRow("bad mute end") << QByteArray(R"({"mute_end_time":"never"})");
}

void TestChat::memberRejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QVERIFY(!ChatMember::fromJson(chatJson(json)));
}

// Chats, rows and members turn a relative or localhost address into one on the configured host,
// and each goes through the same four cases. A join request is the exception and keeps what was
// sent.
void TestChat::avatarsBecomeAbsolute_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("avatar");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> onHost(u"https://api.example.com/uploads/a.png"_s);
    for (const QString &record : {u"chat"_s, u"row"_s, u"member"_s}) {
        QTest::addRow("%s: relative", qPrintable(record))
            << record << QByteArray(R"("uploads/a.png")") << onHost;
        QTest::addRow("%s: localhost", qPrintable(record))
            << record << QByteArray(R"("http://localhost:9000/uploads/a.png")") << onHost;
        // Joining an empty path to the host would produce an address that points to no picture, so
        // empty has to remain empty.
        QTest::addRow("%s: empty stays empty", qPrintable(record))
            << record << QByteArray(R"("")") << std::optional<QString>(u""_s);
        QTest::addRow("%s: absent", qPrintable(record))
            << record << QByteArray("null") << std::optional<QString>();
    }
    QTest::newRow("join request: kept as sent")
        << u"request"_s << QByteArray(R"("uploads/a.png")") << std::optional<QString>(u"uploads/a.png"_s);
}

void TestChat::avatarsBecomeAbsolute()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, avatar);
    QFETCH(std::optional<QString>, expected);

    const Json object = chatJson(R"({"avatar":)" + avatar + "}");
    std::optional<QString> actual;
    if (record == u"chat") {
        // Dereferenced unchecked because every row sends either text or null, both of which
        // decode. A row with another kind of value would need a check here first.
        actual = Chat::fromJson(object)->avatar;
    } else if (record == u"row") {
        actual = UserChat::fromJson(object)->avatar;
    } else if (record == u"member") {
        actual = ChatMember::fromJson(object)->avatar;
    } else {
        // Catches every name not handled above, so a new record kind needs its own branch or it
        // would be decoded as a join request.
        actual = JoinRequest::fromJson(object)->avatar;
    }
    QCOMPARE(actual, expected);
}

// Decoding a member has a side effect: it records the nickname colour in AvatarIdentity under the
// user id. The steps share the id "m-1" and build on each other, so they can't be reordered; each
// assertion starts from the colour left by the step before.
void TestChat::memberRegistersItsColour()
{
    using nimbrel::AvatarIdentity;
    const auto colourOf = [](const QString &id) { return AvatarIdentity::nicknameColorOf(id); };

    QVERIFY(ChatMember::fromJson(chatJson(R"({"user_id":"m-1","nickname_color":"bg:2,name:5"})")));
    QCOMPARE(colourOf(u"m-1"_s), std::optional<QString>(u"bg:2,name:5"_s));

    // Absent leaves the colour; null is absent.
    QVERIFY(ChatMember::fromJson(chatJson(R"({"user_id":"m-1","nickname_color":null})")));
    QCOMPARE(colourOf(u"m-1"_s), std::optional<QString>(u"bg:2,name:5"_s));

    // An unreadable member registers nothing.
    QVERIFY(!ChatMember::fromJson(chatJson(R"({"user_id":"m-1","nickname_color":"bg:1","role":"x"})")));
    // The colour in that input is valid and only the role is wrong, so recording must wait until
    // the whole member has decoded. Recording it earlier would leave "bg:1" here.
    QCOMPARE(colourOf(u"m-1"_s), std::optional<QString>(u"bg:2,name:5"_s));

    // An empty string clears it.
    QVERIFY(ChatMember::fromJson(chatJson(R"({"user_id":"m-1","nickname_color":""})")));
    // Clearing shows as an empty optional, not as an empty colour string.
    QCOMPARE(colourOf(u"m-1"_s), std::optional<QString>());

    // Without an id nothing is recorded.
    const qint64 before = AvatarIdentity::changeCounter();
    QVERIFY(ChatMember::fromJson(chatJson(R"({"nickname_color":"bg:3"})")));
    // With no id there is no entry to look up, so the change counter is compared instead; it would
    // reveal a write under any key, including an empty one.
    QCOMPARE(AvatarIdentity::changeCounter(), before);
}

// secondsLeft is relative to the manual clock, and an empty optional means no end time. Results
// are cut down to whole units, and the unit grows from minutes to hours to days.
void TestChat::muteStatusText_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<std::optional<qint64>>("secondsLeft");
    QTest::addColumn<QString>("expected");

    using Left = std::optional<qint64>;
    // The flag decides first: an end time still an hour away gives no text when the member isn't
    // muted.
    QTest::newRow("not muted") << false << Left(3600) << QString();
    QTest::newRow("not muted, no end") << false << Left() << QString();
    QTest::newRow("without end") << true << Left() << u"Muted permanently"_s;
    // An end time in the past gives no text even though the flag is still set, so a stale flag
    // doesn't show as a mute.
    QTest::newRow("ended") << true << Left(-1) << QString();
    // The mute is over only once the end has passed; an end equal to now still gives a text, with
    // 0 minutes.
    QTest::newRow("ends now") << true << Left(0) << u"Muted for 0 minutes"_s;
    QTest::newRow("30 seconds") << true << Left(30) << u"Muted for 0 minutes"_s;
    // 59 * 60 + 59 is 3599 seconds, one short of an hour, and is cut to 59 minutes instead of
    // rounded up.
    QTest::newRow("59 minutes") << true << Left(59 * 60 + 59) << u"Muted for 59 minutes"_s;
    // 5400 seconds is an hour and a half, shown as 1 whole hour.
    QTest::newRow("90 minutes") << true << Left(90 * 60) << u"Muted for 1 hours"_s;
    // 86399 seconds is one second short of a day, so it still counts in hours: 23.
    QTest::newRow("23.9 hours") << true << Left(24 * 3600 - 1) << u"Muted for 23 hours"_s;
    // 84 hours is 302400 seconds, or 3.5 days, cut to 3.
    QTest::newRow("3.5 days") << true << Left(84 * 3600) << u"Muted for 3 days"_s;
}

void TestChat::muteStatusText()
{
    QFETCH(bool, muted);
    QFETCH(std::optional<qint64>, secondsLeft);
    QFETCH(QString, expected);

    ChatMember member;
    member.isMuted = muted;
    if (secondsLeft) {
        // Needs the same clock that muteStatusText reads. With a running clock the "ends now" row
        // would already be in the past when the text is built.
        member.muteEndTime = m_clock.now().addSecs(*secondsLeft);
    }
    QCOMPARE(member.muteStatusText(), expected);
}

void TestChat::muteStatus()
{
    const std::optional<MuteStatus> muted =
        MuteStatus::fromJson(chatJson(R"({"is_muted":true,"mute_end_time":"2026-02-01T00:00:00Z"})"));
    // The optional is tested first, so the members are reached only when decoding succeeded.
    QVERIFY(muted && muted->isMuted && muted->muteEndTime);
    QCOMPARE(muted->muteEndTime->toUTC(), QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC));

    // An empty object means not muted and without an end, so a missing answer never reads as a
    // permanent mute.
    const std::optional<MuteStatus> empty = MuteStatus::fromJson(chatJson("{}"));
    QVERIFY(empty && !empty->isMuted && !empty->muteEndTime);
    QVERIFY(!MuteStatus::fromJson(chatJson(R"({"is_muted":"yes"})")));
}

// Join requests take a numeric id as text but insist on text for user_id, as members do. Their
// avatar stays relative, so whoever shows it has to resolve it.
void TestChat::joinRequest()
{
    const std::optional<JoinRequest> j = JoinRequest::fromJson(chatJson(R"({
        "id": 31, "user_id": "u-5", "nickname": "Eve", "username": "eve", "avatar": "uploads/e.png",
        "message": "let me in", "created_at": "2026-01-10T10:00:00Z"
    })"));
    QVERIFY(j);
    QCOMPARE(j->id, u"31"_s);
    QCOMPARE(j->userId, u"u-5"_s);
    QCOMPARE(j->username, std::optional<QString>(u"eve"_s));
    QCOMPARE(j->avatar, std::optional<QString>(u"uploads/e.png"_s)); // kept as sent
    QCOMPARE(j->createdAt.toUTC(), QDateTime(QDate(2026, 1, 10), QTime(10, 0), Qt::UTC));

    const std::optional<JoinRequest> bare = JoinRequest::fromJson(chatJson("{}"));
    QVERIFY(bare);
    // As in Chat, a missing created_at becomes the current time of the manual clock.
    QCOMPARE(bare->createdAt, m_clock.now());
    QCOMPARE(bare->username, std::optional<QString>());
    QVERIFY(!JoinRequest::fromJson(chatJson(R"({"user_id":5})")));
}

// In rows that are not readable, the size, total and hasMore cells are fillers that memberPage
// doesn't compare.
void TestChat::memberPage_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("hasMore");

    QTest::newRow("full") << QByteArray(
                                 R"({"list":[{"user_id":"a"},{"user_id":"b"}],"total":120,"has_more":true})")
                          << true << 2 << qint64(120) << true;
    // Without a total the page reports the length of its list, here 2.
    QTest::newRow("no total: list length")
        << QByteArray(R"({"list":[{"user_id":"a"},{"user_id":"b"}]})") << true << 2 << qint64(2) << false;
    // total is more lenient than the integer fields of Chat: 12.7 is cut to 12, while my_role
    // refuses even 2.0.
    QTest::newRow("decimal total truncated")
        << QByteArray(R"({"list":[],"total":12.7})") << true << 0 << qint64(12) << false;
    // has_more is true only for the JSON literal true; other values give false and leave the page
    // readable.
    QTest::newRow("has_more as text")
        << QByteArray(R"({"has_more":"true"})") << true << 0 << qint64(0) << false;
    QTest::newRow("has_more as 1") << QByteArray(R"({"has_more":1})") << true << 0 << qint64(0) << false;
    // A missing list reads as empty, but a total that was sent is kept, so total may exceed the
    // number of members held.
    QTest::newRow("no list") << QByteArray(R"({"total":3})") << true << 0 << qint64(3) << false;
    QTest::newRow("text total fails") << QByteArray(R"({"total":"3"})") << false << 0 << qint64(0) << false;
    // One bad member refuses the whole page: "a" is fine, but the numeric id after it leaves no
    // partial list.
    QTest::newRow("bad member fails")
        << QByteArray(R"({"list":[{"user_id":"a"},{"user_id":1}]})") << false << 0 << qint64(0) << false;
    QTest::newRow("member not object fails")
        << QByteArray(R"({"list":["a"]})") << false << 0 << qint64(0) << false;
}

void TestChat::memberPage()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(int, size);
    QFETCH(qint64, total);
    QFETCH(bool, hasMore);

    const std::optional<MemberPage> page = MemberPage::fromJson(chatJson(json));
    // Also guards the rest: once this holds, a page that is absent was expected to be, and there
    // is nothing more to compare.
    QCOMPARE(page.has_value(), readable);
    if (page) {
        QCOMPARE(page->list.size(), size);
        QCOMPARE(page->total, total);
        QCOMPARE(page->hasMore, hasMore);
    }
}

NIMBREL_TEST_MAIN(TestChat)
#include "tst_chat.moc"
