/*
 * Checks a chat message record through the shapes it takes: JSON from the server is read into a
 * wire message, turned into a MessageItem, mapped to a storage model and mapped back. Two fixture
 * helpers supply the starting points, one from raw JSON and one as a stored text row, and most
 * checks are tables whose rows hold an input and the fields expected from it. A manual clock is in
 * force throughout, so a time that falls back to the present can be compared exactly. The last
 * slots cover the album text, a small JSON document that lives inside a message's content string.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/services/api/models/message.h>
#include <core/services/storage/models/message_model.h>
#include <core/utils/json.h>
#include <features/chat/providers/message_item.h>
#include <features/chat/providers/message_store_mapping.h>
#include <features/chat/utils/album_content.h>

#include <QTest>

using namespace Qt::StringLiterals;

using nimbrel::AlbumContent;
using nimbrel::Json;
using nimbrel::MessageItem;
using nimbrel::MessageItemType;
using nimbrel::MessageReaction;
using nimbrel::MessageStatus;
using nimbrel::storage::MessageModel;
using nimbrel::storage::MsgStatus;
using nimbrel::storage::MsgType;

namespace {

// Passed as the user's own id to each fromApiMessage call here, so a fixture whose sender_id is
// u-me is an own message and one from u2 is a peer's.
const QString kMessageItemMe = u"u-me"_s;

// Ends the whole test program through qFatal when the JSON is not a message, because a broken
// fixture would make the comparisons after it meaningless. Pass well-formed JSON: the parsed value
// is dereferenced at once, and the error text covers fields that do not fit, not syntax.
nimbrel::wire::Message wireMessage(const QByteArray &json)
{
    const std::optional<Json> parsed = nimbrel::parseJson(json);
    QString error;
    const auto message = nimbrel::wire::Message::fromJson(*parsed, &error);
    if (!message) {
        qFatal("fixture does not read: %s", qPrintable(error));
    }
    return *message;
}

// The smallest stored row the mapping tests need. The kind keeps the model's default, so a test
// about kinds sets type afterwards, as correctsStoredKinds does. The status is Sent because a row
// left at Sending is read back as failed, which copyWithSetsButNeverClears relies on by overriding
// it.
MessageModel storedText(const QString &id, const QString &content, bool outgoing)
{
    MessageModel m;
    m.id = id;
    m.chatId = u"c1"_s;
    m.content = content;
    m.isOutgoing = outgoing;
    m.status = MsgStatus::Sent;
    m.seq = 4;
    return m;
}

} // namespace

// The message record: read from the server, stored and read back, corrected, copied and compared.
class TestMessageItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order declared here. A slot whose name ends in _data is not a
    // test of its own: it fills the table, and the slot it is named after then runs once per row.
    // Renaming one of a pair without the other leaves the test without its rows.
    void readsEachWireKind_data();
    void readsEachWireKind();
    void readsTheDeliveryState_data();
    void readsTheDeliveryState();
    void readsSenderQuoteAndReactions();
    void storedAndReadBackIsTheSameMessage();
    void correctsStoredKinds_data();
    void correctsStoredKinds();
    void unreadableStoredReactionsAreNone_data();
    void unreadableStoredReactionsAreNone();
    void copyWithSetsButNeverClears();
    void equalityComparesSharedPartsByIdentity();
    void albumContentEncodesInKeyOrder();
    void albumContentDecodes_data();
    void albumContentDecodes();

private:
    // A member of the test object, so the clock covers the slots from first to last. The row with
    // an unreadable reaction time compares against its now().
    nimbrel::test::ScopedManualClock m_clock;
};

// Each row gives a content object, the numeric kind on the wire and the kind, text and address
// expected from them. An empty mediaUrl means that no address is expected, since the checking slot
// reads an absent one as an empty string.
void TestMessageItem::readsEachWireKind_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("wireType");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mediaUrl");

    // Shared by the image and the video row. It carries a duration of 5000, which the picture must
    // drop and the video must keep, so the same input shows that the kind decides which fields are
    // taken over.
    const QByteArray media =
        R"({"media":{"url":"/uploads/a.jpg","thumbnail":"/uploads/t.jpg","width":640,)"
        R"("height":400,"size":900,"duration":5000,"mime_type":"video/mp4"},"text":"cap"})";
    QTest::newRow("text") << QByteArray(R"({"text":"hi"})") << 1 << int(MessageItemType::Text) << u"hi"_s
                          << u""_s;
    // Numbers outside the known kinds, among them the direct neighbours of known ones such as 9,
    // 14, 19, 21, 98 and 100, must fall back to text and keep their words instead of being
    // refused.
    for (int unknown : {0, -3, 6, 7, 9, 14, 19, 21, 98, 100}) {
        QTest::addRow("unknown kind %d is text", unknown)
            << QByteArray(R"({"text":"hi"})") << unknown << int(MessageItemType::Text) << u"hi"_s << u""_s;
    }
    QTest::newRow("image") << media << 2 << int(MessageItemType::Image) << u"cap"_s << u"/uploads/a.jpg"_s;
    QTest::newRow("video") << media << 3 << int(MessageItemType::Video) << u"cap"_s << u"/uploads/a.jpg"_s;
    QTest::newRow("voice") << QByteArray(R"({"voice":{"url":"/v.m4a","duration":1200,"size":40}})") << 4
                           << int(MessageItemType::Voice) << u""_s << u"/v.m4a"_s;
    QTest::newRow("file") << QByteArray(R"({"file":{"url":"/f.pdf","name":"f.pdf","size":7}})") << 5
                          << int(MessageItemType::File) << u""_s << u"/f.pdf"_s;
    // A sticker has no text of its own: its name goes into content. The next row has an empty
    // name, which counts as no name, and the emoji takes its place.
    QTest::newRow("sticker with a name")
        << QByteArray(R"({"sticker":{"url":"/s.webp","emoji":"😀","name":"grin"}})") << 8
        << int(MessageItemType::Sticker) << u"grin"_s << u"/s.webp"_s;
    QTest::newRow("sticker without a name shows its emoji")
        << QByteArray(R"({"sticker":{"url":"/s.webp","emoji":"😀","name":""}})") << 8
        << int(MessageItemType::Sticker) << u"😀"_s << u"/s.webp"_s;
    // The nickname on the card wins over the message text, so the row expects Nina although its
    // text is "card". Without a contact object, as in the next row, that text is what remains.
    QTest::newRow("contact card")
        << QByteArray(R"({"text":"card","contact":{"user_id":"u9","nickname":"Nina","username":"nina"}})")
        << 10 << int(MessageItemType::Contact) << u"Nina"_s << u""_s;
    QTest::newRow("contact card without its card keeps the text")
        << QByteArray(R"({"text":"card"})") << 10 << int(MessageItemType::Contact) << u"card"_s << u""_s;
    QTest::newRow("call") << QByteArray(R"({"text":"3 min"})") << 11 << int(MessageItemType::Call)
                          << u"3 min"_s << u""_s;
    // The text is itself a JSON document. It stays one string, escapes resolved but otherwise as
    // sent, and content carries it on as it is.
    QTest::newRow("red packet") << QByteArray(R"({"text":"{\"red_packet_id\":\"r\"}"})") << 12
                                << int(MessageItemType::RedPacket) << u"{\"red_packet_id\":\"r\"}"_s << u""_s;
    QTest::newRow("transfer") << QByteArray(R"({"text":"{}"})") << 13 << int(MessageItemType::Transfer)
                              << u"{}"_s << u""_s;
    // The list of medias is rewritten into the compact album text. Width 4 and height 3 become w
    // and h, thumbnail becomes thumb and duration becomes dur, while size and mime type are left
    // out. The second entry has no width or height, and its keys are omitted instead of being
    // written as 0.
    QTest::newRow("album")
        << QByteArray(R"({"text":"Trip","medias":[{"url":"/a.jpg","width":4,"height":3,)"
                      R"("size":1,"mime_type":"image/jpeg"},{"url":"/b.mp4","thumbnail":"/b.jpg",)"
                      R"("duration":900,"size":2,"mime_type":"video/mp4"}]})")
        << 20 << int(MessageItemType::Album)
        << uR"({"caption":"Trip","items":[{"url":"/a.jpg","w":4,"h":3,"video":false},)"
           uR"({"url":"/b.mp4","thumb":"/b.jpg","video":true,"dur":900}]})"_s
        << u""_s;
    // With no medias the items list is still written, empty. The empty caption leaves its key out
    // altogether.
    QTest::newRow("album without medias or caption")
        << QByteArray(R"({"text":""})") << 20 << int(MessageItemType::Album) << uR"({"items":[]})"_s << u""_s;
    QTest::newRow("system") << QByteArray(R"({"text":"joined"})") << 99 << int(MessageItemType::System)
                            << u"joined"_s << u""_s;
}

// Splices the row's kind and content into a complete message and compares the three fields that
// apply to each row. What exists for some kinds only is checked in the switch, which goes by the
// expected kind, not by the one just read.
void TestMessageItem::readsEachWireKind()
{
    QFETCH(QByteArray, content);
    QFETCH(int, wireType);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, mediaUrl);

    const QByteArray json = R"({"msg_id":"m1","chat_id":"c1","seq":3,"sender_id":"u2","type":)" +
                            QByteArray::number(wireType) + R"(,"content":)" + content + "}";
    const MessageItem item = MessageItem::fromApiMessage(wireMessage(json), kMessageItemMe);
    QCOMPARE(int(item->type), type);
    QCOMPARE(item->content, text);
    QCOMPARE(item->mediaUrl.value_or(QString()), mediaUrl);
    switch (MessageItemType(type)) {
    case MessageItemType::Image:
        QCOMPARE(item->thumbnail, std::optional<QString>(u"/uploads/t.jpg"_s));
        QCOMPARE(item->width, std::optional<qint64>(640));
        QCOMPARE(item->mediaSize, std::optional<qint64>(900));
        QVERIFY(!item->duration);
        break;
    case MessageItemType::Video:
        QCOMPARE(item->duration, std::optional<qint64>(5000));
        break;
    case MessageItemType::File:
        QCOMPARE(item->fileName, std::optional<QString>(u"f.pdf"_s));
        break;
    case MessageItemType::Contact:
        // Two rows reach this case. The one expecting Nina came with a card and must have its user
        // id; the one expecting "card" came without and must have none.
        QCOMPARE(item->contactUserId.has_value(), text == u"Nina"_s);
        if (item->contactUserId) {
            QCOMPARE(*item->contactUserId, u"u9"_s);
            QCOMPARE(item->contactUsername, std::optional<QString>(u"nina"_s));
        }
        break;
    // The remaining kinds, such as voice, sticker and album, must not pick up a contact's id.
    default:
        QVERIFY(!item->contactUserId);
        break;
    }
}

// Codes 0 and 1 both mean sent, so a missing step between them is not visible to the user. 7 lies
// above 3 and still reads as read, not as sent. isRead has to agree with the status in each row.
void TestMessageItem::readsTheDeliveryState_data()
{
    QTest::addColumn<int>("wireStatus");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("isRead");

    QTest::newRow("0 is sent") << 0 << int(MessageStatus::Sent) << false;
    QTest::newRow("1 is sent") << 1 << int(MessageStatus::Sent) << false;
    QTest::newRow("2 is delivered") << 2 << int(MessageStatus::Delivered) << false;
    QTest::newRow("3 is read") << 3 << int(MessageStatus::Read) << true;
    QTest::newRow("7 is read") << 7 << int(MessageStatus::Read) << true;
}

void TestMessageItem::readsTheDeliveryState()
{
    QFETCH(int, wireStatus);
    QFETCH(int, status);
    QFETCH(bool, isRead);

    // A message with nothing but an id and a status is enough to be read, so this also shows that
    // sender, chat, kind and content may be absent.
    const MessageItem item = MessageItem::fromApiMessage(
        wireMessage(R"({"msg_id":"m1","status":)" + QByteArray::number(wireStatus) + "}"), kMessageItemMe);
    QCOMPARE(int(item->status), status);
    QCOMPARE(item->isRead, isRead);
}

// One message with its optional parts filled in, followed by two small ones about ownership: who
// sent the message, and who sent the message it quotes.
void TestMessageItem::readsSenderQuoteAndReactions()
{
    const MessageItem item = MessageItem::fromApiMessage(
        wireMessage(
            R"({"id":"77","msg_id":"m1","client_msg_id":"","chat_id":"c1","seq":9,"sender_id":"u-me",)"
            R"("sender_name":"Me","reply_to":{"msg_id":"m0","sender_id":"u2","sender_name":"Bo",)"
            R"("content":"earlier"},"reactions":[{"emoji":"👍","user_id":"u2","user_name":"Bo",)"
            R"("created_at":"2026-01-15T08:00:00Z"}],"is_revoked":true,"is_edited":true,)"
            R"("edited_at":"2026-01-15T08:05:00Z"})"),
        kMessageItemMe);
    // The fixture carries both an id of 77 and a msg_id. The record is known by msg_id, and the
    // other number must not take its place.
    QCOMPARE(item->id, u"m1"_s);
    // An empty client_msg_id in the JSON counts as none.
    QVERIFY(!item->clientMsgId);
    QVERIFY(item->isMe);
    QVERIFY(item->isDeleted);
    QVERIFY(item->isEdited);
    QVERIFY(item->editedAt);
    QVERIFY(item->replyTo);
    // The parentheses around the expected value are needed: the preprocessor would otherwise split
    // the braces at their commas and hand QCOMPARE too many arguments.
    QCOMPARE(*item->replyTo, (nimbrel::ReplyInfo{u"m0"_s, u"Bo"_s, u"earlier"_s}));
    QCOMPARE(item.reactionList().size(), 1);
    QCOMPARE(item.reactionList().first().userName, u"Bo"_s);
    QVERIFY(!MessageItem::fromApiMessage(wireMessage(R"({"msg_id":"m1","sender_id":"u2"})"), kMessageItemMe)
                 ->isMe);

    // A quote of the user's own message says so, whatever name the server gave its sender.
    const MessageItem quotingMine = MessageItem::fromApiMessage(
        wireMessage(R"({"msg_id":"m2","sender_id":"u2","reply_to":{"msg_id":"m1","sender_id":"u-me",)"
                    R"("sender_name":"Alice Chen","content":"hi"}})"),
        kMessageItemMe);
    // The outer message is from u2, so isMe is false for it. fromMe must therefore come from the
    // quote's own sender_id.
    QVERIFY(quotingMine->replyTo && quotingMine->replyTo->fromMe);
}

// Takes one fully filled message through the store mapping and back. The model is checked first,
// so that a field lost on the way out is not mistaken for one lost on the way in.
void TestMessageItem::storedAndReadBackIsTheSameMessage()
{
    const MessageItem item = MessageItem::fromApiMessage(
        wireMessage(R"({"msg_id":"m1","client_msg_id":"e1","chat_id":"c1","seq":9,"sender_id":"u2",)"
                    R"("sender_name":"Bo","sender_avatar":"https://cdn.example.org/a.png","type":5,)"
                    R"("content":{"file":{"url":"/f.pdf","name":"f.pdf","size":7}},)"
                    R"("reply_to":{"msg_id":"m0","sender_name":"Ann","content":"earlier"},)"
                    R"("reactions":[{"emoji":"👍","user_id":"u2","user_name":"Bo",)"
                    R"("created_at":"2026-01-15T08:00:00Z"}],"status":2,"is_edited":true,)"
                    R"("created_at":"2026-01-15T07:00:00Z","edited_at":"2026-01-15T07:30:00Z"})"),
        kMessageItemMe);
    // Wire kind 5 and wire status 2 must arrive as the store's own File and Delivered codes, the
    // file's address as remoteUrl and the quoted message's id as replyToId.
    const MessageModel model = nimbrel::buildMessageModel(item);
    QCOMPARE(model.type, MsgType::File);
    QCOMPARE(model.status, MsgStatus::Delivered);
    QCOMPARE(model.remoteUrl, std::optional<QString>(u"/f.pdf"_s));
    QCOMPARE(model.replyToId, std::optional<QString>(u"m0"_s));
    QVERIFY(!model.forwardFrom);

    const MessageItem back = nimbrel::messageModelToItem(model);
    // The quoted sender's name is not stored; everything else comes back.
    QCOMPARE(back->replyTo->senderName, QString());
    QCOMPARE(back->replyTo->content, u"earlier"_s);
    QCOMPARE(back.reactionList(), item.reactionList());
    QVERIFY(back->isEdited);
    // The two records cannot be equal as they stand: the quote has lost its sender's name, and
    // reactions are compared by pointer, as equalityComparesSharedPartsByIdentity shows. Both were
    // compared by value above, so the original parts are put back here and equality then speaks
    // for the other fields.
    const MessageItem restored = back.copyWith({.replyTo = item->replyTo, .reactions = item->reactions});
    QCOMPARE(restored, item);
}

// The stored kind does not settle what a row is shown as. The id's prefix, the outgoing flag and
// the JSON in the text decide together, and the rows take these conditions away in turn to show
// that the stored kind then stands.
void TestMessageItem::correctsStoredKinds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<int>("type");

    const int text = int(MsgType::Text);
    const int image = int(MsgType::Image);
    const QString packet = uR"({"red_packet_id":"r1","total_amount":5})"_s;
    const QString transfer = uR"({"receiver_id":"u2","amount":3})"_s;
    QTest::newRow("own red packet entry")
        << u"rp:9"_s << text << packet << true << int(MessageItemType::RedPacket);
    // The amount is enough for a red packet under a local_rp_ id; no red_packet_id is needed.
    QTest::newRow("own local red packet")
        << u"local_rp_1"_s << text << uR"({"total_amount":1})"_s << true << int(MessageItemType::RedPacket);
    QTest::newRow("own transfer entry")
        << u"tf:3"_s << text << transfer << true << int(MessageItemType::Transfer);
    QTest::newRow("own local transfer")
        << u"local_tf_2"_s << text << transfer << true << int(MessageItemType::Transfer);
    QTest::newRow("transfer without an amount stays text")
        << u"tf:3"_s << text << uR"({"receiver_id":"u2"})"_s << true << int(MessageItemType::Text);
    // The same JSON as in the first row. From a peer and under an ordinary id it stays the text
    // that was typed.
    QTest::newRow("a peer's JSON text stays text")
        << u"m-17"_s << text << packet << false << int(MessageItemType::Text);
    // Own and with valid transfer JSON, but the id has neither the tf: nor the local_tf_ prefix,
    // so the user's own typed JSON stays text.
    QTest::newRow("an own ordinary text stays text")
        << u"m-18"_s << text << transfer << true << int(MessageItemType::Text);
    QTest::newRow("broken JSON stays text")
        << u"rp:9"_s << text << u"{\"red_packet_id\":"_s << true << int(MessageItemType::Text);
    // An album has no stored code of its own and is kept as a picture whose text is the album.
    // Reading it back depends on at least one item: with an empty list, as in the next row, the
    // picture stays a picture.
    QTest::newRow("picture with album JSON is an album")
        << u"m-3"_s << image << uR"({"items":[{"url":"/a.jpg","video":false}]})"_s << false
        << int(MessageItemType::Album);
    QTest::newRow("picture with an empty album stays a picture")
        << u"m-4"_s << image << uR"({"items":[]})"_s << false << int(MessageItemType::Image);
}

void TestMessageItem::correctsStoredKinds()
{
    QFETCH(QString, id);
    QFETCH(int, storedType);
    QFETCH(QString, content);
    QFETCH(bool, outgoing);
    QFETCH(int, type);

    MessageModel model = storedText(id, content, outgoing);
    model.type = MsgType(storedType);
    QCOMPARE(int(nimbrel::messageModelToItem(model)->type), type);
}

// One bad element costs the whole list: a valid reaction followed by the number 3 gives 0, not 1.
// An unreadable time is the exception, where the reaction stays and takes the current time.
void TestMessageItem::unreadableStoredReactionsAreNone_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("count");

    QTest::newRow("two") << uR"([{"emoji":"👍","user_id":"a"},{"emoji":"🎉","user_id":"b"}])"_s << 2;
    QTest::newRow("not JSON") << u"[{"_s << 0;
    QTest::newRow("not a list") << uR"({"emoji":"👍"})"_s << 0;
    QTest::newRow("an element is not an object") << uR"([{"emoji":"👍"}, 3])"_s << 0;
    QTest::newRow("a text of another kind") << uR"([{"emoji":5}])"_s << 0;
    QTest::newRow("an unreadable time is now") << uR"([{"emoji":"👍","created_at":"soon"}])"_s << 1;
}

void TestMessageItem::unreadableStoredReactionsAreNone()
{
    QFETCH(QString, stored);
    QFETCH(int, count);

    MessageModel model = storedText(u"m1"_s, u"hi"_s, false);
    model.reactions = stored;
    const MessageItem item = nimbrel::messageModelToItem(model);
    QCOMPARE(item.reactionList().size(), count);
    // The row with the unreadable time is the one that expects a single reaction, so this
    // condition picks it out without another column.
    if (count == 1) {
        QCOMPARE(item.reactionList().first().createdAt, m_clock.now());
    }
}

// An absent field passed to copyWith means "keep what is there". It follows that copyWith cannot
// empty a field, which is shown here for the client id and the local path.
void TestMessageItem::copyWithSetsButNeverClears()
{
    MessageModel sending = storedText(u"e1"_s, u"hi"_s, true);
    sending.status = MsgStatus::Sending;
    sending.localPath = u"/tmp/a.jpg"_s;
    // A send that did not finish in the run that stored it shows as failed.
    const MessageItem failed = nimbrel::messageModelToItem(sending);
    QCOMPARE(failed->status, MessageStatus::Failed);

    // What happens when a send is confirmed: the server's id replaces the temporary one, which
    // moves to clientMsgId. The local path is not mentioned and must survive, as the checks below
    // show.
    const MessageItem sent =
        failed.copyWith({.id = u"m1"_s, .clientMsgId = u"e1"_s, .status = MessageStatus::Sent});
    QCOMPARE(sent->id, u"m1"_s);
    QCOMPARE(sent->clientMsgId, std::optional<QString>(u"e1"_s));
    const MessageItem same = sent.copyWith({.clientMsgId = std::nullopt, .localPath = std::nullopt});
    QCOMPARE(same->clientMsgId, std::optional<QString>(u"e1"_s));
    QCOMPARE(same->localPath, std::optional<QString>(u"/tmp/a.jpg"_s));
    // An empty client id is none, in the constructor and in copyWith.
    QVERIFY(!MessageItem({.id = u"x"_s, .clientMsgId = u""_s})->clientMsgId);
    // The empty id is first turned into none, and none means keep, so e1 remains.
    QCOMPARE(sent.copyWith({.clientMsgId = u""_s})->clientMsgId, std::optional<QString>(u"e1"_s));
}

// Sharing one reactions list makes two records equal; a separate list with the same contents does
// not. Code that wants an unchanged message to compare equal must hand on the same pointer instead
// of rebuilding the list.
void TestMessageItem::equalityComparesSharedPartsByIdentity()
{
    const auto reactions = std::make_shared<const MessageItem::Reactions>(
        MessageItem::Reactions{{u"👍"_s, u"u2"_s, u"Bo"_s, m_clock.now()}});
    const MessageItem a({.id = u"m1"_s, .seq = 2, .reactions = reactions});
    const MessageItem b({.id = u"m1"_s, .seq = 2, .reactions = reactions});
    QCOMPARE(a, b);
    // Equal records must hash alike, or a QSet or QHash would hold the same message twice.
    QCOMPARE(qHash(a), qHash(b));
    const MessageItem copied =
        a.copyWith({.reactions = std::make_shared<const MessageItem::Reactions>(*reactions)});
    QVERIFY(!(copied == a));
    QVERIFY(!(a.copyWith({.content = u"edited"_s}) == a));
    // No reactions at all compare equal, however they were made.
    QCOMPARE(MessageItem({.id = u"m2"_s}),
             MessageItem({.id = u"m2"_s, .reactions = std::make_shared<const MessageItem::Reactions>()}));
}

// The text is compared as a string, so the order of keys is part of the check: url, thumb, w, h,
// video, dur. The second item has nothing set but its url; its unset fields are left out, while
// video is written even when false.
void TestMessageItem::albumContentEncodesInKeyOrder()
{
    const AlbumContent album{
        .caption = u""_s,
        .items = {{.url = u"/a.jpg"_s, .thumb = u"/t.jpg"_s, .w = 4, .h = 3, .video = true, .dur = 70},
                  {.url = u"/b.jpg"_s}}};
    QCOMPARE(album.encode(),
             uR"({"items":[{"url":"/a.jpg","thumb":"/t.jpg","w":4,"h":3,"video":true,"dur":70},)"
             uR"({"url":"/b.jpg","video":false}]})"_s);
    // The empty caption was not written, so decoding gives an album without a caption. That is why
    // the expected value is built from the items alone.
    QCOMPARE(AlbumContent::tryDecode(album.encode()),
             std::optional<AlbumContent>(AlbumContent{.items = album.items}));
    const AlbumContent captioned{.caption = u"Trip"_s};
    QCOMPARE(captioned.encode(), uR"({"caption":"Trip","items":[]})"_s);
}

// Tells missing fields from wrong ones. An item without a url is still an item with default
// values, while a width given as "wide" makes the whole text unreadable, not just that item.
void TestMessageItem::albumContentDecodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("items");

    QTest::newRow("empty") << u""_s << false << 0;
    QTest::newRow("not JSON") << u"{items"_s << false << 0;
    QTest::newRow("a list") << u"[]"_s << false << 0;
    QTest::newRow("no items") << uR"({"caption":"c"})"_s << true << 0;
    QTest::newRow("item without url or video") << uR"({"items":[{"w":2}]})"_s << true << 1;
    QTest::newRow("items not a list") << uR"({"items":{}})"_s << false << 0;
    QTest::newRow("an item of another kind") << uR"({"items":[3]})"_s << false << 0;
    QTest::newRow("a width of another kind") << uR"({"items":[{"url":"/a","w":"wide"}]})"_s << false << 0;
}

void TestMessageItem::albumContentDecodes()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(int, items);

    // Twice: the second answer comes from the memo and must be the same.
    for (int round = 0; round < 2; ++round) {
        const std::optional<AlbumContent> album = AlbumContent::tryDecode(text);
        QCOMPARE(album.has_value(), readable);
        if (album) {
            QCOMPARE(album->items.size(), items);
            for (const auto &item : album->items) {
                // The row with an item in it gives neither url nor video, so the defaults are what
                // must appear here.
                QCOMPARE(item.url, QString());
                QVERIFY(!item.video);
            }
        }
    }
}

NIMBREL_TEST_MAIN(TestMessageItem)
#include "tst_message_item.moc"
