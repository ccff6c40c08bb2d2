/*
 * Checks the translations between a message kind and the codes that stand for it: the server's
 * number, the code stored with a message and the code stored on a conversation's row. Tables list
 * the pairs, and their checking slots translate in both directions, so a code that reads correctly
 * but is written back as another one is caught. Size checks and a walk over the whole enum make a
 * newly added kind or code fail until it has been given its place. The last pair checks which
 * words stand for a message: its text, its file name or a label.
 */
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/models/message.h>
#include <core/services/storage/models/chat_model.h>
#include <core/services/storage/models/message_model.h>
#include <features/chat/utils/message_kind.h>

#include <QTest>

using namespace Qt::StringLiterals;

using nimbrel::MessageItemType;
using nimbrel::storage::MessageType;
using nimbrel::storage::MsgType;
using K = nimbrel::MessageItemType;

// Lets a KindLabel be a column of a test table, whose cells are held as QVariant. The macro has to
// stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(nimbrel::KindLabel)

// One kind of message for every screen; the server's codes and the store's codes meet it in one
// table, and each code reads as its kind and is written back as the same code.
class TestMessageKind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wireCodes_data();
    void wireCodes();
    void everyKindHasOneWireCodeOrNone();
    void storedMessageCodes_data();
    void storedMessageCodes();
    void storedRowCodes_data();
    void storedRowCodes();
    void kindsWithoutARowCodeAreStoredAsText_data();
    void kindsWithoutARowCodeAreStoredAsText();
    void labelsNameTheMessage_data();
    void labelsNameTheMessage();
};

void TestMessageKind::wireCodes_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<MessageItemType>("kind");
    QTest::addColumn<MessageItemType>("listKind"); // the conversation list's reading of a last message
    QTest::addColumn<bool>("roundTrip");           // the kind is written back as this code

    namespace W = nimbrel::wire::WireMessageType;
    QTest::newRow("1 text") << W::kText << K::Text << K::Text << true;
    QTest::newRow("2 image") << W::kImage << K::Image << K::Image << true;
    QTest::newRow("3 video") << W::kVideo << K::Video << K::Video << true;
    QTest::newRow("4 voice") << W::kVoice << K::Voice << K::Voice << true;
    QTest::newRow("5 file") << W::kFile << K::File << K::File << true;
    QTest::newRow("8 sticker") << W::kSticker << K::Sticker << K::Sticker << true;
    QTest::newRow("10 contact card") << W::kContactCard << K::Contact << K::Contact << true;
    QTest::newRow("11 call record") << W::kCallRecord << K::Call << K::Call << true;
    QTest::newRow("12 red packet") << W::kRedPacket << K::RedPacket << K::RedPacket << true;
    QTest::newRow("13 transfer") << W::kTransfer << K::Transfer << K::Transfer << true;
    QTest::newRow("20 album") << W::kAlbum << K::Album << K::Album << true;
    QTest::newRow("99 system") << W::kSystem << K::System << K::System << true;
    // A message with an old location code shows its text; the list still names it a location.
    QTest::newRow("6 old location") << qint64(6) << K::Text << K::Location << false;
    QTest::newRow("7 old location") << qint64(7) << K::Text << K::Location << false;
    // Neighbours of known codes, plus 2 to the 40th (1099511627776), which needs the 64-bit
    // column. An unknown code reads as text but text is written as 1, hence false in the last
    // column.
    for (const qint64 unknown : {qint64(0), qint64(-1), qint64(9), qint64(14), qint64(19), qint64(21),
                                 qint64(98), qint64(100), qint64(1) << 40}) {
        QTest::addRow("%lld unknown is text", unknown) << unknown << K::Text << K::Text << false;
    }
}

void TestMessageKind::wireCodes()
{
    QFETCH(qint64, code);
    QFETCH(MessageItemType, kind);
    QFETCH(MessageItemType, listKind);
    QFETCH(bool, roundTrip);

    QCOMPARE(nimbrel::messageKindFromWire(code), kind);
    // The list's reading differs from the message's own for 6 and 7, which is why it is a function
    // and a column of its own.
    QCOMPARE(nimbrel::lastMessageKindFromWire(code), listKind);
    // Compared with the flag instead of being required, because some codes are read but not
    // written. For 6 the kind is Text, whose code is 1, so the comparison gives false as the row
    // expects. A kind without a code yields an empty optional, which equals no number.
    QCOMPARE(nimbrel::wireCodeOf(kind) == code, roundTrip);
}

// Walks the enum by number from 0 to the count, so the kinds must be numbered without gaps. A new
// kind fails here until it has a wire code or is listed among those that do not travel.
void TestMessageKind::everyKindHasOneWireCodeOrNone()
{
    // Kinds only an older client's stored records hold never travel.
    const QList<MessageItemType> storedOnly{K::Audio, K::Gif, K::Location, K::Poll};
    for (int i = 0; i < nimbrel::kMessageItemTypeCount; ++i) {
        const auto kind = MessageItemType(i);
        const std::optional<qint64> code = nimbrel::wireCodeOf(kind);
        QCOMPARE(!code.has_value(), storedOnly.contains(kind));
        if (code) {
            // Going back from the code must give the same kind, so two kinds cannot share a code.
            QCOMPARE(nimbrel::messageKindFromWire(*code), kind);
        }
    }
}

void TestMessageKind::storedMessageCodes_data()
{
    QTest::addColumn<MsgType>("code");
    QTest::addColumn<MessageItemType>("kind");

    const QList<std::pair<MsgType, MessageItemType>> rows{
        {MsgType::Text, K::Text},         {MsgType::Image, K::Image},
        {MsgType::Video, K::Video},       {MsgType::Audio, K::Audio},
        {MsgType::Voice, K::Voice},       {MsgType::File, K::File},
        {MsgType::Sticker, K::Sticker},   {MsgType::Gif, K::Gif},
        {MsgType::Location, K::Location}, {MsgType::Contact, K::Contact},
        {MsgType::Poll, K::Poll},         {MsgType::System, K::System},
        {MsgType::Call, K::Call},         {MsgType::RedPacket, K::RedPacket},
        {MsgType::Transfer, K::Transfer},
    };
    // Guards the table itself: a code added to the store's enum but not to the rows above fails
    // here instead of going untested.
    QCOMPARE(rows.size(), nimbrel::storage::kMsgTypeCount);
    for (const auto &[code, kind] : rows) {
        QTest::addRow("%d %s", int(code), qPrintable(nimbrel::storage::valueName(code))) << code << kind;
    }
}

void TestMessageKind::storedMessageCodes()
{
    QFETCH(MsgType, code);
    QFETCH(MessageItemType, kind);

    // Both directions are checked for each row, which makes the mapping one to one over the
    // store's codes.
    QCOMPARE(nimbrel::messageKindFromStore(code), kind);
    QCOMPARE(nimbrel::storedMsgTypeOf(kind), code);
    // The bytes of a stored record keep the code's position.
    QCOMPARE(int(code), int(kind));
}

// The conversation row knows fewer kinds than the message store: Gif, Poll, RedPacket and Transfer
// have no code here. kindsWithoutARowCodeAreStoredAsText covers those.
void TestMessageKind::storedRowCodes_data()
{
    QTest::addColumn<MessageType>("code");
    QTest::addColumn<MessageItemType>("kind");

    const QList<std::pair<MessageType, MessageItemType>> rows{
        {MessageType::Text, K::Text},       {MessageType::Image, K::Image},
        {MessageType::Video, K::Video},     {MessageType::Audio, K::Audio},
        {MessageType::Voice, K::Voice},     {MessageType::File, K::File},
        {MessageType::Sticker, K::Sticker}, {MessageType::Location, K::Location},
        {MessageType::Contact, K::Contact}, {MessageType::System, K::System},
        {MessageType::Call, K::Call},
    };
    QCOMPARE(rows.size(), nimbrel::storage::kMessageTypeCount);
    for (const auto &[code, kind] : rows) {
        QTest::addRow("%d %s", int(code), qPrintable(nimbrel::storage::valueName(code))) << code << kind;
    }
}

// Unlike storedMessageCodes, this asks nothing about the numeric positions of the codes, only that
// reading and writing agree.
void TestMessageKind::storedRowCodes()
{
    QFETCH(MessageType, code);
    QFETCH(MessageItemType, kind);

    QCOMPARE(nimbrel::lastMessageKindFromStore(code), kind);
    QCOMPARE(nimbrel::storedLastMessageTypeOf(kind), code);
}

// The fallback to text concerns the conversation's row alone. The message itself keeps its exact
// code, apart from the album, so the kind is not lost.
void TestMessageKind::kindsWithoutARowCodeAreStoredAsText_data()
{
    QTest::addColumn<MessageItemType>("kind");
    QTest::addColumn<MsgType>("messageCode");

    // An album is stored as a picture whose text is the album (the reader turns it back).
    QTest::newRow("album") << K::Album << MsgType::Image;
    QTest::newRow("gif") << K::Gif << MsgType::Gif;
    QTest::newRow("poll") << K::Poll << MsgType::Poll;
    QTest::newRow("red packet") << K::RedPacket << MsgType::RedPacket;
    QTest::newRow("transfer") << K::Transfer << MsgType::Transfer;
}

void TestMessageKind::kindsWithoutARowCodeAreStoredAsText()
{
    QFETCH(MessageItemType, kind);
    QFETCH(MsgType, messageCode);

    QCOMPARE(nimbrel::storedLastMessageTypeOf(kind), MessageType::Text);
    QCOMPARE(nimbrel::storedMsgTypeOf(kind), messageCode);
}

// A label says where the words come from. Content prefers the message's text, Label ignores it,
// FileName takes the file's name, and when the preferred source is blank the label steps in.
void TestMessageKind::labelsNameTheMessage_data()
{
    QTest::addColumn<nimbrel::KindLabel>("label");
    QTest::addColumn<QString>("content");
    QTest::addColumn<std::optional<QString>>("fileName");
    QTest::addColumn<QString>("expected");

    using nimbrel::KindLabel;
    using N = nimbrel::NamedBy;
    // The expected words go through the same translation as the tested ones, so the rows hold in
    // whichever language is active.
    const QString photo = nimbrel::tr(u"photo"_s);
    const QString file = nimbrel::tr(u"file"_s);
    QTest::newRow("the text first") << KindLabel{u"photo", N::Content} << u"  sunset "_s
                                    << std::optional<QString>() << u"sunset"_s;
    QTest::newRow("blank text: the label")
        << KindLabel{u"photo", N::Content} << u"  "_s << std::optional<QString>() << photo;
    QTest::newRow("the label alone") << KindLabel{u"photo", N::Label} << u"caption"_s
                                     << std::optional<QString>() << photo;
    // The icon is put before the name with one space between. The message's text, x here, plays no
    // part for a file.
    QTest::newRow("the file's name after the icon") << KindLabel{u"file", N::FileName, u"📎"} << u"x"_s
                                                    << std::optional<QString>(u"a.pdf"_s) << u"📎 a.pdf"_s;
    QTest::newRow("no file name: the label")
        << KindLabel{u"file", N::FileName} << u"x"_s << std::optional<QString>(u""_s) << file;
    // Marked verbatim, so the expected text is GIF itself and not its translation.
    QTest::newRow("verbatim") << KindLabel{u"GIF", N::Label, nullptr, true} << u""_s
                              << std::optional<QString>() << u"GIF"_s;
}

void TestMessageKind::labelsNameTheMessage()
{
    QFETCH(nimbrel::KindLabel, label);
    QFETCH(QString, content);
    QFETCH(std::optional<QString>, fileName);
    QFETCH(QString, expected);

    QCOMPARE(nimbrel::labelText(label, content, fileName), expected);
}

NIMBREL_TEST_MAIN(TestMessageKind)
#include "tst_message_kind.moc"
