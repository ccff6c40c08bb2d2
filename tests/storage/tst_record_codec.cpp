/*
 * Checks the binary record format of the message, chat and user models against bytes laid out by
 * hand, so a change in layout, property ids or hashing shows up as a failing comparison. Golden
 * builds the expected bytes from literal slot offsets, while encode and decode run the storage
 * code on a single record. The golden tests compare a model's encoding with those bytes and then
 * decode the same bytes back into a model. Further tests patch, shorten or corrupt an encoded
 * record to fix what the reader does with unknown values, missing slots and broken texts, and
 * others pin the size estimate and the writer's limit. The helper functions keep no state between
 * calls, and each test builds its own records.
 */
#include "support/test_main.h"

#include <core/services/storage/fast_hash.h>
#include <core/services/storage/models/chat_model.h>
#include <core/services/storage/models/message_model.h>
#include <core/services/storage/models/user_model.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;
using nimbrel::ChatType;

namespace QTest {
// Qt Test calls these specialisations to print the two values of a failed QCOMPARE. They must be
// declared before the first comparison that uses the type. Qt Test releases the result with
// delete[], so the text is copied with qstrdup; the buffer behind qPrintable is gone once the
// return statement ends.
template <> char *toString(const MsgType &value)
{
    return qstrdup(qPrintable(nimbrel::storage::textForm(value)));
}
template <> char *toString(const MsgStatus &value)
{
    return qstrdup(qPrintable(nimbrel::storage::textForm(value)));
}
template <> char *toString(const ChatType &value)
{
    return qstrdup(qPrintable(nimbrel::storage::textForm(value)));
}
template <> char *toString(const MessageType &value)
{
    return qstrdup(qPrintable(nimbrel::storage::textForm(value)));
}
} // namespace QTest

namespace {

// Marks an absent optional integer or time in its eight-byte slot, which leaves 0 free as a real
// value. Written little-endian it is seven 00 bytes followed by 80.
constexpr qint64 kRecordCodecAbsent = std::numeric_limits<qint64>::min();
// Both instants have a nonzero millisecond part, so a codec that cut times to whole seconds would
// fail the comparisons.
constexpr qint64 kT1Ms = 1704164645006; // 2024-01-02T03:04:05.006Z
constexpr qint64 kT2Ms = 1710009000250; // 2024-03-09T18:30:00.250Z
const QDateTime kT1 = QDateTime::fromMSecsSinceEpoch(kT1Ms, Qt::UTC);
const QDateTime kT2 = QDateTime::fromMSecsSinceEpoch(kT2Ms, Qt::UTC);

// Expected record bytes, written at the layout's literal slot offsets. Texts are appended in the
// order of the calls, which the tests make in property-id order, as the writer must.
class Golden {
public:
    // The fixed part starts as zeros, so an optional text that no call mentions keeps the slot
    // value 0, which means absent.
    explicit Golden(int fixedSize)
        : m_bytes(fixedSize, '\0')
    {
        // The record opens with the size of its own fixed part in two bytes, low byte first: 126
        // becomes 7e 00. The reader uses this number to tell which slots the record has.
        put(0, 2, quint64(fixedSize));
    }

    // Appends one text entry and points its slot at it. With a fixed part of 126, the minimal
    // message puts "c1" at 126 (3 length bytes + 2), the empty content at 131 (3 bytes), "m1" at
    // 134, "u1" at 139 and "Ann" at 144, so the record ends at 150.
    Golden &text(int slot, const QString &value)
    {
        // Lengths count UTF-8 bytes and not QString units: a name of two Chinese characters has
        // size 2 as a QString but takes 6 bytes here.
        const QByteArray utf8 = value.toUtf8();
        // The slot holds the entry's position from the start of the record. It has to be taken
        // before the append below, while the current size is still the place where the entry will
        // begin.
        put(slot, 3, quint64(m_bytes.size()));
        const qsizetype entry = m_bytes.size();
        // Room for the length comes first, because put only overwrites bytes that already exist.
        m_bytes.append(3, '\0');
        put(entry, 3, quint64(utf8.size()));
        m_bytes.append(utf8);
        return *this;
    }
    // Used for booleans and enums, which take one byte each. A boolean is stored as 0 for absent,
    // 1 for false and 2 for true; an enum is stored as its number.
    Golden &byte(int slot, quint8 value)
    {
        m_bytes[slot] = char(value);
        return *this;
    }
    Golden &int64(int slot, qint64 value)
    {
        put(slot, 8, quint64(value));
        return *this;
    }
    // Times are stored in microseconds although the models carry milliseconds, so 1704164645006
    // goes into the slot as 1704164645006000.
    Golden &micros(int slot, qint64 millis) { return int64(slot, millis * 1000); }
    QByteArray bytes() const { return m_bytes; }

private:
    // Writes the lowest width bytes of value, least significant first: 131 in three bytes is 83 00
    // 00. The range from at to at + width must already lie inside m_bytes. Widths here are 2, 3
    // and 8, so the shift stays at or below 56 bits.
    void put(qsizetype at, int width, quint64 value)
    {
        for (int i = 0; i < width; ++i) {
            m_bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        }
    }
    QByteArray m_bytes;
};

// Encodes a batch of one and cuts that record out of the shared buffer by the offset and size
// given for it. A failure gives an empty array, which cannot equal any golden record, so callers
// need no separate status check.
template <typename Record> QByteArray encode(const Record &record)
{
    const EncodedRecords encoded = encodeRecords<Record>({record});
    if (!encoded.status.ok() || encoded.entries.size() != 1) {
        return {};
    }
    return encoded.buffer.sliced(encoded.entries[0].offset, encoded.entries[0].size);
}

// The result holds either a record or an error text, so tests that expect failure look at ok() and
// error() and leave value() alone.
template <typename Record> StoreResult<Record> decode(const QByteArray &bytes)
{
    return decodeRecord<Record>(0, bytes);
}

// Taking the array by value leaves the caller's bytes as they were. Only one byte changes and the
// length stays the same, so the text positions remain right.
QByteArray patched(QByteArray bytes, int at, quint8 value)
{
    bytes[at] = char(value);
    return bytes;
}

// Rewrites only the two-byte header, low byte first. The slots and text entries stay where they
// are, so a smaller number makes the reader treat the later slots as missing, while text
// positions, counted from the start of the record, still hold.
QByteArray withFixedSize(QByteArray bytes, quint16 fixedSize)
{
    bytes[0] = char(fixedSize & 0xFF);
    bytes[1] = char(fixedSize >> 8);
    return bytes;
}

// Sets the five required texts and a fixed creation time; the other fields keep the defaults of a
// new model. The time must be fixed because the golden bytes contain it. Several tests rely on
// these exact short texts for their offsets.
MessageModel minimalMessage()
{
    MessageModel m;
    m.chatId = u"c1"_s;
    m.content = u""_s;
    m.id = u"m1"_s;
    m.senderId = u"u1"_s;
    m.senderName = u"Ann"_s;
    m.createdAt = kT1;
    return m;
}

// Gives a value to each of the 33 properties, in property-id order. Flags, status and type all
// differ from a new message's defaults, so a field that is skipped on writing or reading cannot
// pass by accident.
MessageModel fullMessage()
{
    MessageModel m;
    m.chatId = u"chat-9"_s;
    m.clientMsgId = u"local-1"_s;
    m.contactAvatar = u"https://a/x.png"_s;
    m.contactName = QString::fromUtf8("李雷");
    m.contactUserId = u"u-7"_s;
    m.contactUsername = u"lilei"_s;
    // Mixes one-, four- and three-byte characters: 11 UTF-16 units become 6 + 4 + 1 + 6 = 17
    // bytes, so a length counted in units would be wrong.
    m.content = QString::fromUtf8("Hello 😀 世界");
    m.createdAt = kT1;
    m.editedAt = kT2;
    m.fileName = u"report.pdf"_s;
    m.forwardFrom = u"chat-1"_s;
    m.id = u"m-100"_s;
    m.isDeleted = true;
    m.isOutgoing = false;
    m.isRead = true;
    m.localPath = u"/home/u/report.pdf"_s;
    m.mediaDuration = 12500;
    m.mediaHeight = 480;
    m.mediaSize = 1048576;
    m.mediaWidth = 640;
    // The codec treats this JSON as plain text. The raw string literal keeps the quotes readable,
    // and fromUtf8 is needed for the emoji.
    m.reactions = QString::fromUtf8(
        R"([{"emoji":"👍","user_id":"u-2","user_name":"Bo","created_at":"2024-01-02T03:04:05.006Z"}])");
    m.remoteUrl = u"https://cdn/report.pdf"_s;
    m.replyToId = u"m-99"_s;
    m.replyToPreview = u"earlier"_s;
    m.senderAvatar = u"https://a/s.png"_s;
    m.senderEmojiAvatar = QString::fromUtf8("🐱");
    m.senderId = u"u-1"_s;
    m.senderName = u"Ann"_s;
    m.senderNicknameColor = u"bg:3,name:7"_s;
    m.seq = 4242;
    m.status = MsgStatus::Read;
    m.thumbnail = u"data:thumb"_s;
    m.type = MsgType::File;
    return m;
}

ChatModel minimalChat()
{
    ChatModel c;
    c.id = u"c1"_s;
    c.name = u"Chat"_s;
    c.createdAt = kT1;
    c.updatedAt = kT1;
    return c;
}

// Gives a value to each of the 22 properties, in property-id order.
ChatModel fullChat()
{
    ChatModel c;
    c.avatar = u"https://a/g.png"_s;
    c.createdAt = kT1;
    c.draft = u"half-typed"_s;
    c.emojiAvatar = QString::fromUtf8("🎉");
    c.id = u"chat-9"_s;
    c.isArchived = true;
    // A present false, stored as 1, which must stay distinct from the absent state that
    // minimalChat leaves, stored as 0.
    c.isDissolved = false;
    c.isMuted = true;
    c.isPinned = true;
    c.lastMessage = u"see you"_s;
    c.lastMessageSender = u"Bo"_s;
    c.lastMessageSentByMe = true;
    c.lastMessageTime = kT2;
    c.lastMessageType = MessageType::Call;
    c.memberCount = 250;
    c.name = QString::fromUtf8("Team Ü");
    c.nicknameColor = u"bg:1"_s;
    c.peerUserId = u"u-2"_s;
    c.peerUserUuid = u"uuid-2"_s;
    c.type = ChatType::Channel;
    c.unreadCount = 17;
    c.updatedAt = kT2;
    return c;
}

// The empty username is a required text that is present with no characters, not a missing one.
UserModel minimalUser()
{
    UserModel u;
    u.id = u"u1"_s;
    u.username = u""_s;
    u.createdAt = kT1;
    u.updatedAt = kT1;
    return u;
}

UserModel fullUser()
{
    UserModel u;
    u.avatar = u"https://a/u.png"_s;
    u.bio = u"Hi, I'm Bo"_s;
    u.createdAt = kT1;
    u.emojiAvatar = QString::fromUtf8("🦊");
    u.id = u"u-2"_s;
    u.isBlocked = false;
    u.isContact = true;
    u.isOnline = true;
    u.lastSeen = kT2;
    u.nickname = u"Bo"_s;
    u.nicknameColor = u"name:4"_s;
    u.phone = u"+8613800000000"_s;
    // Zero is a real sort position. It has to survive the round trip without turning into an
    // absent value.
    u.sortOrder = 0;
    u.updatedAt = kT2;
    u.username = u"bo"_s;
    u.uuid = u"uuid-2"_s;
    return u;
}

// Lists the names in schema order, where the index in the list is the property id.
QStringList propertyNames(const CollectionSchema &schema)
{
    QStringList names;
    for (const PropertySchema &p : schema.properties) {
        names.append(p.name);
    }
    return names;
}

} // namespace

// Qt Test runs the private slots as test functions in the order of declaration. A slot with a
// partner ending in _data runs once for each row that the partner adds; the ones without a partner
// run once.
class TestRecordCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fastHashVectors_data();
    void fastHashVectors();

    void schemasFixTheOnDiskIds();

    void messageGoldenBytes_data();
    void messageGoldenBytes();
    void chatGoldenBytes_data();
    void chatGoldenBytes();
    void userGoldenBytes_data();
    void userGoldenBytes();

    void messageStoredBytesRead_data();
    void messageStoredBytesRead();
    void chatStoredBytesRead_data();
    void chatStoredBytesRead();
    void olderLayoutReadsDefaults();
    void newRecordsStartWithTheirDefaults();

    void readsOnePropertyById_data();
    void readsOnePropertyById();
    void unknownPropertyIdFails_data();
    void unknownPropertyIdFails();

    void strictUtf8_data();
    void strictUtf8();
    void damagedRecordsFailWithoutCrashing_data();
    void damagedRecordsFailWithoutCrashing();
    void estimateIsNeverTooSmall_data();
    void estimateIsNeverTooSmall();
    void recordCanFillItsEstimateExactly();
    void writerRefusesTooSmallBuffer();
};

void TestRecordCodec::fastHashVectors_data()
{
    // Column names and types must match the QFETCH calls in the test function, since Qt Test looks
    // them up by name at run time and stops on a mismatch.
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("key");

    QTest::newRow("empty") << u""_s << qint64(-3750763034362895579LL);
    QTest::newRow("abc") << u"abc"_s << qint64(-1983763625871892739LL);
    QTest::newRow("a") << u"a"_s << qint64(590647783936702426LL);
    QTest::newRow("cjk") << QString::fromUtf8("我") << qint64(623224114450904284LL);
    // One character outside the basic plane is two UTF-16 units, so this row covers input where
    // the unit count and the character count differ.
    QTest::newRow("surrogate pair") << QString::fromUtf8("😀") << qint64(-2815969640426254288LL);
}

void TestRecordCodec::fastHashVectors()
{
    QFETCH(QString, text);
    QFETCH(qint64, key);
    QCOMPARE(fastHash(text), key);
    // A message's store key is the hash of its id and nothing else, so a changed hash function
    // would give the same message a different key.
    MessageModel m;
    m.id = text;
    QCOMPARE(m.storeId(), key);
}

// Pins the numbers that stored data depends on. Property ids are positions in the sorted name
// list, so a new name shifts the ids after it: one called contactEmail would take id 3 and push
// contactName from 3 to 4. Such a change has to fail here.
void TestRecordCodec::schemasFixTheOnDiskIds()
{
    struct Expected {
        const CollectionSchema *schema;
        const char *name;
        qint64 id;
        int properties;
    };
    const Expected all[] = {
        {&messageModelSchema(), "MessageModel", -902762555029995869LL, 33},
        {&chatModelSchema(), "ChatModel", 3590324851517520026LL, 22},
        {&userModelSchema(), "UserModel", 7195426469378571114LL, 16},
    };
    for (const Expected &e : all) {
        QCOMPARE(e.schema->name, QString::fromLatin1(e.name));
        QCOMPARE(e.schema->id, e.id);
        QCOMPARE(e.schema->properties.size(), e.properties);
        QCOMPARE(e.schema->keyName, u"storeId"_s);
        QVERIFY(e.schema->links.isEmpty());
        // Property ids are the positions of the names in ascending UTF-16 order.
        QStringList sorted = propertyNames(*e.schema);
        // QString compares by UTF-16 unit and not by locale, so the expected order is the same on
        // each machine.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(propertyNames(*e.schema), sorted);
        // The "id" index is one definition in all three collections.
        const IndexSchema &id = e.schema->indexes.first();
        QCOMPARE(id.name, u"id"_s);
        QCOMPARE(id.id, -3268401673993471357LL);
        QVERIFY(id.unique);
        QCOMPARE(id.parts.size(), 1);
        QCOMPARE(id.parts[0].kind, IndexKind::Hash);
    }
    // The two names first differ at "I" (U+0049) and "n" (U+006E), so they must be neighbours in
    // this order, as ids 4 and 5.
    QCOMPARE(propertyNames(messageModelSchema()).indexOf(u"contactUserId"_s) + 1,
             propertyNames(messageModelSchema()).indexOf(u"contactUsername"_s));

    // Reduces the indexes to pairs of name and id, so that one comparison covers their number,
    // order, names and ids.
    auto indexIds = [](const CollectionSchema &s) {
        QList<std::pair<QString, qint64>> out;
        for (const IndexSchema &i : s.indexes)
            out.append({i.name, i.id});
        return out;
    };
    // The extra parentheses around the expected list are required: the preprocessor would
    // otherwise split the macro arguments at the comma inside std::pair<QString, qint64>.
    QCOMPARE(indexIds(messageModelSchema()),
             (QList<std::pair<QString, qint64>>{{u"id"_s, -3268401673993471357LL},
                                                {u"chatId_createdAt"_s, -8009080684031631222LL},
                                                {u"senderId"_s, -1619654757968658561LL},
                                                {u"createdAt"_s, -3433535483987302584LL}}));
    QCOMPARE(indexIds(chatModelSchema()),
             (QList<std::pair<QString, qint64>>{{u"id"_s, -3268401673993471357LL},
                                                {u"lastMessageTime"_s, -209683041052770976LL},
                                                {u"isPinned"_s, 7607338673446676027LL},
                                                {u"updatedAt"_s, -6238191080293565125LL}}));
    QCOMPARE(indexIds(userModelSchema()),
             (QList<std::pair<QString, qint64>>{{u"id"_s, -3268401673993471357LL},
                                                {u"username"_s, -2899563114555695793LL},
                                                {u"phone"_s, -6308098324157559207LL}}));
    // The order of the parts matters: chatId comes first to group the entries of one chat, then
    // createdAt. The time is held by value because a hash would lose its order.
    const IndexSchema &paging = messageModelSchema().indexes[1];
    QCOMPARE(paging.parts[0].property, u"chatId"_s);
    QCOMPARE(paging.parts[1].property, u"createdAt"_s);
    QCOMPARE(paging.parts[1].kind, IndexKind::Value);

    // Index 32 is the message's type property, the last of the 33. Its 15 values are numbered 0 to
    // 14, so 15 is the first number without a name.
    const auto &typeValues = messageModelSchema().properties[32].enumValues;
    QCOMPARE(typeValues.size(), 15);
    QCOMPARE(typeValues[13], (std::pair<QString, int>{u"redPacket"_s, 13}));
    QCOMPARE(chatModelSchema().properties[19].enumValues[0], (std::pair<QString, int>{u"private"_s, 0}));
    QCOMPARE(textForm(MsgType::RedPacket), u"MsgType.redPacket"_s);
    QCOMPARE(textForm(MsgStatus::Sent), u"MsgStatus.sent"_s);
    QCOMPARE(textForm(MessageType::Call), u"MessageType.call"_s);
    QCOMPARE(textForm(ChatType::Private), u"ChatType.private"_s);
}

void TestRecordCodec::messageGoldenBytes_data()
{
    QTest::addColumn<MessageModel>("record");
    QTest::addColumn<QByteArray>("bytes");

    // N = 126. Only the five required texts, in property-id order; optional text slots hold 0.
    QTest::newRow("minimal") << minimalMessage()
                             << Golden(126)
                                    .text(2, u"c1"_s)              // chatId
                                    .text(20, u""_s)               // content
                                    .micros(23, kT1Ms)             // createdAt
                                    .int64(31, kRecordCodecAbsent) // editedAt
                                    .text(45, u"m1"_s)             // id
                                    .byte(48, 1)                   // isDeleted false
                                    .byte(49, 2)                   // isOutgoing true
                                    .byte(50, 1)                   // isRead false
                                    .int64(54, kRecordCodecAbsent) // mediaDuration
                                    .int64(62, kRecordCodecAbsent) // mediaHeight
                                    .int64(70, kRecordCodecAbsent) // mediaSize
                                    .int64(78, kRecordCodecAbsent) // mediaWidth
                                    .text(104, u"u1"_s)            // senderId
                                    .text(107, u"Ann"_s)           // senderName
                                    .int64(113, 0)                 // seq
                                    .byte(121, 0)                  // status sending
                                    .byte(125, 0)                  // type text
                                    .bytes();

    // The offsets follow from the slot widths: 3 bytes for a text, 8 for an integer or time, 1 for
    // a boolean or enum. For example, content at 20 is followed by createdAt at 23, editedAt at 31
    // and fileName at 39, and type at 125 ends the fixed part at 126. Optional texts can be
    // dereferenced because fullMessage sets them.
    const MessageModel full = fullMessage();
    QTest::newRow("full") << full
                          << Golden(126)
                                 .text(2, full.chatId)
                                 .text(5, *full.clientMsgId)
                                 .text(8, *full.contactAvatar)
                                 .text(11, *full.contactName)
                                 .text(14, *full.contactUserId)
                                 .text(17, *full.contactUsername)
                                 .text(20, full.content)
                                 .micros(23, kT1Ms)
                                 .micros(31, kT2Ms)
                                 .text(39, *full.fileName)
                                 .text(42, *full.forwardFrom)
                                 .text(45, full.id)
                                 .byte(48, 2)
                                 .byte(49, 1)
                                 .byte(50, 2)
                                 .text(51, *full.localPath)
                                 .int64(54, 12500)
                                 .int64(62, 480)
                                 .int64(70, 1048576)
                                 .int64(78, 640)
                                 .text(86, *full.reactions)
                                 .text(89, *full.remoteUrl)
                                 .text(92, *full.replyToId)
                                 .text(95, *full.replyToPreview)
                                 .text(98, *full.senderAvatar)
                                 .text(101, *full.senderEmojiAvatar)
                                 .text(104, full.senderId)
                                 .text(107, full.senderName)
                                 .text(110, *full.senderNicknameColor)
                                 .int64(113, 4242)
                                 .byte(121, 3)
                                 .text(122, *full.thumbnail)
                                 .byte(125, 5)
                                 .bytes();
}

void TestRecordCodec::messageGoldenBytes()
{
    QFETCH(MessageModel, record);
    QFETCH(QByteArray, bytes);
    // Hex with spaces makes a failure readable, as it shows which byte differs.
    QCOMPARE(encode(record).toHex(' '), bytes.toHex(' '));
    // Decodes the handwritten bytes and not the encoder's output, so a mistake made alike by
    // writer and reader cannot cancel itself out.
    const StoreResult<MessageModel> read = decode<MessageModel>(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // QDateTime equality only says that two values are the same instant, whatever their time zone,
    // hence the separate check of the time spec after it.
    QCOMPARE(read.value(), record);
    // Times come back as the same instant, held in UTC.
    QCOMPARE(read.value().createdAt.timeSpec(), Qt::UTC);
}

void TestRecordCodec::chatGoldenBytes_data()
{
    // In the minimal row the id entry starts at 79 and takes 5 bytes, the name starts at 84 and
    // takes 7, and the record ends at 91.
    QTest::addColumn<ChatModel>("record");
    QTest::addColumn<QByteArray>("bytes");

    // N = 79. Only id and name among the texts: two entries, id first.
    QTest::newRow("minimal") << minimalChat()
                             << Golden(79)
                                    .micros(5, kT1Ms)              // createdAt
                                    .text(19, u"c1"_s)             // id
                                    .byte(22, 1)                   // isArchived false
                                    .byte(23, 0)                   // isDissolved absent
                                    .byte(24, 1)                   // isMuted false
                                    .byte(25, 1)                   // isPinned false
                                    .byte(32, 0)                   // lastMessageSentByMe absent
                                    .int64(33, kRecordCodecAbsent) // lastMessageTime
                                    .byte(41, 0)                   // lastMessageType text
                                    .int64(42, kRecordCodecAbsent) // memberCount
                                    .text(50, u"Chat"_s)           // name
                                    .byte(62, 0)                   // type private
                                    .int64(63, 0)                  // unreadCount
                                    .micros(71, kT1Ms)             // updatedAt
                                    .bytes();

    // lastMessageType uses MessageType, where Call is 10. It is a different enum from the MsgType
    // of a message, and the two numberings must not be mixed.
    const ChatModel full = fullChat();
    QTest::newRow("full") << full
                          << Golden(79)
                                 .text(2, *full.avatar)
                                 .micros(5, kT1Ms)
                                 .text(13, *full.draft)
                                 .text(16, *full.emojiAvatar)
                                 .text(19, full.id)
                                 .byte(22, 2)
                                 .byte(23, 1)
                                 .byte(24, 2)
                                 .byte(25, 2)
                                 .text(26, *full.lastMessage)
                                 .text(29, *full.lastMessageSender)
                                 .byte(32, 2)
                                 .micros(33, kT2Ms)
                                 .byte(41, 10)
                                 .int64(42, 250)
                                 .text(50, full.name)
                                 .text(53, *full.nicknameColor)
                                 .text(56, *full.peerUserId)
                                 .text(59, *full.peerUserUuid)
                                 .byte(62, 2)
                                 .int64(63, 17)
                                 .micros(71, kT2Ms)
                                 .bytes();
}

void TestRecordCodec::chatGoldenBytes()
{
    QFETCH(ChatModel, record);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encode(record).toHex(' '), bytes.toHex(' '));
    const StoreResult<ChatModel> read = decode<ChatModel>(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read.value(), record);
}

void TestRecordCodec::userGoldenBytes_data()
{
    // In the minimal row the id entry starts at 64 and takes 5 bytes. The empty username follows
    // at 69 with only its three length bytes, so the record is 72 bytes long.
    QTest::addColumn<UserModel>("record");
    QTest::addColumn<QByteArray>("bytes");

    // N = 64. The empty username is a present text: an entry with a byte count of 0.
    QTest::newRow("minimal") << minimalUser()
                             << Golden(64)
                                    .micros(8, kT1Ms)              // createdAt
                                    .text(19, u"u1"_s)             // id
                                    .byte(22, 1)                   // isBlocked false
                                    .byte(23, 1)                   // isContact false
                                    .byte(24, 1)                   // isOnline false
                                    .int64(25, kRecordCodecAbsent) // lastSeen
                                    .int64(42, kRecordCodecAbsent) // sortOrder
                                    .micros(50, kT1Ms)             // updatedAt
                                    .text(58, u""_s)               // username
                                    .bytes();

    const UserModel full = fullUser();
    QTest::newRow("full") << full
                          << Golden(64)
                                 .text(2, *full.avatar)
                                 .text(5, *full.bio)
                                 .micros(8, kT1Ms)
                                 .text(16, *full.emojiAvatar)
                                 .text(19, full.id)
                                 .byte(22, 1)
                                 .byte(23, 2)
                                 .byte(24, 2)
                                 .micros(25, kT2Ms)
                                 .text(33, *full.nickname)
                                 .text(36, *full.nicknameColor)
                                 .text(39, *full.phone)
                                 .int64(42, 0)
                                 .micros(50, kT2Ms)
                                 .text(58, full.username)
                                 .text(61, *full.uuid)
                                 .bytes();
}

void TestRecordCodec::userGoldenBytes()
{
    QFETCH(UserModel, record);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encode(record).toHex(' '), bytes.toHex(' '));
    const StoreResult<UserModel> read = decode<UserModel>(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read.value(), record);
    // A sortOrder of 0 stays 0; the empty username is present.
    QCOMPARE(read.value().sortOrder, record.sortOrder);
    RecordReader reader(bytes);
    // Property 14 is the username and 58 its slot. The single-property read must give a valid
    // QVariant holding an empty string, since an invalid one stands for an absent value.
    const StoreResult<QVariant> username = userModelDeserializeProp(reader, 14, 58);
    QVERIFY(username.value().isValid());
    QCOMPARE(username.value().toString(), record.username);
}

// Each row overwrites one byte of an encoded minimal message and lists the three fields that could
// be affected, so a patch that leaks into a neighbouring field is caught too.
void TestRecordCodec::messageStoredBytesRead_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("byte");
    QTest::addColumn<MsgType>("type");
    QTest::addColumn<MsgStatus>("status");
    QTest::addColumn<bool>("isOutgoing");

    // Minimal message: type text, status sending, isOutgoing true.
    QTest::newRow("type 14 is transfer") << 125 << 14 << MsgType::Transfer << MsgStatus::Sending << true;
    // Numbers beyond the last known value do not fail the read; the enum falls back to its
    // default, here text.
    QTest::newRow("type 15 names no value") << 125 << 15 << MsgType::Text << MsgStatus::Sending << true;
    QTest::newRow("type 99 names no value") << 125 << 99 << MsgType::Text << MsgStatus::Sending << true;
    QTest::newRow("status 4 is failed") << 121 << 4 << MsgType::Text << MsgStatus::Failed << true;
    QTest::newRow("status 9 names no value") << 121 << 9 << MsgType::Text << MsgStatus::Sending << true;
    QTest::newRow("isOutgoing false") << 49 << 1 << MsgType::Text << MsgStatus::Sending << false;
    // A required boolean is true only when the byte is 2. An absent byte therefore reads as false,
    // even though a newly created message starts with isOutgoing set to true.
    QTest::newRow("isOutgoing absent byte") << 49 << 0 << MsgType::Text << MsgStatus::Sending << false;
    QTest::newRow("isOutgoing odd byte") << 49 << 3 << MsgType::Text << MsgStatus::Sending << false;
}

void TestRecordCodec::messageStoredBytesRead()
{
    QFETCH(int, slot);
    QFETCH(int, byte);
    QFETCH(MsgType, type);
    QFETCH(MsgStatus, status);
    QFETCH(bool, isOutgoing);
    const StoreResult<MessageModel> read =
        decode<MessageModel>(patched(encode(minimalMessage()), slot, quint8(byte)));
    QVERIFY(read.ok());
    QCOMPARE(read.value().type, type);
    QCOMPARE(read.value().status, status);
    QCOMPARE(read.value().isOutgoing, isOutgoing);
    // editedAt was never set, so its slot must still read as absent after the patch.
    QVERIFY(!read.value().editedAt.has_value());
}

// Covers the chat's enums and its optional boolean. Unlike a required flag, isDissolved has three
// outcomes: 1 is false, 2 is true, and 0 or an odd byte such as 7 reads as no value.
void TestRecordCodec::chatStoredBytesRead_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("byte");
    QTest::addColumn<ChatType>("type");
    QTest::addColumn<MessageType>("lastMessageType");
    QTest::addColumn<std::optional<bool>>("isDissolved");

    QTest::newRow("type 2 is channel")
        << 62 << 2 << ChatType::Channel << MessageType::Text << std::optional<bool>();
    QTest::newRow("type 3 names no value")
        << 62 << 3 << ChatType::Private << MessageType::Text << std::optional<bool>();
    QTest::newRow("lastMessageType 11 names no value")
        << 41 << 11 << ChatType::Private << MessageType::Text << std::optional<bool>();
    QTest::newRow("lastMessageType 10 is call")
        << 41 << 10 << ChatType::Private << MessageType::Call << std::optional<bool>();
    QTest::newRow("isDissolved absent")
        << 23 << 0 << ChatType::Private << MessageType::Text << std::optional<bool>();
    QTest::newRow("isDissolved false")
        << 23 << 1 << ChatType::Private << MessageType::Text << std::optional<bool>(false);
    QTest::newRow("isDissolved true")
        << 23 << 2 << ChatType::Private << MessageType::Text << std::optional<bool>(true);
    QTest::newRow("isDissolved odd byte")
        << 23 << 7 << ChatType::Private << MessageType::Text << std::optional<bool>();
}

void TestRecordCodec::chatStoredBytesRead()
{
    QFETCH(int, slot);
    QFETCH(int, byte);
    QFETCH(ChatType, type);
    QFETCH(MessageType, lastMessageType);
    QFETCH(std::optional<bool>, isDissolved);
    const StoreResult<ChatModel> read = decode<ChatModel>(patched(encode(minimalChat()), slot, quint8(byte)));
    QVERIFY(read.ok());
    QCOMPARE(read.value().type, type);
    QCOMPARE(read.value().lastMessageType, lastMessageType);
    QCOMPARE(read.value().isDissolved, isDissolved);
    QVERIFY(!read.value().lastMessageTime.has_value());
}

// Simulates records whose fixed part is shorter because it ends before some of the properties. A
// slot that starts at or after the stated fixed size counts as missing and its property takes a
// fallback, while slots before it read normally.
void TestRecordCodec::olderLayoutReadsDefaults()
{
    MessageModel message = fullMessage();
    // Status and type are moved away from the fallbacks Sending and Text, so that taking a
    // fallback is visible.
    message.status = MsgStatus::Failed;
    message.type = MsgType::Call;
    const QByteArray bytes = encode(message);

    // A fixed part that ends before the type slot: type takes its default, the rest reads.
    StoreResult<MessageModel> read = decode<MessageModel>(withFixedSize(bytes, 125));
    QVERIFY(read.ok());
    QCOMPARE(read.value().type, MsgType::Text);
    QCOMPARE(read.value().status, MsgStatus::Failed);
    QCOMPARE(read.value().thumbnail, message.thumbnail);

    // Ending before the status slot: status, thumbnail and type are missing.
    read = decode<MessageModel>(withFixedSize(bytes, 121));
    QVERIFY(read.ok());
    QCOMPARE(read.value().status, MsgStatus::Sending);
    QVERIFY(!read.value().thumbnail.has_value());
    QCOMPARE(read.value().seq, message.seq);

    // Ending before seq: a required integer without a slot reads as the smallest value.
    read = decode<MessageModel>(withFixedSize(bytes, 113));
    QVERIFY(read.ok());
    // This is the same number that marks an absent optional integer. Since seq is a required
    // field, it reaches the caller as a plain value.
    QCOMPARE(read.value().seq, std::numeric_limits<qint64>::min());
    QCOMPARE(read.value().senderNicknameColor, message.senderNicknameColor);

    // Without createdAt's slot, a required time reads as the epoch.
    read = decode<MessageModel>(withFixedSize(bytes, 23));
    QVERIFY(read.ok());
    QCOMPARE(read.value().createdAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(read.value().content, message.content);
    QCOMPARE(read.value().id, u""_s);
}

// These are the values of freshly constructed models. They are separate from the reader's
// fallbacks: a new seq is 0, for example, while a missing seq slot reads as the smallest integer.
void TestRecordCodec::newRecordsStartWithTheirDefaults()
{
    const MessageModel message;
    QVERIFY(message.isOutgoing);
    QCOMPARE(message.seq, 0);
    QCOMPARE(message.status, MsgStatus::Sending);
    QCOMPARE(message.type, MsgType::Text);
    QVERIFY(message.createdAt.isValid());
    const ChatModel chat;
    // The two times must be equal, so that a new chat does not look as if it had been updated
    // after its creation.
    QCOMPARE(chat.createdAt, chat.updatedAt);
    QCOMPARE(chat.type, ChatType::Private);
    QVERIFY(!chat.isDissolved.has_value());
    const UserModel user;
    QVERIFY(!user.isContact && !user.isBlocked && !user.isOnline);
    QVERIFY(!user.sortOrder.has_value());
    QCOMPARE(user.createdAt, user.updatedAt);
}

// Expected values are given as QVariant, with an invalid QVariant() standing for an absent
// property. The ids are positions in the sorted property list, so they have to be adjusted here
// when a property is added before them.
void TestRecordCodec::readsOnePropertyById_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QVariant>("value");

    const QByteArray fullM = encode(fullMessage());
    const QByteArray minimalM = encode(minimalMessage());
    const QString m = u"message"_s;
    QTest::newRow("message chatId") << fullM << m << 0 << QVariant(u"chat-9"_s);
    QTest::newRow("message editedAt") << fullM << m << 8 << QVariant(kT2);
    QTest::newRow("message isOutgoing") << fullM << m << 13 << QVariant(false);
    QTest::newRow("message mediaDuration") << fullM << m << 16 << QVariant(qint64(12500));
    // Enum values go through fromValue because QVariant has no constructor for such types.
    QTest::newRow("message status") << fullM << m << 30 << QVariant::fromValue(MsgStatus::Read);
    QTest::newRow("message type") << fullM << m << 32 << QVariant::fromValue(MsgType::File);
    QTest::newRow("message absent clientMsgId") << minimalM << m << 1 << QVariant();
    QTest::newRow("message absent editedAt") << minimalM << m << 8 << QVariant();
    QTest::newRow("message absent mediaWidth") << minimalM << m << 19 << QVariant();
    // Next to the absent rows, this one shows that an empty required text comes back as a valid,
    // empty string.
    QTest::newRow("message empty content") << minimalM << m << 6 << QVariant(u""_s);

    const QString c = u"chat"_s;
    QTest::newRow("chat isDissolved false") << encode(fullChat()) << c << 6 << QVariant(false);
    QTest::newRow("chat isDissolved absent") << encode(minimalChat()) << c << 6 << QVariant();
    QTest::newRow("chat lastMessageType")
        << encode(fullChat()) << c << 13 << QVariant::fromValue(MessageType::Call);
    QTest::newRow("chat type") << encode(fullChat()) << c << 19 << QVariant::fromValue(ChatType::Channel);
    QTest::newRow("chat unreadCount") << encode(fullChat()) << c << 20 << QVariant(qint64(17));

    const QString u = u"user"_s;
    QTest::newRow("user sortOrder 0") << encode(fullUser()) << u << 12 << QVariant(qint64(0));
    QTest::newRow("user sortOrder absent") << encode(minimalUser()) << u << 12 << QVariant();
    QTest::newRow("user lastSeen") << encode(fullUser()) << u << 8 << QVariant(kT2);
}

void TestRecordCodec::readsOnePropertyById()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, collection);
    QFETCH(int, propertyId);
    QFETCH(QVariant, value);

    RecordReader reader(bytes);
    StoreResult<QVariant> read;
    if (collection == u"message"_s) {
        // The read function takes the id and the slot offset separately; the offset comes from the
        // schema's table, indexed by the same id.
        read = messageModelDeserializeProp(reader, propertyId, messageModelSchema().offsets[propertyId]);
    } else if (collection == u"chat"_s) {
        read = chatModelDeserializeProp(reader, propertyId, chatModelSchema().offsets[propertyId]);
    } else {
        read = userModelDeserializeProp(reader, propertyId, userModelSchema().offsets[propertyId]);
    }
    QVERIFY2(read.ok(), qPrintable(read.error()));
    // Validity is compared first, so a property that should be absent cannot pass by returning an
    // empty or zero value, and a failure says which of the two went wrong.
    QCOMPARE(read.value().isValid(), value.isValid());
    QCOMPARE(read.value(), value);
}

void TestRecordCodec::unknownPropertyIdFails_data()
{
    QTest::addColumn<QString>("collection");
    QTest::addColumn<int>("propertyId");

    // The ids 33, 22 and 16 equal the property counts, so each is the first one past the end. The
    // row with -1 covers the lower side.
    QTest::newRow("message 33") << u"message"_s << 33;
    QTest::newRow("chat 22") << u"chat"_s << 22;
    QTest::newRow("user 16") << u"user"_s << 16;
    QTest::newRow("message -1") << u"message"_s << -1;
}

void TestRecordCodec::unknownPropertyIdFails()
{
    QFETCH(QString, collection);
    QFETCH(int, propertyId);

    // The same message bytes serve all three collections. Offset 2 is a real text slot there, the
    // one for chatId, so the failure can only come from the id and not from a bad position.
    const QByteArray bytes = encode(minimalMessage());
    RecordReader reader(bytes);
    StoreResult<QVariant> read;
    if (collection == u"message"_s)
        read = messageModelDeserializeProp(reader, propertyId, 2);
    if (collection == u"chat"_s)
        read = chatModelDeserializeProp(reader, propertyId, 2);
    if (collection == u"user"_s)
        read = userModelDeserializeProp(reader, propertyId, 2);
    QVERIFY(!read.ok());
    QCOMPARE(read.error(), u"Unknown property with id "_s + QString::number(propertyId));
}

// The valid rows cover each sequence length and the upper limit U+10FFFF. The others are forms
// that a lenient decoder might accept or replace: "/" spelled in two or three bytes, a surrogate,
// a code point past the limit, a sequence without its last byte, and bytes that cannot begin a
// character.
void TestRecordCodec::strictUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ascii") << QByteArray("hello") << true;
    QTest::newRow("two, three, four bytes") << QByteArray("\xc3\xbc\xe4\xb8\x96\xf0\x9f\x98\x80") << true;
    QTest::newRow("largest code point") << QByteArray("\xf4\x8f\xbf\xbf") << true;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("cut off") << QByteArray("ok\xe6\x88") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    QTest::newRow("invalid byte") << QByteArray("a\xff") << false;
}

void TestRecordCodec::strictUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(isValidUtf8(bytes), valid);

    // The same bytes as a stored text: a malformed one fails the read of the whole record.
    MessageModel message = minimalMessage();
    // Placeholder letters take one byte each, so the stored length already matches the test bytes.
    // No other text of the minimal message contains an x, which lets the search below find the
    // content.
    message.content = QString(bytes.size(), u'x');
    QByteArray record = encode(message);
    const qsizetype at = record.indexOf(QByteArray(bytes.size(), 'x'));
    // Replacing the same number of bytes keeps the length field and the later text positions
    // right, so the encoding is the only thing under test.
    record.replace(at, bytes.size(), bytes);
    const StoreResult<MessageModel> read = decode<MessageModel>(record);
    QCOMPARE(read.ok(), valid);
    if (!valid) {
        QVERIFY(read.error().contains(u"UTF-8"_s));
    }
}

// The base record is 150 bytes long with a fixed part of 126. The rows break the header, a text
// position, a text length or the end of the record, one at a time.
void TestRecordCodec::damagedRecordsFailWithoutCrashing_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray good = encode(minimalMessage());
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\x7e");
    QTest::newRow("fixed part longer than record") << withFixedSize(good.first(100), 126);
    // The header alone takes two bytes, so a fixed size of 1 cannot be true of any record.
    QTest::newRow("fixed part below two bytes") << withFixedSize(good, 1);
    QByteArray farEntry = good;
    // Bytes 2 to 4 are the chatId slot. They now point to 0x7FFFFF, or 8388607, far beyond the 150
    // bytes there are.
    farEntry[2] = char(0xff), farEntry[3] = char(0xff), farEntry[4] = char(0x7f);
    QTest::newRow("text entry past the end") << farEntry;
    QByteArray longText = good;
    // Byte 126 is the low length byte of the first entry, chatId. Its length goes from 2 to 255,
    // more than what is left of the record.
    longText[126] = char(0xff);
    QTest::newRow("text length past the end") << longText;
    // Cuts into the last entry: senderName still claims 3 bytes but only 1 is left.
    QTest::newRow("truncated dynamic part") << good.first(good.size() - 2);
}

void TestRecordCodec::damagedRecordsFailWithoutCrashing()
{
    QFETCH(QByteArray, bytes);
    const StoreResult<MessageModel> read = decode<MessageModel>(bytes);
    QVERIFY(!read.ok());
    QVERIFY(!read.error().isEmpty());
}

// The estimate allows three bytes for each UTF-16 unit. A surrogate pair is two units and so gets
// 6 bytes while needing 4; a lone surrogate gets exactly the 3 that its replacement character
// takes.
void TestRecordCodec::estimateIsNeverTooSmall_data()
{
    QTest::addColumn<QString>("content");

    QTest::newRow("ascii") << u"plain"_s;
    QTest::newRow("three-byte units") << QString::fromUtf8("世界世界");
    QTest::newRow("surrogate pairs") << QString::fromUtf8("😀😀😀");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800));
}

void TestRecordCodec::estimateIsNeverTooSmall()
{
    QFETCH(QString, content);
    MessageModel message = minimalMessage();
    message.content = content;
    const OffsetTable &offsets = messageModelSchema().offsets;
    // N plus 3 + 3 x length for each present text.
    const qsizetype estimate = messageModelEstimateSize(message, offsets);
    // The terms are chatId, content, id, senderId and senderName, which add up to 168 + 3 x length
    // of the content. For "plain" that is 183, while the record itself takes 155 bytes.
    QCOMPARE(estimate,
             126 + (3 + 3 * 2) + (3 + 3 * content.size()) + (3 + 3 * 2) + (3 + 3 * 2) + (3 + 3 * 3));
    const QByteArray bytes = encode(message);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.size() <= estimate);
    const StoreResult<MessageModel> read = decode<MessageModel>(bytes);
    QVERIFY(read.ok());
    // A lone surrogate cannot be UTF-8; it is stored as U+FFFD.
    QCOMPARE(read.value().content, content == QString(QChar(0xD800)) ? QString(QChar(0xFFFD)) : content);
}

// Shows that the estimate is tight: 79 + 6 + 9 = 94 bytes are both estimated and used, so lowering
// the allowance by even one byte would make this record too large for it.
void TestRecordCodec::recordCanFillItsEstimateExactly()
{
    // Texts of three-byte characters only: the record needs every byte the estimate allows.
    ChatModel chat = minimalChat();
    chat.id = QString::fromUtf8("世");
    chat.name = QString::fromUtf8("界界");
    const qsizetype estimate = chatModelEstimateSize(chat, chatModelSchema().offsets);
    QCOMPARE(estimate, 79 + (3 + 3) + (3 + 6));
    const QByteArray bytes = encode(chat);
    QCOMPARE(bytes.size(), estimate);
    QCOMPARE(decode<ChatModel>(bytes).value(), chat);
}

// The writer is told of less room than the record needs. It must record the failure, which the
// caller reads from ok() after serialising, and must stay inside the limit.
void TestRecordCodec::writerRefusesTooSmallBuffer()
{
    const MessageModel message = fullMessage();
    const OffsetTable &offsets = messageModelSchema().offsets;
    const qsizetype estimate = messageModelEstimateSize(message, offsets);
    // The real buffer is larger than the stated room, so an overrun would land in memory the test
    // owns and show up as a changed AA byte.
    QByteArray buffer(estimate + 16, '\xAA');
    // 140 leaves space for the fixed part and the chatId entry, 126 + 3 + 6 = 135, but not for the
    // clientMsgId entry of 10 bytes after it. The limit is thus met in the middle of the texts.
    const qsizetype tooSmall = 140;
    RecordWriter writer(buffer.data(), tooSmall, offsets.last());
    messageModelSerialize(message, writer, offsets);
    QVERIFY(!writer.ok());
    // Nothing is written past the room it was given.
    QCOMPARE(buffer.sliced(tooSmall), QByteArray(buffer.size() - tooSmall, '\xAA'));
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; without it the class's meta-object code would be missing at link time.
NIMBREL_TEST_MAIN(TestRecordCodec)
#include "tst_record_codec.moc"
