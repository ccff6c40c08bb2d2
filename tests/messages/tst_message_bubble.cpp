/*
 * Builds message bubbles from hand-made messages and checks their layout, colours, gestures and
 * picture loading. Before each test init() sets up a fresh fake platform, a local server with
 * alice signed in and a container whose API client holds her token; cleanup() takes them down in
 * reverse. Most tests change the fields from messageBubbleBase(), wrap the message in Inputs and
 * pass it to shown(), which gives the bubble its height before events are sent or rects read.
 * Bubbles of one test share the container's picture cache, so its decode count covers them
 * together. Loads finish through the event loop, so picture tests wait for a state instead of
 * reading it once.
 */
#include "support/busy_core.h"
#include "support/fake_platform.h"
#include "support/manual_clock.h"
#include "support/scoped_container.h"
#include "support/screenshots.h"
#include "support/server/backend.h"
#include "support/server/demo_data.h"
#include "support/server/sticker_routes.h"
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/i18n/app_localizations.h>
#include <core/services/api/api_client.h>
#include <core/services/api/models/message.h>
#include <core/theme/app_theme.h>
#include <core/theme/theme_service.h>
#include <core/utils/json.h>
#include <core/widgets/overlay_host.h>
#include <features/chat/utils/album_content.h>
#include <features/messages/widgets/album_bubble/file_presence.h>
#include <features/messages/widgets/message_bubble/cached_picture_view.h>
#include <features/messages/widgets/message_bubble/chat_picture.h>
#include <features/messages/widgets/message_bubble/chat_picture_cache.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>
#include <features/messages/widgets/reply_preview/reply_edit_strip.h>
#include <features/messages/widgets/reply_preview/reply_preview.h>
#include <features/stickers/widgets/sticker_pack_sheet.h>
#include <shared/widgets/avatar_widget.h>
#include <shared/widgets/sticker_view.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace nimbrel;
using namespace nimbrel::test;

namespace {

// The size checks are worked out from this width: three quarters of it is 480 pixels, seven tenths
// is 448. Changing it shifts the ranges that the layout tests compute and the spots outside the
// bubble that the gesture tests press.
constexpr int kRowWidth = 640;
// Given in local time, so the label reads 08:42 in whatever time zone the test runs.
const QDateTime kMessageBubbleAt(QDate(2026, 1, 15), QTime(8, 42), Qt::LocalTime);

// A confirmed message that has been read, from Bob or, with own, from the user. The sender's id
// and isMe are separate fields and are set together here; a test that changes one of them has to
// keep the other in step. The fields come back by value, so a test can alter them freely before
// making the item.
MessageItem::Fields messageBubbleBase(bool own = false)
{
    MessageItem::Fields f;
    f.id = u"m1"_s;
    f.chatId = u"c1"_s;
    f.senderId = own ? u"me"_s : u"u-bob"_s;
    f.senderName = own ? u"Me"_s : u"Bob"_s;
    f.isMe = own;
    f.status = MessageStatus::Read;
    f.createdAt = kMessageBubbleAt;
    f.seq = 10;
    return f;
}

// Leaves the type at its default. The content then decides the bubble: the emoji tests pass
// through here and still get an emoji bubble.
MessageItem messageBubbleText(const QString &content, bool own = false)
{
    MessageItem::Fields f = messageBubbleBase(own);
    f.content = content;
    return MessageItem(f);
}

MessageItem messageBubbleOfType(MessageItemType type, const QString &content, bool own = false)
{
    MessageItem::Fields f = messageBubbleBase(own);
    f.type = type;
    f.content = content;
    return MessageItem(f);
}

// The white diagonal keeps the picture from being one flat colour. Painting is ended before the
// image is encoded, so the line is in the bytes.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(0, 0, size.width(), size.height());
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture the cache gives, into `out` (a null image when the cache ended first).
QCoro::Task<> loadPictureInto(ChatPictureCache &cache, MediaSource source, int decodeWidth,
                              std::optional<QImage> &out)
{
    // The task is held in a named variable, so it lives in this coroutine's frame while the load
    // is awaited.
    QCoro::Task<std::optional<QImage>> loading = cache.load(std::move(source), decodeWidth);
    const std::optional<QImage> image = co_await loading;
    // Until this line `out` is empty, which means still loading. A load that ended without a
    // picture stores a null image, so a waiting test can tell finished from unfinished. Both
    // `cache` and `out` are references and must outlive the returned task.
    out = image.value_or(QImage());
}

// A bubble laid out in a row of the conversation's width.
std::unique_ptr<MessageBubble> shown(MessageBubble::Inputs inputs, int width = kRowWidth)
{
    // The bubble is a top-level widget here, with no layout to size it, so it has to be given the
    // height it asks for at this width. A test that later changes the inputs of such a bubble must
    // resize it again. show() does not wait for the window to appear on screen.
    auto bubble = std::make_unique<MessageBubble>(std::move(inputs));
    bubble->resize(width, bubble->heightForWidth(width));
    bubble->show();
    return bubble;
}

// Leaves the other inputs at their defaults: no callbacks and no sender info. Tests switch on just
// what they check.
MessageBubble::Inputs messageBubbleInputsFor(const MessageItem &item)
{
    MessageBubble::Inputs in;
    in.message = item;
    return in;
}

// Rects are in fractions of a pixel while test mouse events take whole ones, so the centre is
// rounded.
QPoint centerOf(const QRectF &r)
{
    return r.center().toPoint();
}

} // namespace

// The message bubble as a widget: which bubble each message gets, its layout rules, the gestures it
// hands to its host, pictures from the local server, and screenshots of every kind.
class TestMessageBubble : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void kinds_data();
    void kinds();
    void unconfirmedMessageShowsNoTime();
    void columnWidthFollowsTheAvatarColumn();
    void emojiSquares_data();
    void emojiSquares();
    void linksAreFoundAndColoured();
    void reactionsMakeOneChipPerEmoji();
    void longPressHandsOverTheGlobalPosition();
    void rightClickAndDoubleClick();
    void quoteTapAndCallBack();
    void callButtonIsInertWithoutCallback();
    void avatarLongPress();
    void stickerTapOpensItsPack();
    void stickerWithoutPackIsInert();
    void readOnlyIgnoresThePointer();
    void imageTapAsksForTheViewer();
    void servedPictureLoads();
    void captionShowsWhileThePictureLoads();
    void localPhotosDecodeAtTheirWidth_data();
    void localPhotosDecodeAtTheirWidth();
    void pictureDecodesWhileEveryCoreIsBusy();
    void keptPictureFollowsTheBubble();
    void rebindKeepsTheChildViewsItNeeds();
    void pictureDecodedOutOfSightNeedsNoFade();
    void missingPictureShowsTheBrokenBox();
    void undecodableLocalCopyFallsBackToTheServer();
    void pictureViewDecodesForItsWidth();
    void signOutDuringALoadLeavesTheFileAlone();
    void replyEditStrip();
    void demoConversationShowsEveryKind();
    void screenshots_data();
    void screenshots();

private:
    // Returns the server path of the stored file, ready to be a message's mediaUrl. Where a full
    // address is needed, the test puts the server's origin in front.
    QString storePicture(const QString &name, QSize size, QColor color);

    // Stays null unless a test needs to control time; init() does not create it. The members are
    // declared so that their own destruction would follow the same order as cleanup(): container,
    // server, platform, clock.
    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ScopedContainer> m_container;
};

void TestMessageBubble::init()
{
    // Language and theme are set again before each test and each data row, since both are global
    // to the process. Without this the dark row of screenshots() would leave its theme to whatever
    // runs next.
    AppLocalizations::setCurrent(AppLanguage::en);
    ThemeService::instance().attachToApplication();
    ThemeService::instance().setThemeMode(ThemeMode::Light);
    m_platform = std::make_unique<FakePlatform>();
    m_server = std::make_unique<TestServer>();
    // The token comes from the server, so the server has to exist before the container's API
    // client can be given it.
    const QString token = m_server->signIn(u"alice"_s);
    m_container = std::make_unique<ScopedContainer>();
    m_container->read(apiClientProvider).setToken(token);
}

void TestMessageBubble::cleanup()
{
    // The container goes first, while the server and the platform its services were working with
    // still exist. The clock goes last and is often null, which reset() accepts.
    m_container.reset();
    m_server.reset();
    m_platform.reset();
    m_clock.reset();
}

QString TestMessageBubble::storePicture(const QString &name, QSize size, QColor color)
{
    return m_server->backend().storeFile(u"image"_s, name, png(size, color), "image/png");
}

void TestMessageBubble::kinds_data()
{
    // The column names have to match the names used by QFETCH and QTEST in kinds(), and the types
    // have to match too; otherwise Qt Test stops the function.
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<nimbrel::BubbleKind>("kind");

    using T = MessageItemType;
    using K = nimbrel::BubbleKind;
    // Written by the app's own encoder, so this row follows the album format if it changes. One
    // item with an address is enough for an album; the rows with no items or with other text
    // expect a plain image.
    const QString album = AlbumContent{.caption = {}, .items = {{.url = u"/uploads/a.jpg"_s}}}.encode();
    QTest::newRow("text") << T::Text << u"Hello"_s << K::Text;
    QTest::newRow("emoji-only text") << T::Text << u"👍"_s << K::Emoji;
    QTest::newRow("system falls back to text") << T::System << u"Alice joined"_s << K::Text;
    QTest::newRow("location falls back to text") << T::Location << u"Here"_s << K::Text;
    QTest::newRow("contact") << T::Contact << u"Mei"_s << K::Contact;
    QTest::newRow("call") << T::Call << u"通话时长 1:05"_s << K::Call;
    QTest::newRow("sticker") << T::Sticker << u"Party"_s << K::Sticker;
    // The image, video, voice and file rows carry neither content nor address: the type alone has
    // to be enough to pick the bubble.
    QTest::newRow("image") << T::Image << QString() << K::Image;
    QTest::newRow("album that is not album text: image") << T::Album << u"not json"_s << K::Image;
    QTest::newRow("album without items: image") << T::Album << u"{\"items\":[]}"_s << K::Image;
    QTest::newRow("album") << T::Album << album << K::Album;
    QTest::newRow("video") << T::Video << QString() << K::Video;
    QTest::newRow("voice") << T::Voice << QString() << K::Voice;
    QTest::newRow("file") << T::File << QString() << K::File;
    // Red packets and transfers share one kind of bubble. The content holds just an id, which has
    // to be enough to build and paint the card.
    QTest::newRow("red packet: live card") << T::RedPacket << u"{\"id\":\"1\"}"_s << K::Wallet;
    QTest::newRow("transfer: live card") << T::Transfer << u"{\"id\":\"1\"}"_s << K::Wallet;
}

void TestMessageBubble::kinds()
{
    QFETCH(MessageItemType, type);
    QFETCH(QString, content);
    auto bubble = shown(messageBubbleInputsFor(messageBubbleOfType(type, content)));
    // QTEST reads the expected value from the row's "kind" column itself, which is why it is not
    // fetched above.
    QTEST(bubble->kind(), "kind");
    QVERIFY(bubble->height() > 0);
    // Grabbing runs the paint code of this kind into a pixmap, so each row also covers drawing.
    QVERIFY(!bubble->grab().isNull());
}

void TestMessageBubble::unconfirmedMessageShowsNoTime()
{
    MessageItem::Fields f = messageBubbleBase(true);
    f.content = u"On its way"_s;
    // An echo is a message the server has not confirmed: sequence number 0 and the status Sending.
    // It must show no time at all, not a provisional one.
    f.seq = 0;
    f.status = MessageStatus::Sending;
    auto echo = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(echo->timeText(), QString());
    // Number and status change together, as they do once a message is confirmed. The same fields
    // are reused, so nothing else differs between the two bubbles.
    f.seq = 11;
    f.status = MessageStatus::Sent;
    auto sent = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(sent->timeText(), u"08:42"_s);
    // The echo still keeps room for its mark: both bubbles are as wide.
    QCOMPARE(echo->bubbleRect().width(), sent->bubbleRect().width());
}

void TestMessageBubble::columnWidthFollowsTheAvatarColumn()
{
    // 400 characters cannot fit on one line, so the bubble grows to its widest and the limit
    // itself can be measured. Without an avatar that is 640 × 0.75 = 480, with half a pixel for
    // rounding. The lower bound of 448 is the limit with an avatar, so a bubble using the narrower
    // column fails here.
    const QString longText = QString(u"word "_s).repeated(80);
    MessageBubble::Inputs plain = messageBubbleInputsFor(messageBubbleText(longText));
    auto without = shown(plain);
    QVERIFY(!without->avatar());
    QVERIFY(without->bubbleRect().width() <= kRowWidth * 0.75 + 0.5);
    QVERIFY(without->bubbleRect().width() > kRowWidth * 0.70);

    MessageBubble::Inputs group = messageBubbleInputsFor(messageBubbleText(longText));
    // Asking for sender info brings the avatar column, and the limit drops to 640 × 0.70 = 448.
    // The bubble then starts at 48: a margin of 8, the avatar's 32 and a gap of 8.
    group.showSenderInfo = true;
    auto with = shown(group);
    QVERIFY(with->avatar());
    QVERIFY(with->bubbleRect().width() <= kRowWidth * 0.70 + 0.5);
    QCOMPARE(with->bubbleRect().left(), 8.0 + 32 + 8);
    // The avatar sits on the last message of a run only; the sender line on the first.
    group.isLastInGroup = false;
    // shown() takes the inputs by value, so changing `group` from here on does not touch the
    // bubbles already made.
    auto first = shown(group);
    QVERIFY(!first->avatar());
    QVERIFY(!first->senderLineRect().isNull());
    group.isFirstInGroup = false;
    auto middle = shown(group);
    QVERIFY(middle->senderLineRect().isNull());
    // Inside a run the rows sit closer together.
    QVERIFY(middle->height() < first->height() - 6);
    // A row that continues a run leaves 2 pixels above its bubble, the first row of a run leaves
    // 8. Those 6 pixels and the missing sender line are why the middle row is more than 6 pixels
    // shorter. The first row's bubble still starts at 8 although it has a sender line, so that
    // line does not push the bubble down.
    QCOMPARE(middle->bubbleRect().top(), 2.0);
    QCOMPARE(first->bubbleRect().top(), 8.0);
}

void TestMessageBubble::emojiSquares_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("side");

    // The side shrinks as emoji are added: 100, 80, then 64 pixels. The row with three has a blank
    // at each end, which must neither count as a character nor turn the message into plain text.
    QTest::newRow("one") << u"👍"_s << 1 << 100.0;
    QTest::newRow("two") << u"👍🎉"_s << 2 << 80.0;
    QTest::newRow("three") << u" 👍👍👍 "_s << 3 << 64.0;
}

void TestMessageBubble::emojiSquares()
{
    QFETCH(QString, content);
    QFETCH(int, count);
    QFETCH(double, side);
    auto bubble = shown(messageBubbleInputsFor(messageBubbleText(content, true)));
    QCOMPARE(bubble->kind(), nimbrel::BubbleKind::Emoji);
    const QList<QRectF> squares = bubble->emojiSquares();
    QCOMPARE(squares.size(), count);
    for (const QRectF &square : squares) {
        QCOMPARE(square.width(), side);
    }
    // Own emoji sit on the right.
    QVERIFY(squares.last().right() <= kRowWidth - 8 + 0.5);
    // Together with the line above, the last square has to end between 572 and 632.5. The margin
    // on the right is 8 pixels, and a row of emoji laid out from the left would end far short of
    // 572.
    QVERIFY(squares.last().right() > kRowWidth - 8 - 60);
}

void TestMessageBubble::linksAreFoundAndColoured()
{
    MessageBubble::Inputs in =
        messageBubbleInputsFor(messageBubbleText(u"see https://example.org/docs now"_s, true));
    // The colours of text and links depend on the bubble's own colour and not just on the theme,
    // which stays light for both halves of this test. On this blue both are white.
    in.outgoingColor = QColor::fromRgb(0xFF2A7AF8);
    auto bubble = shown(in);
    QCOMPARE(bubble->colors().linkColor, QColor(Qt::white));
    QCOMPARE(bubble->colors().textColor, QColor(Qt::white));
    // Somewhere across the text's first line lies the link.
    const QRectF box = bubble->bubbleRect();
    QString found;
    // Walks along one line, 20 pixels below the bubble's top, in steps of 2 and stops at the first
    // hit. This way the test does not depend on how wide the font draws the words before the link.
    for (double x = box.left(); x < box.right() && found.isEmpty(); x += 2) {
        found = bubble->linkAt(QPointF(x, box.top() + 8 + 12));
    }
    QCOMPARE(found, u"https://example.org/docs"_s);
    // The same height but 14 pixels from the left, over the word in front of the link: text beside
    // a link must not count as part of it. The comparison above likewise shows that the word after
    // it is left out.
    QCOMPARE(bubble->linkAt(QPointF(box.left() + 14, box.top() + 20)), QString());

    // On a white bubble white text would vanish, so the text turns black and the link blue. The
    // message is still the user's own; the background is the one thing changed.
    in.outgoingColor = Qt::white;
    auto light = shown(in);
    QCOMPARE(light->colors().linkColor, QColor::fromRgb(0xFF007AFF));
    QCOMPARE(light->colors().textColor, QColor(Qt::black));
}

void TestMessageBubble::reactionsMakeOneChipPerEmoji()
{
    MessageItem::Fields f = messageBubbleBase();
    f.content = u"Lunch?"_s;
    // Three reactions with two emoji: the thumb from a and c, the heart from b. They make two
    // chips in the order in which each emoji first appears, so the thumb's chip comes first and
    // shows a count of 2, and the heart's has no count.
    f.reactions = std::make_shared<const MessageItem::Reactions>(
        MessageItem::Reactions{{u"👍"_s, u"a"_s, u"A"_s, kMessageBubbleAt},
                               {u"❤️"_s, u"b"_s, u"B"_s, kMessageBubbleAt},
                               {u"👍"_s, u"c"_s, u"C"_s, kMessageBubbleAt}});
    auto bubble = shown(messageBubbleInputsFor(MessageItem(f)));
    const QList<QRectF> chips = bubble->reactionChipRects();
    QCOMPARE(chips.size(), 2);
    // The chip with a count is wider than the one without.
    QVERIFY(chips[0].width() > chips[1].width());
    // The chips hang 4 pixels below the bubble, outside its rect but inside the column. Gestures
    // are taken by the column, so a press on a chip is still a press on the message.
    QCOMPARE(chips[0].top(), bubble->bubbleRect().bottom() + 4);
    QVERIFY(bubble->columnRect().contains(chips[1]));
}

void TestMessageBubble::longPressHandsOverTheGlobalPosition()
{
    // With the manual clock, time passes only through advance(), so the limit can be tested to the
    // millisecond: nothing after 499, the long press at exactly 500.
    m_clock = std::make_unique<ScopedManualClock>();
    std::optional<QPoint> pressedAt;
    int doubleTaps = 0;
    MessageBubble::Inputs in = messageBubbleInputsFor(messageBubbleText(u"Hold me"_s));
    // The callbacks refer to local variables. The bubble is declared after them and so is
    // destroyed first, which keeps those references valid for as long as it could call.
    in.onLongPressStart = [&](QPoint global) { pressedAt = global; };
    in.onDoubleTap = [&] { ++doubleTaps; };
    auto bubble = shown(in);
    const QPoint at = centerOf(bubble->bubbleRect());
    QTest::mousePress(bubble.get(), Qt::LeftButton, {}, at);
    m_clock->advance(499ms);
    QVERIFY(!pressedAt);
    m_clock->advance(1ms);
    QCOMPARE(pressedAt, bubble->mapToGlobal(at));
    // The release ends the first gesture, so the next press starts a new one.
    QTest::mouseRelease(bubble.get(), Qt::LeftButton, {}, at);

    // Moving away cancels it; a press outside the bubble is no press on the message.
    pressedAt.reset();
    QTest::mousePress(bubble.get(), Qt::LeftButton, {}, at);
    // The hold is dropped by the movement, although the button stays down and more than 500
    // milliseconds go by.
    QTest::mouseMove(bubble.get(), at + QPoint(30, 0));
    m_clock->advance(600ms);
    QVERIFY(!pressedAt);
    QTest::mouseRelease(bubble.get(), Qt::LeftButton, {}, at + QPoint(30, 0));
    // This message is not the user's own, so its bubble is on the left, and the point near the
    // right edge at height 4 also lies in the 8 pixels above it. Holding for longer than the limit
    // must still do nothing.
    QTest::mousePress(bubble.get(), Qt::LeftButton, {}, QPoint(kRowWidth - 4, 4));
    m_clock->advance(600ms);
    QVERIFY(!pressedAt);
    // The separate presses at one spot must not have been taken for a double tap.
    QCOMPARE(doubleTaps, 0);
}

void TestMessageBubble::rightClickAndDoubleClick()
{
    std::optional<QPoint> clickedAt;
    int doubleTaps = 0;
    MessageItem::Fields f = messageBubbleBase(true);
    f.content = u"Menu"_s;
    f.reactions = std::make_shared<const MessageItem::Reactions>(
        MessageItem::Reactions{{u"🔥"_s, u"a"_s, u"A"_s, kMessageBubbleAt}});
    MessageBubble::Inputs in = messageBubbleInputsFor(MessageItem(f));
    in.onSecondaryTapDown = [&](QPoint global) { clickedAt = global; };
    in.onDoubleTap = [&] { ++doubleTaps; };
    auto bubble = shown(in);
    // The reactions belong to the column that takes the gestures.
    const QPoint chip = centerOf(bubble->reactionChipRects().first());
    // Only the press is sent, with no release: the menu position has to be handed over as soon as
    // the button goes down.
    QTest::mousePress(bubble.get(), Qt::RightButton, {}, chip);
    QCOMPARE(clickedAt, bubble->mapToGlobal(chip));
    QTest::mouseDClick(bubble.get(), Qt::LeftButton, {}, centerOf(bubble->bubbleRect()));
    QCOMPARE(doubleTaps, 1);
    clickedAt.reset();
    // The user's own messages are on the right, so 20 pixels from the left edge is outside the
    // column. The earlier position was cleared first, or the old value would hide the result.
    QTest::mousePress(bubble.get(), Qt::RightButton, {}, QPoint(20, bubble->height() / 2));
    QVERIFY(!clickedAt);
}

void TestMessageBubble::quoteTapAndCallBack()
{
    int replyTaps = 0;
    MessageItem::Fields f = messageBubbleBase();
    f.content = u"Agreed"_s;
    f.replyTo = std::make_shared<const ReplyInfo>(ReplyInfo{u"q1"_s, u"Carol"_s, u"Shall we?"_s});
    MessageBubble::Inputs in = messageBubbleInputsFor(MessageItem(f));
    in.onReplyTap = [&] { ++replyTaps; };
    auto reply = shown(in);
    QVERIFY(!reply->quoteRect().isNull());
    QVERIFY(reply->bubbleRect().contains(reply->quoteRect()));
    QTest::mouseClick(reply.get(), Qt::LeftButton, {}, centerOf(reply->quoteRect()));
    QCOMPARE(replyTaps, 1);
    // This point is inside the bubble, near its lower right corner, but off the quote. The count
    // has to stay at 1: only the quote leads to the quoted message.
    QTest::mouseClick(reply.get(), Qt::LeftButton, {},
                      QPoint(int(reply->bubbleRect().right() - 20), int(reply->bubbleRect().bottom() - 10)));
    QCOMPARE(replyTaps, 1);

    // Optional, so that a callback giving false can be told from a callback that never ran.
    std::optional<bool> calledVideo;
    // Both call records have the same type, and no field says whether it was a video call. The
    // record's text decides: this one names a video call and gives true, the later one only a
    // call's duration and gives false.
    MessageBubble::Inputs call =
        messageBubbleInputsFor(messageBubbleOfType(MessageItemType::Call, u"视频通话 02:10"_s));
    call.onCallTap = [&](bool isVideo) { calledVideo = isVideo; };
    auto record = shown(call);
    QTest::mouseClick(record.get(), Qt::LeftButton, {}, centerOf(record->callButtonRect()));
    QCOMPARE(calledVideo, std::optional<bool>(true));
    calledVideo.reset();
    MessageBubble::Inputs voice =
        messageBubbleInputsFor(messageBubbleOfType(MessageItemType::Call, u"通话时长 1:05"_s, true));
    voice.onCallTap = [&](bool isVideo) { calledVideo = isVideo; };
    auto voiceRecord = shown(voice);
    QTest::mouseClick(voiceRecord.get(), Qt::LeftButton, {}, centerOf(voiceRecord->callButtonRect()));
    QCOMPARE(calledVideo, std::optional<bool>(false));
}

void TestMessageBubble::callButtonIsInertWithoutCallback()
{
    auto record = shown(messageBubbleInputsFor(messageBubbleOfType(MessageItemType::Call, u"对方已拒绝"_s)));
    // With no callback the button keeps its place but must not invite a click, so the cursor stays
    // an arrow over it.
    QTest::mouseMove(record.get(), centerOf(record->callButtonRect()));
    QCOMPARE(record->cursor().shape(), Qt::ArrowCursor);
    // There is nothing to compare after this click: it is enough that the bubble does not try to
    // call the empty callback.
    QTest::mouseClick(record.get(), Qt::LeftButton, {}, centerOf(record->callButtonRect()));
}

void TestMessageBubble::avatarLongPress()
{
    m_clock = std::make_unique<ScopedManualClock>();
    QStringList pressed;
    std::optional<QPoint> bubblePressed;
    MessageBubble::Inputs in = messageBubbleInputsFor(messageBubbleText(u"Group hello"_s));
    in.showSenderInfo = true;
    in.onAvatarLongPress = [&](const QString &id, const QString &name) { pressed = {id, name}; };
    in.onLongPressStart = [&](QPoint global) { bubblePressed = global; };
    auto bubble = shown(in);
    QVERIFY(bubble->avatar());
    // The avatar's geometry is in the bubble's coordinates, and the press is sent to the bubble
    // itself. The bubble has to find out that the point lies on the avatar.
    const QPoint at = bubble->avatar()->geometry().center();
    QTest::mousePress(bubble.get(), Qt::LeftButton, {}, at);
    m_clock->advance(500ms);
    QCOMPARE(pressed, (QStringList{u"u-bob"_s, u"Bob"_s}));
    // One press may start one long press only: over the avatar it belongs to the sender, and the
    // message's own callback must stay silent.
    QVERIFY(!bubblePressed);
    QTest::mouseRelease(bubble.get(), Qt::LeftButton, {}, at);
}

void TestMessageBubble::stickerTapOpensItsPack()
{
    QWidget window;
    window.resize(900, 700);
    // The window needs an overlay host before the tap, as the pack sheet is expected to turn up
    // among this window's children.
    OverlayHost::install(&window);
    auto *column = new QVBoxLayout(&window);
    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Sticker;
    f.content = u"Party"_s;
    // The address is the only thing on this message that points to a pack; its path has a pack's
    // folder. The sticker in the next test has an address without one.
    f.mediaUrl = u"/uploads/stickers/3/party.png"_s;
    auto *bubble = new MessageBubble(messageBubbleInputsFor(MessageItem(f)));
    // The layout makes the bubble a child of the window, which deletes it. That is why a plain
    // pointer is enough.
    column->addWidget(bubble);
    column->addStretch(1);
    window.show();
    // The layout places the bubble and its sticker when the window is shown; the click position
    // below is read from that geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(bubble->sticker());
    QCOMPARE(bubble->sticker()->config().size, 160.0);
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->sticker()->geometry().center());
    // The sheet need not be there when the click returns, so the check is repeated while events
    // are processed.
    QTRY_VERIFY(window.findChild<StickerPackSheet *>());
}

void TestMessageBubble::stickerWithoutPackIsInert()
{
    QWidget window;
    window.resize(900, 700);
    OverlayHost::install(&window);
    MessageItem::Fields f = messageBubbleBase(true);
    f.type = MessageItemType::Sticker;
    f.mediaUrl = u"https://cdn.example.org/loose.png"_s;
    auto *bubble = new MessageBubble(messageBubbleInputsFor(MessageItem(f)), &window);
    // No layout manages this bubble, so it is sized by hand as in shown().
    bubble->resize(600, bubble->heightForWidth(600));
    window.show();
    QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->sticker()->geometry().center());
    // Nothing signals that a sheet is not coming. The short wait gives one the chance to appear
    // before the check that there is none.
    QTest::qWait(50);
    QVERIFY(!window.findChild<StickerPackSheet *>());
}

void TestMessageBubble::readOnlyIgnoresThePointer()
{
    // readOnly() returns a bubble without a parent, so the caller owns it.
    std::unique_ptr<MessageBubble> preview(
        MessageBubble::readOnly(messageBubbleText(u"Preview"_s), QColor::fromRgb(0xFF2A7AF8), Qt::white));
    QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(preview->inputs().isFirstInGroup);
    QVERIFY(preview->inputs().isLastInGroup);
    QVERIFY(!preview->inputs().onLongPressStart);
    // The attribute is required on the children as well, the avatar and picture views included if
    // there are any, and not just on the bubble.
    for (QWidget *child : preview->findChildren<QWidget *>()) {
        QVERIFY(child->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

void TestMessageBubble::imageTapAsksForTheViewer()
{
    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Image;
    f.mediaUrl = u"/uploads/image/none.png"_s;
    // The box is sized from the message's numbers and not from the file, which does not exist on
    // the server: 4000 × 3000 brought down to 280 wide gives 280 × 210. The layout therefore does
    // not jump when a picture arrives.
    f.width = 4000;
    f.height = 3000;
    auto bubble = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(bubble->pictureRect().size(), QSizeF(280, 210));
    QSignalSpy requests(bubble.get(), &MessageBubble::imageViewerRequested);
    QTest::mouseClick(bubble.get(), Qt::LeftButton, {}, centerOf(bubble->pictureRect()));
    QCOMPARE(requests.size(), 1);
    const auto request = requests.first().first().value<ImageViewerRequest>();
    // The message holds a path on the server; the viewer has to receive the full address. The tap
    // works although the picture has not loaded.
    QCOMPARE(request.address, m_server->origin() + u"/uploads/image/none.png"_s);
    QVERIFY(!request.localMode);
    QCOMPARE(request.title, std::optional<QString>(u"Bob"_s));

    // Without any address the tap opens nothing.
    f.mediaUrl.reset();
    auto empty = shown(messageBubbleInputsFor(MessageItem(f)));
    QSignalSpy none(empty.get(), &MessageBubble::imageViewerRequested);
    QTest::mouseClick(empty.get(), Qt::LeftButton, {}, centerOf(empty->pictureRect()));
    QCOMPARE(none.size(), 0);
    // A message with no address is empty and not failed: there was nothing to load. The picture
    // view exists all the same.
    QCOMPARE(empty->picture()->state(), ChatPicture::State::Empty);
}

// A loading picture is drawn straight onto the screen, not from the kept copy: its caption must be
// drawn too when the bubble is partly scrolled out of sight (only the lines in the painted part are
// drawn, and that part was once placed off by the bubble's offset).
void TestMessageBubble::captionShowsWhileThePictureLoads()
{
    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Image;
    f.mediaUrl = u"/uploads/image/held.png"_s;
    // The server never answers this path, so the picture stays in its loading state for the whole
    // test and no timing is involved. The reply has to be set before the bubble asks.
    m_server->server().override("GET", u"/uploads/image/held.png"_s, nimbrel::server::ServerReply::hang());
    f.width = 800;
    f.height = 600;
    f.content = u"From the ridge"_s;
    std::unique_ptr<MessageBubble> owned = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(owned->picture()->state(), ChatPicture::State::Loading);
    // Taken in the bubble's own coordinates, so it stays true after the bubble is moved.
    const QRectF picture = owned->pictureRect();

    QWidget list;
    list.resize(kRowWidth, 200);
    // Ownership passes to the list, which deletes its children. Keeping the unique pointer as well
    // would delete the bubble twice.
    MessageBubble *bubble = owned.release();
    bubble->setParent(&list);
    constexpr int kScrolled = 100;
    // Puts the top 100 pixels of the bubble out of sight. The picture is 280 × 210, so its lower
    // edge and the caption under it are still within the list's 200 pixels.
    bubble->move(0, -kScrolled);
    list.show();
    // Giving a widget a new parent hides it, so it has to be shown again.
    bubble->show();
    const QImage shot = list.grab().toImage();
    int dark = 0;
    // Counts dark pixels in the 30 rows under the picture, shifted up by the scrolled distance. In
    // the light theme the incoming bubble is pale and its text dark, so a missing caption leaves
    // next to none.
    for (int y = int(picture.bottom()) - kScrolled; y < int(picture.bottom()) - kScrolled + 30; ++y) {
        for (int x = int(picture.left()); x < int(picture.right()); ++x) {
            dark += qGray(shot.pixel(x, y)) < 100 ? 1 : 0;
        }
    }
    QVERIFY2(dark > 40, qPrintable(u"%1 dark pixels under the picture"_s.arg(dark)));
}

void TestMessageBubble::servedPictureLoads()
{
    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Image;
    f.mediaUrl = storePicture(u"wide.png"_s, QSize(3000, 500), Qt::darkCyan);
    f.width = 3000;
    f.height = 500;
    f.content = u"  "_s;
    auto bubble = shown(messageBubbleInputsFor(MessageItem(f)));
    // The state is read before the event loop has run again, so the load cannot have finished yet.
    QCOMPARE(bubble->picture()->state(), ChatPicture::State::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(bubble->picture()->state(), ChatPicture::State::Ready, 10000);
    // Decoded no wider than the decode width of a 280 px picture.
    QCOMPARE(bubble->picture()->image().width(), 280);
    // A second bubble of the same picture draws it at once, from memory.
    auto again = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(again->picture()->state(), ChatPicture::State::Ready);
    // Two bubbles, one decode: the second must not have started its own.
    QCOMPARE(m_container->read(chatPictureCacheProvider).decodeCount(), 1);
}

void TestMessageBubble::localPhotosDecodeAtTheirWidth_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("turned"); // stored on its side, upright by its orientation tag
    QTest::addColumn<QSize>("decoded");
    // The height follows from the width: 1200 × 280 / 1600 = 210. The odd size in the next row
    // gives 209.8, which has to be rounded to 210 and not cut to 209.
    QTest::newRow("camera jpeg") << QSize(1600, 1200) << QByteArray("jpg") << false << QSize(280, 210);
    QTest::newRow("jpeg of odd size") << QSize(1603, 1201) << QByteArray("jpg") << false << QSize(280, 210);
    // The file holds 1600 × 1200 lying on its side, which is 1200 × 1600 once upright. The width
    // limit applies to the upright picture: 1600 × 280 / 1200 = 373.
    QTest::newRow("jpeg turned upright") << QSize(1600, 1200) << QByteArray("jpg") << true << QSize(280, 373);
    // Narrower than the decode width, so it keeps its size: pictures are made smaller but never
    // larger.
    QTest::newRow("small jpeg") << QSize(240, 120) << QByteArray("jpg") << false << QSize(240, 120);
    QTest::newRow("png") << QSize(1000, 500) << QByteArray("png") << false << QSize(280, 140);
}

// Photos from disk come out at the decode width, upright, premultiplied and in their colour.
void TestMessageBubble::localPhotosDecodeAtTheirWidth()
{
    QFETCH(QSize, stored);
    QFETCH(QByteArray, format);
    QFETCH(bool, turned);
    QFETCH(QSize, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo."_s + QString::fromLatin1(format));
    QImage image(stored, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    // A white band along the stored picture's top edge shows which way up it came out.
    QPainter(&image).fillRect(0, 0, stored.width(), stored.height() / 8, Qt::white);
    QImageWriter writer(path, format);
    // JPEG loses some colour. High quality keeps the loss small enough for the tolerance of 6 per
    // channel used below.
    writer.setQuality(95);
    if (turned) {
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
    }
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
    ChatPictureCache &cache = m_container->read(chatPictureCacheProvider);
    QCoro::Task<std::optional<QImage>> loading = cache.load(MediaSource::localFile(path), 280);
    // Runs the event loop until the load is done, so the test can read the result like a normal
    // return value.
    const std::optional<QImage> result = QCoro::waitFor(loading);
    QVERIFY(result && !result->isNull());
    QCOMPARE(result->size(), decoded);
    QCOMPARE(result->format(), QImage::Format_ARGB32_Premultiplied);
    // The white band covers an eighth of the stored height, so the middle of the picture is plain
    // body colour whichever way it was turned.
    const QRgb body = result->pixel(result->width() / 2, result->height() / 2);
    QVERIFY2(std::abs(qRed(body) - 0x30) <= 6 && std::abs(qGreen(body) - 0x80) <= 6 &&
                 std::abs(qBlue(body) - 0xc0) <= 6,
             qPrintable(QString::number(body, 16)));
    // Turned a quarter clockwise, the stored top edge is on the right.
    const QPoint band =
        turned ? QPoint(result->width() - 2, result->height() / 2) : QPoint(result->width() / 2, 1);
    // A grey value above 240 is the white band, far from the blue body. If the turn were ignored
    // or made the other way, this point would be blue.
    QVERIFY(qGray(result->pixel(band)) > 240);
}

// A machine whose every core is busy still decodes pictures: the decoders give way to the busy
// threads but get their share of the processor, instead of waiting for a core nothing else wants.
void TestMessageBubble::pictureDecodesWhileEveryCoreIsBusy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"noise.png"_s);
    // Noise, which does not compress: some tens of milliseconds of work for the decoder.
    QImage noise(1000, 750, QImage::Format_RGB32);
    // The fixed seed gives the same noise, and so the same amount of work, in each run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // This format wants the top byte of each pixel to be 0xff; the random number fills the
            // three colours.
            line[x] = random.generate() | 0xff000000u;
        }
    }
    QVERIFY(noise.save(path, "PNG"));
    ChatPictureCache &cache = m_container->read(chatPictureCacheProvider);

    ScopedBusyCore busy;
    // Where threads cannot be tied to one core there is no contest for it, and a pass would prove
    // nothing.
    if (!busy.isBusy()) {
        QSKIP("the test's threads cannot be held to one core here");
    }
    std::optional<QImage> decoded;
    // The width asked for is larger than the picture's 1000 pixels, so nothing is scaled and the
    // result must have the noise's own size. `decoded` is declared before the task that writes to
    // it and so outlives it.
    QCoro::Task<> loading = loadPictureInto(cache, MediaSource::localFile(path), 1080, decoded);
    // Given a share of the core, the decoder is done by the time the spinner has used about ten times
    // its work (a few hundred milliseconds here); left for a core nothing else wants, it would still
    // be decoding after seconds of the spinner's time.
    constexpr double kSpinnerBudgetMs = 2000;
    // The limit is counted in the time the spinner itself has used and not on the wall clock, so a
    // slow or crowded machine does not fail the test. The 120 seconds are only a last stop.
    QVERIFY(QTest::qWaitFor([&] { return decoded || busy.spentMs() > kSpinnerBudgetMs; }, 120'000));
    // The wait also ends when the budget is used up, so this tells which of the two happened. A
    // load that ended without a picture gets past here as a null image and fails on its size
    // below.
    QVERIFY2(decoded, qPrintable(u"still decoding after the spinner used %1 ms"_s.arg(busy.spentMs())));
    QCOMPARE(decoded->size(), noise.size());
}

// A bubble copies what it painted until what it shows changes: a row bound to another message, or
// its picture decoded, draws exactly what a new bubble of that state draws.
// A row bound to another message keeps the child views both messages need and hands them the new
// one; the views the new message has no use for go.
void TestMessageBubble::rebindKeepsTheChildViewsItNeeds()
{
    // Each call stores a different picture under its own name and gives the message its own id, so
    // the two messages share neither identity nor cached picture.
    const auto picture = [this](const QString &id, const QString &name, QColor colour) {
        MessageItem::Fields f = messageBubbleBase();
        f.id = id;
        f.type = MessageItemType::Image;
        f.mediaUrl = storePicture(name, QSize(400, 300), colour);
        f.width = 400;
        f.height = 300;
        return MessageItem(f);
    };
    MessageBubble::Inputs in = messageBubbleInputsFor(picture(u"m1"_s, u"first.png"_s, Qt::darkRed));
    in.showSenderInfo = true;
    in.isFirstInGroup = true;
    in.isLastInGroup = true;
    auto bubble = shown(in);
    // Both child views are remembered by address. Finding the same addresses after rebinding shows
    // that they were kept and not built anew.
    ChatPicture *view = bubble->picture();
    auto *avatar = bubble->findChild<AvatarWidget *>(u"bubbleAvatar"_s);
    QVERIFY(view);
    QVERIFY(avatar);

    in.message = picture(u"m2"_s, u"second.png"_s, Qt::darkBlue);
    bubble->setInputs(in);
    QCOMPARE(bubble->picture(), view);
    QCOMPARE(bubble->findChild<AvatarWidget *>(u"bubbleAvatar"_s), avatar);
    QCOMPARE(bubble->findChildren<ChatPicture *>().size(), 1);
    // The kept view shows the new message's picture, as a new bubble would.
    QTRY_VERIFY_WITH_TIMEOUT(view->state() == ChatPicture::State::Ready && !view->isAnimating(), 10000);
    // The bubble has no layout, so a new message does not change its height by itself. The two
    // bubbles must have the same size before their images can be equal.
    bubble->resize(kRowWidth, bubble->heightForWidth(kRowWidth));
    auto fresh = shown(in);
    QTRY_VERIFY_WITH_TIMEOUT(fresh->picture()->state() == ChatPicture::State::Ready, 10000);
    QCOMPARE(bubble->grab().toImage(), fresh->grab().toImage());

    in.message = messageBubbleText(u"no picture here"_s);
    bubble->setInputs(in);
    QVERIFY(!bubble->picture());
    // The picture view has to be gone by now, not merely hidden or waiting to be deleted, or it
    // would still be found among the children.
    QCOMPARE(bubble->findChildren<ChatPicture *>().size(), 0);
    QCOMPARE(bubble->findChild<AvatarWidget *>(u"bubbleAvatar"_s), avatar);
    // The avatar belongs to the last message of a run, so ending that role removes it, while the
    // change of message above had kept it.
    in.isLastInGroup = false;
    bubble->setInputs(in);
    QVERIFY(!bubble->findChild<AvatarWidget *>(u"bubbleAvatar"_s));
}

void TestMessageBubble::keptPictureFollowsTheBubble()
{
    // Each image is taken at the height the present content needs, so two bubbles with the same
    // content give images of the same size.
    const auto image = [](MessageBubble &bubble) {
        bubble.resize(kRowWidth, bubble.heightForWidth(kRowWidth));
        return bubble.grab().toImage();
    };
    auto bubble = shown(messageBubbleInputsFor(messageBubbleText(u"ok"_s)));
    const QImage first = image(*bubble);
    // Drawing twice with nothing changed must give the same pixels, whether they come from the
    // kept copy or from painting.
    QCOMPARE(image(*bubble), first);
    const MessageItem other =
        messageBubbleText(u"Sounds good, see you at the trailhead at half past seven."_s);
    bubble->setInputs(messageBubbleInputsFor(other));
    const QImage rebound = image(*bubble);
    QVERIFY(rebound != first);
    // The new bubble is a temporary that lives until the comparison is over.
    QCOMPARE(rebound, image(*shown(messageBubbleInputsFor(other))));

    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Image;
    f.mediaUrl = storePicture(u"kept.png"_s, QSize(800, 600), Qt::darkGreen);
    f.width = 800;
    f.height = 600;
    bubble->setInputs(messageBubbleInputsFor(MessageItem(f)));
    // Taken before the event loop runs again, so it shows the loading box. It also puts that box
    // into the kept copy, which has to be thrown away when the picture arrives.
    const QImage loading = image(*bubble);
    // Waiting for the fade as well matters: an image taken halfway through it would not equal the
    // finished picture of a new bubble.
    QTRY_VERIFY_WITH_TIMEOUT(
        bubble->picture()->state() == ChatPicture::State::Ready && !bubble->picture()->isAnimating(), 10000);
    const QImage decoded = image(*bubble);
    QVERIFY(decoded != loading);
    // A second bubble draws the picture from memory at once.
    QCOMPARE(decoded, image(*shown(messageBubbleInputsFor(MessageItem(f)))));
}

// A row built ahead of the scroll decodes its picture before anyone saw the loading box: it is
// shown at once; a loading box that was drawn gives way to the picture with the fade.
void TestMessageBubble::pictureDecodedOutOfSightNeedsNoFade()
{
    // Animations stand still: a fade that started is still running when the picture is ready.
    m_clock = std::make_unique<ScopedManualClock>();
    for (const bool seen : {false, true}) {
        MessageItem::Fields f = messageBubbleBase();
        // Each pass has its own id and its own file. With a shared file the second pass would find
        // the picture in memory and never be in the loading state.
        f.id = seen ? u"seen"_s : u"unseen"_s;
        f.type = MessageItemType::Image;
        f.mediaUrl = storePicture(seen ? u"seen.png"_s : u"unseen.png"_s, QSize(640, 480), Qt::darkBlue);
        f.width = 640;
        f.height = 480;
        // Built without shown(), because showing the bubble could paint the loading box and spoil
        // the unseen case.
        auto bubble = std::make_unique<MessageBubble>(messageBubbleInputsFor(MessageItem(f)));
        bubble->resize(kRowWidth, bubble->heightForWidth(kRowWidth));
        QCOMPARE(bubble->picture()->state(), ChatPicture::State::Loading);
        if (seen) {
            // Grabbing paints the bubble, which is what makes its loading box count as seen.
            bubble->grab();
        }
        QTRY_COMPARE_WITH_TIMEOUT(bubble->picture()->state(), ChatPicture::State::Ready, 10000);
        // The clock is never moved on, so a fade that was started cannot have ended: animating
        // means that there was a fade, and not animating means that there was none.
        QCOMPARE(bubble->picture()->isAnimating(), seen);
    }
}

void TestMessageBubble::missingPictureShowsTheBrokenBox()
{
    MessageItem::Fields f = messageBubbleBase();
    f.type = MessageItemType::Image;
    // Nothing is stored under this name, so the load ends in failure.
    f.mediaUrl = u"/uploads/image/missing.png"_s;
    auto bubble = shown(messageBubbleInputsFor(MessageItem(f)));
    QTRY_COMPARE_WITH_TIMEOUT(bubble->picture()->state(), ChatPicture::State::Failed, 10000);
    // The message has no width or height, so the box falls back to a fixed shape: 280 × 0.72 =
    // 201.6.
    QCOMPARE(bubble->pictureRect().size(), QSizeF(280, 201.6));
}

void TestMessageBubble::undecodableLocalCopyFallsBackToTheServer()
{
    QTemporaryDir dir;
    const QString local = dir.filePath(u"sent.jpg"_s);
    QFile out(local);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("these bytes are no picture");
    // Closed before the bubble is made, so the bytes are in the file when the decoder opens it.
    out.close();
    MessageItem::Fields f = messageBubbleBase(true);
    f.type = MessageItemType::Image;
    // The message has both a local path and a server address. The local file exists but cannot be
    // decoded, so the bubble has to move on to the address and not end as failed.
    f.localPath = local;
    f.mediaUrl = storePicture(u"sent.png"_s, QSize(800, 600), Qt::darkMagenta);
    f.width = 800;
    f.height = 600;
    auto bubble = shown(messageBubbleInputsFor(MessageItem(f)));
    // The local copy is tried first (the decode may fail before the bubble is even shown).
    QVERIFY(fileExistsCached(local) || bubble->picture()->source().isNetwork());
    QTRY_COMPARE_WITH_TIMEOUT(bubble->picture()->state(), ChatPicture::State::Ready, 10000);
    QCOMPARE(bubble->picture()->source(), MediaSource::network(m_server->origin() + *f.mediaUrl));
    // A failed decode turns the cached answer for this path to false. That answer is how the next
    // bubble knows to skip the local copy, with no decode of its own.
    QVERIFY(!fileExistsCached(local));
    // Later bubbles of the message go to the server's copy straight away.
    auto later = shown(messageBubbleInputsFor(MessageItem(f)));
    QCOMPARE(later->picture()->source().kind, MediaSource::Kind::Network);
}

void TestMessageBubble::pictureViewDecodesForItsWidth()
{
    const QString path = storePicture(u"poster.png"_s, QSize(1600, 900), Qt::darkBlue);
    // A picture view takes a complete address, unlike a message, which carries the server's path.
    const QString url = m_server->origin() + path;
    CachedPictureView small(MediaSource::network(url), ChatPicture::Fit::Cover, 8);
    small.resize(120, 68);
    CachedPictureView large(MediaSource::network(url), ChatPicture::Fit::Contain);
    large.resize(640, 360);
    small.show();
    large.show();
    QTRY_COMPARE_WITH_TIMEOUT(small.picture()->state(), ChatPicture::State::Ready, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(large.picture()->state(), ChatPicture::State::Ready, 10000);
    // At least 200 pixels wide, else as wide as the view.
    QCOMPARE(small.picture()->image().width(), 200);
    QCOMPARE(large.picture()->image().width(), 640);
    // Each width is its own decode of one download.
    QCOMPARE(m_container->read(chatPictureCacheProvider).decodeCount(), 2);
    const QList<server::ServerRequest> &requests = m_server->server().requests();
    // Counts the requests for this file alone, so other traffic on the server does not matter.
    QCOMPARE(std::count_if(requests.begin(), requests.end(),
                           [&path](const server::ServerRequest &r) { return r.path == path; }),
             1);
}

void TestMessageBubble::signOutDuringALoadLeavesTheFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"own.png"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // A large picture, so that the decode is still running when the cache is ended below.
    out.write(png(QSize(2400, 1600), Qt::darkGreen));
    out.close();
    // Puts a positive answer for this path into the cache of known files, which the last check
    // expects to find unchanged.
    QVERIFY(fileExistsCached(path));
    // Two views of one picture share one decode; the account's cache ends while it runs.
    CachedPictureView first(MediaSource::localFile(path), ChatPicture::Fit::Cover);
    CachedPictureView second(MediaSource::localFile(path), ChatPicture::Fit::Cover);
    first.resize(300, 200);
    second.resize(300, 200);
    first.show();
    second.show();
    QCOMPARE(second.picture()->state(), ChatPicture::State::Loading);
    // Ends the cache in the middle of the shared load. Both views are waiting for that one result.
    m_container->discard(chatPictureCacheProvider);
    // Gives the abandoned load time to report back, if it is going to.
    QTest::qWait(300);
    QVERIFY(first.picture()->state() != ChatPicture::State::Failed);
    QVERIFY(second.picture()->state() != ChatPicture::State::Failed);
    // A load that was cut short says nothing about the file. If it were handled like a failed
    // decode, the path would be marked as missing, as in the fallback test, and the good local
    // copy would no longer be used.
    QVERIFY(fileExistsCached(path));
}

void TestMessageBubble::replyEditStrip()
{
    int closed = 0;
    MessageItem::Fields f = messageBubbleBase();
    // Far wider than the 400 pixels of the strip. The preview text still has to be the whole
    // content, so any shortening is left to the drawing.
    f.content = QString(u"A long message that will not fit on one line of the strip "_s).repeated(4);
    ReplyEditStrip edit(ReplyEditStrip::Mode::Edit, MessageItem(f), false);
    connect(&edit, &ReplyEditStrip::closeRequested, this, [&] { ++closed; });
    edit.resize(400, edit.sizeHint().height());
    edit.show();
    // Only a reply strip has a quote; the edit strip shows its preview text instead.
    QVERIFY(!edit.quote());
    QCOMPARE(ReplyEditStrip::editPreviewText(MessageItem(f)), f.content);
    QTest::mouseClick(edit.closeButton(), Qt::LeftButton);
    QCOMPARE(closed, 1);

    MessageItem::Fields voice = messageBubbleBase();
    voice.type = MessageItemType::Voice;
    // With no sender name the quote must pass on an empty name and not put something else in its
    // place.
    voice.senderName = QString();
    ReplyEditStrip reply(ReplyEditStrip::Mode::Reply, MessageItem(voice), false);
    QVERIFY(reply.quote());
    reply.resize(400, reply.sizeHint().height());
    QVERIFY(saveScreenshot(edit, u"reply_edit_strip_edit"_s));
    QVERIFY(saveScreenshot(reply, u"reply_edit_strip_reply"_s));
    QVERIFY(!reply.quote()->content().showsThumbnail());
    QCOMPARE(reply.quote()->content().senderName, QString());
    QCOMPARE(reply.quote()->content().type, MessageItemType::Voice);
}

void TestMessageBubble::demoConversationShowsEveryKind()
{
    // A backend of its own, used directly and not over the network, so the demo data does not mix
    // with the server that init() started.
    server::Backend backend;
    server::seedDemoData(backend);
    const server::Backend::User *alice = backend.userByUsername(u"alice"_s);
    QVERIFY(alice);
    QString clubId;
    for (const server::Backend::Chat *chat : backend.chatsOf(alice->uuid)) {
        // The chat is picked by its name, so renaming it in the demo data breaks this test.
        if (chat->name == u"Photo Club"_s) {
            clubId = chat->uuid;
        }
    }
    QVERIFY(!clubId.isEmpty());
    const auto history = backend.history(clubId, alice->uuid, 0, 100);
    // The history is either the page or something else, such as an error. get_if gives null for
    // the latter, and the check below then fails before the page is used. The page points into
    // `history`, which has to stay alive through the loop.
    const Json *page = std::get_if<Json>(&history);
    QVERIFY(page);
    // Accepts both shapes of the answer: a bare list, or an object with the list under "messages".
    const Json &list = page->is_array() ? *page : page->at("messages");
    QSet<nimbrel::BubbleKind> kinds;
    int replies = 0;
    int reacted = 0;
    int edited = 0;
    for (const Json &record : list) {
        QString error;
        const std::optional<wire::Message> message = wire::Message::fromJson(record, &error);
        QVERIFY2(message, qPrintable(error));
        // The item is made from alice's point of view: her id decides which messages count as her
        // own.
        const MessageItem item = MessageItem::fromApiMessage(*message, alice->uuid);
        replies += item->replyTo ? 1 : 0;
        reacted += item.reactionList().isEmpty() ? 0 : 1;
        edited += item->isEdited ? 1 : 0;
        MessageBubble::Inputs in = messageBubbleInputsFor(item);
        in.showSenderInfo = !item->isMe;
        auto bubble = shown(in);
        kinds.insert(bubble->kind());
    }
    // Compared as a whole set, so a kind that is missing fails and so does an extra one. The
    // wallet cards are not among them, so a red packet added to the demo chat would have to be
    // added here.
    QCOMPARE(kinds, (QSet<nimbrel::BubbleKind>{nimbrel::BubbleKind::Text, nimbrel::BubbleKind::Emoji,
                                               nimbrel::BubbleKind::Contact, nimbrel::BubbleKind::Call,
                                               nimbrel::BubbleKind::Sticker, nimbrel::BubbleKind::Image,
                                               nimbrel::BubbleKind::Video, nimbrel::BubbleKind::Album,
                                               nimbrel::BubbleKind::Voice, nimbrel::BubbleKind::File}));
    // Exact counts of the demo chat: whoever changes its messages has to adjust these three
    // numbers.
    QCOMPARE(replies, 2);
    QCOMPARE(reacted, 2);
    QCOMPARE(edited, 1);
}

void TestMessageBubble::screenshots_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("light") << ThemeMode::Light;
    QTest::newRow("dark") << ThemeMode::Dark;
}

void TestMessageBubble::screenshots()
{
    QFETCH(ThemeMode, mode);
    // Set before the bubbles are made, so they are built with the right theme from the start.
    ThemeService::instance().setThemeMode(mode);
    const bool dark = mode == ThemeMode::Dark;
    server::seedDemoStickerPacks(m_server->backend(), {});
    const QString photo = storePicture(u"ridge.png"_s, QSize(1200, 800), QColor(0x5b, 0x8d, 0x6f));
    const QString tall = storePicture(u"tall.png"_s, QSize(600, 1400), QColor(0x8d, 0x6e, 0x63));
    // Takes the address of the pack's first sticker. The packs must have been seeded before this
    // is called, and the number must be one of theirs.
    const auto stickerUrl = [this](qint64 pack) {
        const std::optional<Json> json = m_server->backend().stickers().packJson(pack, QString());
        return QString::fromStdString(json->at("stickers").at(0).at("url").get<std::string>());
    };
    const QColor outgoing = dark ? QColor::fromRgb(0xFF2B5278) : QColor::fromRgb(0xFF2A7AF8);
    const QColor incoming = dark ? QColor::fromRgb(0xFF182533) : QColor(Qt::white);

    // One row of the page. The defaults describe a message standing alone in a chat without sender
    // info, so the user's own rows need to give just the first two flags.
    struct Row {
        MessageItem item;
        bool first = true;
        bool last = true;
        bool group = false;
    };
    // Returns the fields and not the finished item, so each row can still add what is special to
    // it.
    const auto make = [](bool own, MessageItemType type, const QString &content) {
        MessageItem::Fields f = messageBubbleBase(own);
        f.type = type;
        f.content = content;
        return f;
    };
    QList<Row> others;
    {
        MessageItem::Fields a = make(false, MessageItemType::Text, u"Morning! Did the build finish?"_s);
        a.senderNicknameColor = u"bg:2,name:5"_s;
        // The first three rows form one run from Bob: the flags first and last are true and false,
        // then both false, then false and true. Together they show the sender line, the closer
        // rows and the avatar at the end. Carol's row after them is a run by itself.
        others.append({MessageItem(a), true, false, true});
        MessageItem::Fields b = make(false, MessageItemType::Text,
                                     u"The notes are at https://example.org/notes — have a look."_s);
        b.isEdited = true;
        others.append({MessageItem(b), false, false, true});
        MessageItem::Fields c = make(false, MessageItemType::Text, u"👍🎉😂"_s);
        others.append({MessageItem(c), false, true, true});
        MessageItem::Fields d = make(false, MessageItemType::Text, u"Sure, see you there."_s);
        d.replyTo = std::make_shared<const ReplyInfo>(ReplyInfo{u"q"_s, u"Alice"_s, u"Lunch at noon?"_s});
        d.reactions = std::make_shared<const MessageItem::Reactions>(
            MessageItem::Reactions{{u"👍"_s, u"a"_s, u"A"_s, kMessageBubbleAt},
                                   {u"❤️"_s, u"b"_s, u"B"_s, kMessageBubbleAt},
                                   {u"👍"_s, u"c"_s, u"C"_s, kMessageBubbleAt}});
        d.senderId = u"u-carol"_s;
        d.senderName = u"Carol"_s;
        others.append({MessageItem(d), true, true, true});
        MessageItem::Fields e = make(false, MessageItemType::Contact, u"Mei"_s);
        e.contactUserId = u"u-mei"_s;
        e.contactName = u"李梅"_s;
        e.contactUsername = u"mei"_s;
        e.contactEmojiAvatar = u"🌸"_s;
        others.append({MessageItem(e), true, false, false});
        others.append({MessageItem(make(false, MessageItemType::Call, u"未接来电"_s)), false, false, false});
        others.append(
            {MessageItem(make(false, MessageItemType::Call, u"视频通话时长 12:34"_s)), false, true, false});
        MessageItem::Fields s = make(false, MessageItemType::Sticker, u"Party"_s);
        s.mediaUrl = stickerUrl(1);
        others.append({MessageItem(s), true, true, false});
        MessageItem::Fields p = make(false, MessageItemType::Image, QString());
        p.mediaUrl = photo;
        p.width = 1200;
        p.height = 800;
        others.append({MessageItem(p), true, true, false});
        MessageItem::Fields q = make(false, MessageItemType::Image, u"The view from the ridge"_s);
        q.mediaUrl = tall;
        q.width = 600;
        q.height = 1400;
        others.append({MessageItem(q), true, true, false});
        MessageItem::Fields v = make(false, MessageItemType::Video, u"Clip"_s);
        others.append({MessageItem(v), true, true, false});
    }
    QList<Row> own;
    {
        MessageItem::Fields a = make(true, MessageItemType::Text, u"On my way, ten minutes."_s);
        // The next four rows are one run that goes through the status marks: read, delivered,
        // sending and failed. The last two have the sequence number 0 because the server never
        // confirmed them.
        a.status = MessageStatus::Read;
        own.append({MessageItem(a), true, false});
        MessageItem::Fields b = make(true, MessageItemType::Text, u"Bringing the snacks 🍪"_s);
        b.status = MessageStatus::Delivered;
        b.isEdited = true;
        own.append({MessageItem(b), false, false});
        MessageItem::Fields c = make(true, MessageItemType::Text, u"Sending this one now…"_s);
        c.status = MessageStatus::Sending;
        c.seq = 0;
        own.append({MessageItem(c), false, false});
        MessageItem::Fields d = make(true, MessageItemType::Text, u"This one failed."_s);
        d.status = MessageStatus::Failed;
        d.seq = 0;
        own.append({MessageItem(d), false, true});
        MessageItem::Fields e = make(true, MessageItemType::Text, u"❤️"_s);
        own.append({MessageItem(e), true, true});
        MessageItem::Fields r = make(true, MessageItemType::Text, u"Yes — see https://example.org"_s);
        r.replyTo = std::make_shared<const ReplyInfo>(ReplyInfo{u"q"_s, u"Bob"_s, u"Got the link?"_s});
        own.append({MessageItem(r), true, true});
        MessageItem::Fields k = make(true, MessageItemType::Contact, QString());
        // A contact with an id but no name, to show what the card does with so little.
        k.contactUserId = u"u-dave"_s;
        own.append({MessageItem(k), true, true});
        own.append({MessageItem(make(true, MessageItemType::Call, u"对方已拒绝"_s)), true, false});
        own.append({MessageItem(make(true, MessageItemType::Call, u"通话时长 1:05"_s)), false, true});
        MessageItem::Fields p = make(true, MessageItemType::Image, u"Sunset"_s);
        p.mediaUrl = photo;
        p.width = 1200;
        p.height = 800;
        own.append({MessageItem(p), true, true});
        MessageItem::Fields t = make(true, MessageItemType::Sticker, u"Wave"_s);
        t.mediaUrl = stickerUrl(3);
        t.status = MessageStatus::Delivered;
        own.append({MessageItem(t), true, true});
        MessageItem::Fields x = make(true, MessageItemType::RedPacket, u"{}"_s);
        own.append({MessageItem(x), true, true});
    }

    for (const auto &[name, rows] : {std::pair{u"others"_s, others}, std::pair{u"own"_s, own}}) {
        QWidget page;
        // Without this the page would not paint its own background, and the colour set below would
        // have no effect.
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, dark ? QColor::fromRgb(0xFF0E1621) : QColor::fromRgb(0xFFDCE3EA));
        page.setPalette(palette);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        QList<MessageBubble *> bubbles;
        for (const Row &row : rows) {
            MessageBubble::Inputs in = messageBubbleInputsFor(row.item);
            in.isFirstInGroup = row.first;
            in.isLastInGroup = row.last;
            in.showSenderInfo = row.group;
            in.outgoingColor = outgoing;
            in.incomingColor = incoming;
            auto *bubble = new MessageBubble(std::move(in));
            // The page owns the bubbles through its layout; this list is only for finding their
            // pictures later.
            bubbles.append(bubble);
            column->addWidget(bubble);
        }
        page.resize(560, 200);
        // The height depends on the width, because text wraps. The page is therefore given its
        // width first and then the height its layout asks for.
        page.resize(560, page.sizeHint().height());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (MessageBubble *bubble : bubbles) {
            if (bubble->picture()) {
                // Waits only for loading to end. A picture that failed or has no address passes
                // too and is photographed as it is.
                QTRY_VERIFY_WITH_TIMEOUT(bubble->picture()->state() != ChatPicture::State::Loading, 10000);
            }
        }
        // Pictures that have just arrived may still be fading in; the pause lets them settle
        // before the screenshot.
        QTest::qWait(200);
        // One picture for each side and theme, for example message_bubbles_own_dark, so the two
        // data rows do not overwrite each other.
        QVERIFY(saveScreenshot(page, u"message_bubbles_%1_%2"_s.arg(name, dark ? u"dark"_s : u"light"_s)));
    }
}

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// at the end, after the class is complete.
NIMBREL_TEST_MAIN(TestMessageBubble)
#include "tst_message_bubble.moc"
