/*
 * Checks that layoutBubble turns a message and a row width into rectangles that keep the bubble's
 * rules, and that a real MessageBubble reports those same rectangles. Small builders start from
 * one shared set of fields and override what a case needs; bubbleLayoutInputsFor then adds the
 * kind, palette and place in the run, and the result goes to layoutBubble. One table drives the
 * general rules over many messages and widths, while the other tests pin exact insets, the time's
 * place, chip wrapping and measured views. Expected insets and gaps are spelled out as numbers, so
 * changing them in the layout means changing them here too.
 */
#include "support/scoped_container.h"
#include "support/test_main.h"

#include <core/i18n/app_localizations.h>
#include <features/messages/widgets/message_bubble/bubble_layout.h>
#include <features/messages/widgets/message_bubble/message_bubble.h>

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace nimbrel;

namespace {

constexpr double kSidePad = 8;
// Added to kSidePad when a peer's row shows its sender: the column then starts at 8 + 40 = 48
// instead of 8.
constexpr double kAvatarColumn = 32 + 8;
// 23.8 px. Text heights come back as whole pixels, so comparisons use std::ceil of it, 24 for a
// single line.
constexpr double kLineHeight = 17 * 1.4;

// One fixed wall-clock time for every message, in local time, so the time label reads the same
// whichever zone the test runs in.
const QDateTime kBubbleLayoutAt(QDate(2026, 1, 15), QTime(8, 42), Qt::LocalTime);

// The common start of the builders below. Sender and isMe change together, since isMe decides the
// side, the colour and whether the time carries a status.
MessageItem::Fields bubbleLayoutBase(bool own)
{
    MessageItem::Fields f;
    f.id = u"m1"_s;
    f.chatId = u"c1"_s;
    f.senderId = own ? u"me"_s : u"u-bob"_s;
    f.senderName = own ? u"Me"_s : u"Bob Fairweather"_s;
    f.isMe = own;
    f.status = MessageStatus::Read;
    f.createdAt = kBubbleLayoutAt;
    f.seq = 10;
    return f;
}

MessageItem text(const QString &content, bool own)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.content = content;
    return MessageItem(f);
}

MessageItem quoted(const QString &content, bool own)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.content = content;
    // The quoted sentence is much longer than a reply such as "Yes", so those rows have a quote
    // with far more to show than the text under it.
    f.replyTo = std::make_shared<const ReplyInfo>(
        ReplyInfo{u"q1"_s, u"Carol"_s, u"Shall we meet at noon by the old fountain in the square?"_s});
    return MessageItem(f);
}

MessageItem edited(const QString &content, bool own)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.content = content;
    f.isEdited = true;
    return MessageItem(f);
}

// For kinds that need no more than a type and a content string, such as calls, or an album whose
// content is deliberately not decodable.
MessageItem bubbleLayoutOfType(MessageItemType type, const QString &content, bool own)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.type = type;
    f.content = content;
    return MessageItem(f);
}

MessageItem contact(bool own, bool withStatus)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.type = MessageItemType::Contact;
    f.contactUserId = u"u9"_s;
    // Long on purpose: in the 300 px peer row the bubble may be no wider than 210 px, and the name
    // must not push any part out of it.
    f.contactName = u"Dave Kim of the Northern Hill Country Walking Club"_s;
    f.contactUsername = u"dave"_s;
    if (withStatus) {
        f.contactEmojiAvatar = u"🌟"_s;
    }
    return MessageItem(f);
}

MessageItem sticker(bool own, qint64 seq)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.type = MessageItemType::Sticker;
    f.content = u"Party"_s;
    f.mediaUrl = u"/uploads/stickers/1/party.png"_s;
    f.seq = seq;
    // The status follows seq, so the two cannot disagree: sticker(false, 0) is still being sent,
    // sticker(true, 10) has been read.
    f.status = seq > 0 ? MessageStatus::Read : MessageStatus::Sending;
    return MessageItem(f);
}

MessageItem picture(bool own, const QString &caption)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.type = MessageItemType::Image;
    f.mediaUrl = u"/uploads/p.jpg"_s;
    f.width = 1200;
    f.height = 800;
    f.content = caption;
    return MessageItem(f);
}

// Builds a flat list with one entry per user and emoji, which the layout groups into chips. A
// count of 3 gives 1 + 2 + 1 = 4 entries for three chips. Keep emojiCount at 8 or below: past that
// the index wraps round and an emoji repeats, so there is no longer one chip per step.
MessageItem reacted(bool own, int emojiCount)
{
    MessageItem::Fields f = bubbleLayoutBase(own);
    f.content = u"Lunch?"_s;
    static const QStringList kEmoji{u"👍"_s, u"❤️"_s, u"😂"_s, u"🎉"_s, u"😮"_s, u"😢"_s, u"🔥"_s, u"👏"_s};
    MessageItem::Reactions reactions;
    for (int i = 0; i < emojiCount; ++i) {
        // Every other emoji twice, so that half the chips carry a count.
        for (int user = 0; user <= i % 2; ++user) {
            // User ids restart at u0 for each emoji, so one user may react with several emoji but
            // not twice with the same one.
            reactions.append({kEmoji[i % kEmoji.size()], u"u%1"_s.arg(user), u"User %1"_s.arg(user), {}});
        }
    }
    f.reactions = std::make_shared<const MessageItem::Reactions>(reactions);
    return MessageItem(f);
}

// The defaults describe a message standing alone, both first and last of its run. The measureView
// callback stays unset; a test of a kind that is sized by its view has to set it.
BubbleLayoutInputs bubbleLayoutInputsFor(const MessageItem &item, bool showSender = false, bool first = true,
                                         bool last = true)
{
    BubbleLayoutInputs in;
    in.message = item;
    in.kind = bubbleKindOf(item);
    // The palette is chosen by isMe from the widget's default colours, so the inputs match those
    // of a bubble whose colours were not changed.
    in.palette = BubblePalette::of(QColor::fromRgb(MessageBubble::kDefaultOutgoing),
                                   QColor::fromRgb(MessageBubble::kDefaultIncoming), item->isMe);
    in.showSenderInfo = showSender;
    in.isFirstInGroup = first;
    in.isLastInGroup = last;
    return in;
}

double maxColumnFor(int width, bool avatarColumn)
{
    // The share drops from 0.75 to 0.70 when an avatar column takes part of the row, and never
    // goes below 80 px. At 640 px that gives 480 or 448; at 90 px the share would be 67.5, so the
    // floor of 80 applies.
    return std::max(80.0, width * (avatarColumn ? 0.70 : 0.75));
}

// Inside, allowing for the rounding of sizes to whole pixels.
bool inside(const QRectF &outer, const QRectF &inner)
{
    // QRectF::contains is false for a null rectangle, so this also fails when the inner part was
    // never placed. Callers with optional parts must filter those out first.
    return outer.adjusted(-0.01, -0.01, 0.01, 0.01).contains(inner);
}

QString describe(const QRectF &r)
{
    return u"(%1, %2 %3x%4)"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The parts a layout places inside its bubble, named.
QList<std::pair<QString, QRectF>> contentRects(const BubbleLayout &l)
{
    // Avatar and reaction chips are left out because they lie outside the bubble; placement checks
    // them separately. The order matters: the sender line must come before the sender status, as
    // the overlap check excuses the pair only in that order.
    QList<std::pair<QString, QRectF>> parts;
    const auto add = [&parts](const QString &name, const QRectF &r) {
        // A part the layout did not place stays a null rectangle and is skipped, so one list
        // serves all kinds.
        if (!r.isNull()) {
            parts.append({name, r});
        }
    };
    add(u"sender line"_s, l.senderLine);
    add(u"sender status"_s, l.senderStatus);
    add(u"quote"_s, l.quote);
    // The text has a position and a size rather than a rectangle, so its presence is judged by the
    // size alone.
    if (!l.text.size().isEmpty()) {
        add(u"text"_s, QRectF(l.textPos, l.text.size()));
    }
    // Each square is added by itself, so the overlap check also compares the emoji with one
    // another.
    for (const QRectF &square : l.emojiSquares) {
        add(u"emoji"_s, square);
    }
    add(u"time chip"_s, l.timeChip);
    add(u"contact avatar"_s, l.contactAvatar);
    add(u"contact status"_s, l.contactStatus);
    add(u"chevron"_s, l.contactChevron);
    add(u"call icon"_s, l.callIcon);
    add(u"call button"_s, l.callButton);
    add(u"sticker"_s, l.sticker);
    add(u"picture"_s, l.picture);
    add(u"caption"_s, l.captionBox);
    return parts;
}

} // namespace

// The bubble's layout as a value: where each kind puts its parts for a row width, the column's
// clamp and side, the time's place, and the sizes of the views that lay themselves out.
class TestBubbleLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void placement_data();
    void placement();
    void textInsetsAndTime_data();
    void textInsetsAndTime();
    void timeTakesAShortRowWhenTheLastLineIsFull();
    void reactionsWrapWithinTheColumn();
    void mediaKindsTakeTheirViewsSize();
    void widgetHitTestsReadTheLayout();
};

void TestBubbleLayout::initTestCase()
{
    // initTestCase runs before the first test function, so no localized label is measured in the
    // machine's own language, where its width could differ from the numbers expected below.
    AppLocalizations::setCurrent(AppLanguage::en);
}

void TestBubbleLayout::placement_data()
{
    // QFETCH looks columns up by name and type, so a renamed or retyped column must change in
    // placement as well.
    QTest::addColumn<MessageItem>("message");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("showSender");
    QTest::addColumn<BubbleKind>("kind");

    const QString longText =
        u"A longer message that wraps over a few lines of the bubble, as people write when they "
        "explain something at length over lunch."_s;
    // No spaces to break at: the layout has to split the word itself to stay within 270 px, or 252
    // px with the avatar column, of a 360 px row.
    const QString longWord = QString(300, u'x');
    struct Row {
        const char *name;
        MessageItem message;
        int width;
        bool showSender;
        BubbleKind kind;
    };
    // Each row is run in all four places of a run, so it names only the message, the width and
    // whether senders are shown. The narrow widths are there to press on the column's limit, and
    // 90 px reaches its 80 px floor.
    const Row rows[] = {
        {"text own, wide", text(u"Hi"_s, true), 640, false, BubbleKind::Text},
        {"text peer, group", text(u"Hi"_s, false), 640, true, BubbleKind::Text},
        {"long text own, wide", text(longText, true), 640, false, BubbleKind::Text},
        {"long text peer, narrow", text(longText, false), 300, true, BubbleKind::Text},
        {"long text, below the column's floor", text(longText, true), 90, false, BubbleKind::Text},
        {"long word own", text(longWord, true), 360, false, BubbleKind::Text},
        {"long word peer, group", text(longWord, false), 360, true, BubbleKind::Text},
        {"quote own", quoted(u"Yes"_s, true), 640, false, BubbleKind::Text},
        {"quote peer, group, narrow", quoted(longText, false), 280, true, BubbleKind::Text},
        {"edited own", edited(u"Fixed"_s, true), 640, false, BubbleKind::Text},
        {"one emoji own", text(u"👍"_s, true), 640, false, BubbleKind::Emoji},
        {"three emoji peer, group", text(u"👍🎉❤"_s, false), 640, true, BubbleKind::Emoji},
        {"emoji and a word", text(u"👍 ok"_s, false), 640, false, BubbleKind::Text},
        {"contact own", contact(true, false), 640, false, BubbleKind::Contact},
        {"contact peer with status, narrow", contact(false, true), 300, true, BubbleKind::Contact},
        {"answered call own", bubbleLayoutOfType(MessageItemType::Call, u"通话时长 3:25"_s, true), 640, false,
         BubbleKind::Call},
        {"missed video call peer, narrow",
         bubbleLayoutOfType(MessageItemType::Call, u"视频未接来电"_s, false), 200, true, BubbleKind::Call},
        {"sticker own", sticker(true, 10), 640, false, BubbleKind::Sticker},
        {"sticker peer being sent", sticker(false, 0), 640, true, BubbleKind::Sticker},
        {"picture own", picture(true, QString()), 640, false, BubbleKind::Image},
        {"picture peer with caption", picture(false, longText), 640, true, BubbleKind::Image},
        {"album that does not decode", bubbleLayoutOfType(MessageItemType::Album, u"not an album"_s, true),
         640, false, BubbleKind::Image},
        {"reactions own", reacted(true, 3), 640, false, BubbleKind::Text},
    };
    for (const Row &row : rows) {
        QTest::newRow(row.name) << row.message << row.width << row.showSender << row.kind;
    }
}

void TestBubbleLayout::placement()
{
    QFETCH(MessageItem, message);
    QFETCH(int, width);
    QFETCH(bool, showSender);
    QFETCH(BubbleKind, kind);

    // Checked first, since the width and sender line rules below depend on the kind; a misjudged
    // message would otherwise fail there with a less telling error.
    QCOMPARE(bubbleKindOf(message), kind);
    const bool own = message->isMe;
    // One's own messages never get an avatar column, whatever showSender says.
    const bool avatarColumn = showSender && !own;
    for (const bool first : {true, false}) {
        for (const bool last : {true, false}) {
            const BubbleLayout l =
                layoutBubble(bubbleLayoutInputsFor(message, showSender, first, last), width);
            const QString at = u"first %1, last %2"_s.arg(first).arg(last);

            // The row: gaps above and below by the run, the column on the sender's side.
            const double top = first ? 8 : 2;
            // Two messages inside a run end up 2 + 2 = 4 px apart, while separate runs are 8 + 8 =
            // 16 px apart.
            const double bottom = last ? 8 : 2;
            QCOMPARE(l.column.top(), top);
            // The row height is a whole number, rounded up so that a fractional column is not cut
            // off at the bottom.
            QCOMPARE(l.height, int(std::ceil(top + l.column.height() + bottom)));
            if (own) {
                QCOMPARE(l.column.right(), width - kSidePad);
                QCOMPARE(l.bubble.right(), l.column.right());
            } else {
                QCOMPARE(l.column.left(), kSidePad + (avatarColumn ? kAvatarColumn : 0));
                QCOMPARE(l.bubble.left(), l.column.left());
            }
            QVERIFY2(inside(l.column, l.bubble), qPrintable(at));

            // The text-like kinds keep to the column's share of the row.
            if (kind == BubbleKind::Text || kind == BubbleKind::Call || kind == BubbleKind::Contact) {
                // Rounded up because bubble sizes are whole pixels: a limit of 67.5 px, say, would
                // allow 68. Emoji, stickers and media are sized by other means and are exempt.
                QVERIFY2(l.bubble.width() <= std::ceil(maxColumnFor(width, avatarColumn)),
                         qPrintable(u"%1: %2 at %3"_s.arg(at, describe(l.bubble)).arg(width)));
            }

            // The avatar on the last message of a run of others, bottom-aligned with the column.
            QCOMPARE(!l.avatar.isNull(), avatarColumn && last);
            if (!l.avatar.isNull()) {
                QCOMPARE(l.avatar.bottom(), l.column.bottom());
                QCOMPARE(l.avatar.left(), kSidePad);
            }
            // The sender line only on the first message of a run of others' texts and emoji.
            QCOMPARE(!l.senderLine.isNull(),
                     avatarColumn && first && (kind == BubbleKind::Text || kind == BubbleKind::Emoji));

            // Every part inside the bubble, none over another.
            const QList<std::pair<QString, QRectF>> parts = contentRects(l);
            // Each pair is compared once. QRectF::intersects is false for rectangles that merely
            // share an edge, so parts may touch.
            for (qsizetype i = 0; i < parts.size(); ++i) {
                QVERIFY2(inside(l.bubble, parts[i].second),
                         qPrintable(u"%1: %2 %3 outside %4"_s.arg(
                             at, parts[i].first, describe(parts[i].second), describe(l.bubble))));
                for (qsizetype j = i + 1; j < parts.size(); ++j) {
                    // The status is drawn within the sender line's own rectangle, so this one
                    // overlap is expected.
                    const bool statusOnItsLine =
                        parts[i].first == u"sender line"_s && parts[j].first == u"sender status"_s;
                    QVERIFY2(statusOnItsLine || !parts[i].second.intersects(parts[j].second),
                             qPrintable(
                                 u"%1: %2 %3 over %4 %5"_s.arg(at, parts[i].first, describe(parts[i].second),
                                                               parts[j].first, describe(parts[j].second))));
                }
            }
            // Chips hang below the bubble but still inside the column, at least 4 px under the
            // bubble's edge.
            for (const QRectF &chip : l.chipRects()) {
                QVERIFY(inside(l.column, chip));
                QVERIFY(chip.top() >= l.bubble.bottom() + 4 - 0.01);
            }
        }
    }
}

void TestBubbleLayout::textInsetsAndTime_data()
{
    QTest::addColumn<MessageItem>("message");
    QTest::addColumn<bool>("showSender");
    QTest::addColumn<double>("leftInset");
    // Width the text layout keeps free after the last word for the time. It is larger for one's
    // own messages, whose time row carries a status, and larger again when edited: 54 grows to 88,
    // and 42 to 66.
    QTest::addColumn<double>("timeRoom");

    QTest::newRow("own: 12 away from the tail") << text(u"Hello there"_s, true) << false << 12.0 << 54.0;
    QTest::newRow("peer: 14 on the tail side") << text(u"Hello there"_s, false) << false << 14.0 << 42.0;
    QTest::newRow("own with quote") << quoted(u"Yes"_s, true) << false << 12.0 << 54.0;
    QTest::newRow("peer with sender and quote") << quoted(u"Yes"_s, false) << true << 14.0 << 42.0;
    QTest::newRow("edited own") << edited(u"Fixed"_s, true) << false << 12.0 << 88.0;
    QTest::newRow("edited peer") << edited(u"Fixed"_s, false) << false << 14.0 << 66.0;
}

void TestBubbleLayout::textInsetsAndTime()
{
    QFETCH(MessageItem, message);
    QFETCH(bool, showSender);
    QFETCH(double, leftInset);
    QFETCH(double, timeRoom);

    const BubbleLayout l = layoutBubble(bubbleLayoutInputsFor(message, showSender), 640);
    QCOMPARE(l.textPos.x(), l.bubble.left() + leftInset);
    // The topmost part starts 8 px down; the text ends 8 px above the bubble's bottom.
    const QRectF firstPart = !l.senderLine.isNull() ? l.senderLine
                             : !l.quote.isNull()    ? l.quote
                                                    : QRectF(l.textPos, QSizeF(1, 1));
    // Sender line, quote and text stack in that order, so the first one present is the topmost.
    // The 1 by 1 size given to the text is arbitrary, as only its top is read.
    QCOMPARE(firstPart.top(), l.bubble.top() + 8);
    // Rounding applies to the height measured from the bubble's top, not to the absolute position.
    // With text alone that is 8 + 24 + 8 = 40 px.
    QCOMPARE(l.bubble.bottom(),
             std::ceil(l.textPos.y() - l.bubble.top() + l.text.size().height() + 8) + l.bubble.top());
    if (!l.quote.isNull()) {
        QCOMPARE(l.quote.left(), l.textPos.x());
        QCOMPARE(l.textPos.y(), l.quote.bottom() + 5);
    }
    // The time at 8 px from the right and 6 px from the bottom.
    QCOMPARE(l.metaAnchor, l.bubble.bottomRight() - QPointF(8, 6));
    // The anchor is the bottom right corner of the time row, so the rectangle extends left and up
    // from it.
    const QRectF metaRow(l.metaAnchor.x() - l.meta.width(), l.metaAnchor.y() - BubbleMeta::kHeight,
                         l.meta.width(), BubbleMeta::kHeight);
    QVERIFY(inside(l.bubble, metaRow));
    QCOMPARE(l.meta.editedLabel.isEmpty(), !message->isEdited);
    QCOMPARE(l.meta.status.has_value(), message->isMe);
    // One short line with the room kept after it: the time sits on that row, clear of the words.
    QCOMPARE(l.text.lineCount(), 1);
    QCOMPARE(l.text.size().height(), std::ceil(kLineHeight));
    // The text's width includes the room kept for the time, so that is taken off to find where the
    // words end: a width of 130 with 54 reserved means words of 76 px. The check below allows 1 px
    // for rounding.
    const double lastLineEnd = l.textPos.x() + l.text.size().width() - timeRoom;
    QVERIFY2(metaRow.left() >= lastLineEnd - 1,
             qPrintable(u"time from %1, words to %2"_s.arg(metaRow.left()).arg(lastLineEnd)));
    if (!l.quote.isNull()) {
        QVERIFY(!metaRow.intersects(l.quote));
    }
}

void TestBubbleLayout::timeTakesAShortRowWhenTheLastLineIsFull()
{
    // Words added one by one: the first text whose one line leaves no room for the time gets a short
    // row under it, and the bubble takes the column's whole inner width.
    const int width = 640;
    // 480 px of column less the 12 and 14 px insets leaves 454 px for text.
    const double innerMax = maxColumnFor(width, false) - 12 - 14;
    QString content = u"word"_s;
    for (int i = 0; i < 200; ++i) {
        const BubbleLayout l = layoutBubble(bubbleLayoutInputsFor(text(content, true)), width);
        // Has to come before the height check: a wrapped text is taller too and would pass for one
        // with a short time row.
        if (l.text.lineCount() > 1) {
            QFAIL("the text wrapped before the time ran out of room");
        }
        // Taller than 24 px while still one line means the extra row for the time has appeared. As
        // words are added singly, this is the first text that needs it.
        if (l.text.size().height() > std::ceil(kLineHeight)) {
            QCOMPARE(l.text.size().height(), std::ceil(kLineHeight + BubbleTextLayout::kGapRowHeight));
            QVERIFY(l.text.size().width() <= std::ceil(innerMax));
            // The 54 px for the time no longer fit beside the words, so the words take more than
            // 454 - 54 = 400 px, yet no more than 454.
            QVERIFY(l.text.size().width() >= innerMax - 54);
            QCOMPARE(l.metaAnchor, l.bubble.bottomRight() - QPointF(8, 6));
            return;
        }
        content += u" word"_s;
    }
    // The cap of 200 words turns a layout that never adds the row into a failure instead of an
    // endless loop.
    QFAIL("no text ran out of room for the time");
}

void TestBubbleLayout::reactionsWrapWithinTheColumn()
{
    for (const bool own : {true, false}) {
        const int width = 240;
        const BubbleLayout l = layoutBubble(bubbleLayoutInputsFor(reacted(own, 8)), width);
        const QList<QRectF> chips = l.chipRects();
        QCOMPARE(chips.size(), 8);
        // 0.75 of 240 px is the 180 px meant here. Without a second row the wrapping checks below
        // would prove nothing.
        QVERIFY2(chips.last().top() > chips.first().top(), "eight chips fit no 180 px row");
        double rowRight = 0;
        for (qsizetype i = 0; i < chips.size(); ++i) {
            QVERIFY(chips[i].width() <= maxColumnFor(width, false));
            QVERIFY(inside(l.column, chips[i]));
            QVERIFY(inside(chips[i], l.chips[i].emojiBox));
            // reacted gives odd positions two users and even ones a single user, and a chip shows
            // a number only for more than one. This also proves that the chips keep the order of
            // the reactions.
            QCOMPARE(l.chips[i].count.isEmpty(), i % 2 == 0);
            if (!l.chips[i].count.isEmpty()) {
                QVERIFY(inside(chips[i], l.chips[i].countBox));
                QVERIFY(!l.chips[i].countBox.intersects(l.chips[i].emojiBox));
            }
            // An equal top marks the same row, where chips follow at 4 px. Any other top must be a
            // new row starting 4 px under the previous one.
            if (i > 0 && chips[i].top() == chips[i - 1].top()) {
                QCOMPARE(chips[i].left(), chips[i - 1].right() + 4);
            } else if (i > 0) {
                QCOMPARE(chips[i].top(), chips[i - 1].bottom() + 4);
            }
            // The maximum runs over all rows, so for one's own messages it is the widest row that
            // must reach the column's right edge.
            rowRight = std::max(rowRight, chips[i].right());
        }
        // The chips line up on the sender's side.
        if (own) {
            QCOMPARE(rowRight, l.column.right());
        } else {
            QCOMPARE(chips.first().left(), l.column.left());
        }
    }
}

void TestBubbleLayout::mediaKindsTakeTheirViewsSize()
{
    MessageItem::Fields f = bubbleLayoutBase(false);
    f.type = MessageItemType::Video;
    BubbleLayoutInputs in = bubbleLayoutInputsFor(MessageItem(f), true);
    QCOMPARE(in.kind, BubbleKind::Video);
    // A negative start shows whether measureView was called at all, as no real width could match
    // it.
    double askedFor = -1;
    in.measureView = [&askedFor](double maxWidth) {
        askedFor = maxWidth;
        return QSizeF(280, 157.5);
    };
    const BubbleLayout l = layoutBubble(in, 500);
    // The view is offered the column's limit, 350 px here, and the size it returns becomes the
    // bubble's size unchanged, fractions included. Only the row height is rounded: 8 + 157.5 + 8 =
    // 173.5 becomes 174.
    QCOMPARE(askedFor, 500 * 0.70);
    QCOMPARE(l.bubble, QRectF(kSidePad + kAvatarColumn, 8, 280, 157.5));
    QCOMPARE(l.height, int(std::ceil(8 + 157.5 + 8)));

    // Without a view to ask the bubble is empty, not a crash.
    in.measureView = nullptr;
    QCOMPARE(layoutBubble(in, 500).bubble.size(), QSizeF(0, 0));
}

void TestBubbleLayout::widgetHitTestsReadTheLayout()
{
    // The widget's rectangles are the layout's for its width.
    test::ScopedContainer container;
    MessageBubble::Inputs widgetInputs;
    widgetInputs.message = quoted(u"Yes"_s, false);
    widgetInputs.showSenderInfo = true;
    MessageBubble bubble(widgetInputs);
    // The widget lays itself out for its current width, so it needs the same 520 px as the direct
    // call below before its rectangles can be compared.
    bubble.resize(520, bubble.heightForWidth(520));
    // The run position is not set on the widget, so the match relies on its defaults agreeing with
    // the helper's, first and last both true; otherwise the 8 px gaps would differ.
    const BubbleLayout l = layoutBubble(bubbleLayoutInputsFor(widgetInputs.message, true), 520);
    QCOMPARE(bubble.bubbleRect(), l.bubble);
    QCOMPARE(bubble.columnRect(), l.column);
    QCOMPARE(bubble.quoteRect(), l.quote);
    QCOMPARE(bubble.senderLineRect(), l.senderLine);
    QCOMPARE(bubble.height(), l.height);
}

NIMBREL_TEST_MAIN(TestBubbleLayout)
#include "tst_bubble_layout.moc"
