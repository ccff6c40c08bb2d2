/*
 * Checks the plain functions and value types behind a message bubble by calling them directly,
 * with no widget and no server. Most slots come in pairs: the one ending in _data fills a table,
 * and Qt Test then runs its partner once per row, with QFETCH and QTEST looking columns up by name
 * and type, so both halves must change together. Expected labels are built with the same
 * translation function the code uses, which keeps rows valid in whichever language is current. The
 * shadow case at the end paints onto an image and depends on a running blur counter, so it works
 * with differences from a starting value.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>
#include <core/i18n/app_localizations.h>
#include <features/messages/widgets/message_bubble/bubble_background_painter.h>
#include <features/messages/widgets/message_bubble/bubble_content.h>
#include <features/messages/widgets/message_bubble/bubble_palette.h>
#include <features/messages/widgets/message_bubble/bubble_path.h>
#include <features/messages/widgets/message_bubble/bubble_shadow.h>
#include <features/messages/widgets/message_bubble/media_metrics.h>

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using namespace nimbrel::test;

// Lets BubbleCorners travel through QVariant as a test column. The macro has to stand at global
// scope and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(nimbrel::BubbleCorners)

namespace {

// QRgb is laid out as 0xAARRGGBB, so the leading FF means opaque. QColor::fromRgb ignores that
// alpha byte and returns an opaque colour in any case.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kDarkBlue = 0xFF2A7AF8;
constexpr QRgb kBlack = 0xFF000000;

// Translucent expectations need their own helper because QColor::fromRgb drops alpha. The opacity
// runs from 0 to 1, so 0.6 is white at 60 percent.
QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// Builds a message with just the fields bubbleTime is tested on. Despite the name, callers also
// pass a seq of 0 or below to get a message that is not confirmed yet.
MessageItem confirmedAt(const QDateTime &time, qint64 seq)
{
    return MessageItem({.id = u"m1"_s, .createdAt = time, .seq = seq});
}

} // namespace

// The rules a bubble applies before drawing: colours, emoji-only texts, call records, the sender
// hash, times, reactions, picture sizes, viewer subtitles and the two outlines.
class TestBubbleRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colors_data();
    void colors();
    void emojiOnly_data();
    void emojiOnly();
    void senderHash_data();
    void senderHash();
    void callContent_data();
    void callContent();
    void timeNeedsConfirmation();
    void reactionsGroupByFirstAppearance();
    void imageBubbleSize_data();
    void imageBubbleSize();
    void mediaSubtitle_data();
    void mediaSubtitle();
    void tailedPathBounds_data();
    void tailedPathBounds();
    void cardCorners_data();
    void cardCorners();
    void shadowsAreBlurredOncePerShape();
};

void TestBubbleRules::colors_data()
{
    QTest::addColumn<QColor>("outgoing");
    QTest::addColumn<QColor>("incoming");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("time");
    QTest::addColumn<QColor>("readMark");
    QTest::addColumn<QColor>("link");
    QTest::addColumn<QColor>("quoteAccent");
    QTest::addColumn<bool>("darkOutgoing");

    const QColor white = QColor::fromRgb(kWhite);
    const QColor blue = QColor::fromRgb(kDarkBlue);
    const QColor linkBlue = QColor::fromRgb(0xFF007AFF);
    // The own colour decides here, and it is light, so the text is black and the time, marks and
    // links keep their colours. In the next row the same fields turn white, the time at 60
    // percent.
    QTest::newRow("own on white") << white << white << true << QColor::fromRgb(kBlack)
                                  << QColor::fromRgb(0xFF5D9B5D) << QColor::fromRgb(0xFF4FAE4E) << linkBlue
                                  << QColor::fromRgb(0xFF3E9C6E) << false;
    QTest::newRow("own on dark blue")
        << blue << white << true << white << whiteAt(0.6) << white << white << white << true;
    // The dark outgoing colour must have no influence on an incoming bubble: only the white
    // incoming colour counts, so the text stays black.
    QTest::newRow("other's on white")
        << blue << white << false << QColor::fromRgb(kBlack) << QColor::fromRgb(0xFF888888)
        << QColor::fromRgb(0xFF4FAE4E) << linkBlue << linkBlue << false;
    // Both colours are dark, yet darkOutgoing stays false because that flag is reserved for own
    // bubbles. Text and time turn light, while read mark, link and quote accent keep the colours
    // of the light row above.
    QTest::newRow("other's on dark grey, own dark")
        << blue << QColor::fromRgb(0xFF303030) << false << white << whiteAt(0.6)
        << QColor::fromRgb(0xFF4FAE4E) << linkBlue << linkBlue << false;
}

void TestBubbleRules::colors()
{
    QFETCH(QColor, outgoing);
    QFETCH(QColor, incoming);
    QFETCH(bool, isMe);
    const BubblePalette p = BubblePalette::of(outgoing, incoming, isMe);
    // The bubble colour is simply one of the two inputs, so it is worked out here and needs no
    // column.
    QCOMPARE(p.bubbleColor, isMe ? outgoing : incoming);
    QTEST(p.textColor, "text");
    QTEST(p.timeColor, "time");
    QTEST(p.readMarkColor, "readMark");
    QTEST(p.linkColor, "link");
    QTEST(p.quoteAccent, "quoteAccent");
    QTEST(p.isDarkOutgoing, "darkOutgoing");
}

void TestBubbleRules::emojiOnly_data()
{
    QTest::addColumn<QString>("text");
    // An empty list in this column means that the text does not count as emoji-only, not that a
    // result with zero clusters is expected.
    QTest::addColumn<QStringList>("clusters");

    QTest::newRow("thumbs up") << u"👍"_s << QStringList{u"👍"_s};
    QTest::newRow("three") << u"👍👍👍"_s << QStringList{u"👍"_s, u"👍"_s, u"👍"_s};
    // Three clusters is the largest count accepted; a fourth turns the text back into an ordinary
    // message.
    QTest::newRow("four") << u"👍👍👍👍"_s << QStringList();
    QTest::newRow("emoji and a word") << u"👍 ok"_s << QStringList();
    QTest::newRow("spaces around") << u"  🎉 \n"_s << QStringList{u"🎉"_s};
    // The sequence is the digit 1, the emoji selector U+FE0F and the keycap mark U+20E3. It draws
    // as an emoji but is treated as text.
    QTest::newRow("keycap starts with a digit") << u"1\uFE0F\u20E3"_s << QStringList();
    QTest::newRow("heart with selector") << u"❤️"_s << QStringList{u"❤️"_s};
    // Three emoji joined by zero-width joiners form one grapheme, so the family uses up one of the
    // three places. The flag below is likewise two code points in one cluster, and so is the thumb
    // with its skin tone.
    QTest::newRow("family is one cluster") << u"👨‍👩‍👧"_s << QStringList{u"👨‍👩‍👧"_s};
    QTest::newRow("flag") << u"🇨🇳"_s << QStringList{u"🇨🇳"_s};
    QTest::newRow("skin tone") << u"👍🏽"_s << QStringList{u"👍🏽"_s};
    QTest::newRow("U+1FA00 and above") << u"🫠"_s << QStringList();
    QTest::newRow("letters") << u"ok"_s << QStringList();
    QTest::newRow("blank") << u"   "_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void TestBubbleRules::emojiOnly()
{
    QFETCH(QString, text);
    QFETCH(QStringList, clusters);
    const std::optional<EmojiOnly> result = detectPureEmoji(text);
    // Checks presence before content. A mismatch here leaves the slot at once, so the cluster
    // comparison below runs only for rows that expect clusters.
    QCOMPARE(result.has_value(), !clusters.isEmpty());
    if (result) {
        QCOMPARE(result->clusters, clusters);
    }
}

void TestBubbleRules::senderHash_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<quint32>("hash");
    QTest::addColumn<QColor>("color");

    // Worked by hand from the one-at-a-time rule, low 30 bits.
    QTest::newRow("empty becomes 1") << QString() << quint32(1) << QColor::fromRgb(0xFF2196F3);
    // Traced: the code unit 97 is mixed to 98928, the closing shift-and-xor steps give 889922, and
    // the last step, adding the value shifted left by 15, leaves 170824770 in the low 30 bits.
    QTest::newRow("a") << u"a"_s << quint32(170824770) << QColor::fromRgb(0xFFFF9800);
    QTest::newRow("alice") << u"alice"_s << quint32(1031422857) << QColor::fromRgb(0xFF2196F3);
    QTest::newRow("uuid") << u"6f1c2a9e-1b7d-4c1e-9a55-0d2f8b3c7e41"_s << quint32(763005413)
                          << QColor::fromRgb(0xFF00BCD4);
    // Both characters are single UTF-16 units, so two values enter the hash. Feeding UTF-8 bytes
    // instead would mix six values and give another number and possibly another colour.
    QTest::newRow("han, by code unit") << u"用户"_s << quint32(411550066) << QColor::fromRgb(0xFFFF9800);
}

void TestBubbleRules::senderHash()
{
    QFETCH(QString, id);
    QTEST(AvatarPalette::textHash(id), "hash");
    // The colour is checked apart from the hash, since different hashes may share one: the empty
    // id and "alice" both end at 0xFF2196F3.
    QTEST(senderColor(id), "color");
}

void TestBubbleRules::callContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("labelKey");
    QTest::addColumn<QString>("label"); // when the label is the text itself
    QTest::addColumn<QString>("duration");

    // The label depends on the side as well as the words. Own declined calls use the "by peer"
    // key, incoming ones the plain key.
    QTest::newRow("declined, own") << u"对方已拒绝"_s << true << true << u"cd_call_declined_by_peer"_s
                                   << QString() << QString();
    QTest::newRow("declined, other's")
        << u"已拒绝"_s << false << true << u"call_declined"_s << QString() << QString();
    QTest::newRow("cancelled") << u"视频通话已取消"_s << true << true << u"cd_call_cancelled"_s << QString()
                               << QString();
    QTest::newRow("busy") << u"对方忙"_s << false << true << u"cd_call_peer_busy"_s << QString() << QString();
    QTest::newRow("no answer, own") << u"对方无应答"_s << true << true << u"cd_call_no_answer"_s << QString()
                                    << QString();
    QTest::newRow("missed, other's") << u"未接来电"_s << false << true << u"call_missed"_s << QString()
                                     << QString();
    QTest::newRow("declined wins over a time")
        << u"拒绝 00:12"_s << true << true << u"cd_call_declined_by_peer"_s << QString() << QString();
    // A duration of zero means the call was never answered, so it counts as missed. The caller's
    // side reads "no answer" and the other side "missed", from the same text.
    QTest::newRow("video 00:00, own")
        << u"视频通话 00:00"_s << true << true << u"cd_call_no_answer"_s << QString() << QString();
    QTest::newRow("video 00:00, other's")
        << u"视频通话 00:00"_s << false << true << u"call_missed"_s << QString() << QString();
    // A one-digit minute is padded, so 1:05 becomes 01:05. Minutes are not folded into hours
    // either: 125:07 further down stays as it is instead of becoming 2:05:07.
    QTest::newRow("voice 1:05") << u"通话时长 1:05"_s << true << false << u"voice_call"_s << QString()
                                << u"01:05"_s;
    QTest::newRow("video 12:34") << u"视频通话时长 12:34"_s << false << false << u"video_call"_s << QString()
                                 << u"12:34"_s;
    QTest::newRow("long call keeps its minutes")
        << u"通话 125:07"_s << true << false << u"voice_call"_s << QString() << u"125:07"_s;
    // A time counts as a duration only at the end of the text. Otherwise the text itself becomes
    // the label, with no key, no duration and no missed flag.
    QTest::newRow("time not at the end")
        << u"1:05 通话"_s << true << false << QString() << u"1:05 通话"_s << QString();
    QTest::newRow("nothing known") << u"Call ended"_s << false << false << QString() << u"Call ended"_s
                                   << QString();
    // The minutes do not fit an integer and are read as 0. With 00 seconds that makes a zero
    // duration, and for an own call this gives the "no answer" label.
    QTest::newRow("unreadable number counts as 0") << u"通话 99999999999999999999999:00"_s << true << true
                                                   << u"cd_call_no_answer"_s << QString() << QString();
}

void TestBubbleRules::callContent()
{
    QFETCH(QString, text);
    QFETCH(bool, isMe);
    QFETCH(QString, labelKey);
    QFETCH(QString, label);
    QFETCH(QString, duration);
    const CallRecordInfo info = parseCallContent(text, isMe);
    QTEST(info.isMissed, "missed");
    QCOMPARE(info.labelKey, labelKey);
    QCOMPARE(info.label, labelKey.isEmpty() ? label : nimbrel::tr(labelKey));
    // value_or makes an absent duration look the same as an empty one, so the check below asks
    // separately that a missed call has no duration at all.
    QCOMPARE(info.durationText.value_or(QString()), duration);
    if (info.isMissed) {
        QVERIFY(!info.durationText);
    }
}

void TestBubbleRules::timeNeedsConfirmation()
{
    // Hour and minute are both single digits, so the expected 07:05 also proves the padding. The
    // same moment is used three times, which leaves seq as the only thing that changes: 1 is the
    // lowest value that shows a time.
    const QDateTime at(QDate(2026, 3, 4), QTime(7, 5), Qt::LocalTime);
    QCOMPARE(bubbleTime(confirmedAt(at, 0)), QString());
    QCOMPARE(bubbleTime(confirmedAt(at, -1)), QString());
    QCOMPARE(bubbleTime(confirmedAt(at, 1)), u"07:05"_s);
}

void TestBubbleRules::reactionsGroupByFirstAppearance()
{
    // The second thumbs up arrives after the heart but joins the first group, giving thumbs up
    // with A and C, then heart with B. Groups carry the display names from the third field, not
    // the ids from the second.
    const MessageItem::Reactions reactions{
        {u"👍"_s, u"a"_s, u"A"_s, {}}, {u"❤️"_s, u"b"_s, u"B"_s, {}}, {u"👍"_s, u"c"_s, u"C"_s, {}}};
    const QList<ReactionGroup> groups = groupReactions(reactions);
    QCOMPARE(groups.size(), 2);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(groups[0], (ReactionGroup{u"👍"_s, {u"A"_s, u"C"_s}}));
    QCOMPARE(groups[1], (ReactionGroup{u"❤️"_s, {u"B"_s}}));
}

void TestBubbleRules::imageBubbleSize_data()
{
    QTest::addColumn<std::optional<qint64>>("width");
    QTest::addColumn<std::optional<qint64>>("height");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("cover");

    using O = std::optional<qint64>;
    QTest::newRow("4000 x 3000") << O(4000) << O(3000) << QSizeF(280, 210) << true;
    // 1000 / 3000 is 0.33 and is raised to 0.5. At 280 wide that would be 560 high, so the height
    // is capped at 400 and the width follows as 400 * 0.5 = 200.
    QTest::newRow("1000 x 3000: clamped, capped") << O(1000) << O(3000) << QSizeF(200, 400) << true;
    // 3000 / 500 is 6 and is lowered to 2.2, so the height is 280 / 2.2, about 127.3.
    QTest::newRow("3000 x 500: clamped") << O(3000) << O(500) << QSizeF(280, 280 / 2.2) << true;
    QTest::newRow("0.7 fills the box") << O(700) << O(1000) << QSizeF(280, 400) << true;
    // Without two positive dimensions there is no ratio to use. The box falls back to 280 x 201.6
    // and coversBox answers false, in this row and the two below.
    QTest::newRow("width 0") << O(0) << O(500) << QSizeF(280, 201.6) << false;
    QTest::newRow("missing height") << O(400) << O() << QSizeF(280, 201.6) << false;
    QTest::newRow("negative") << O(-5) << O(100) << QSizeF(280, 201.6) << false;
}

void TestBubbleRules::imageBubbleSize()
{
    QFETCH(std::optional<qint64>, width);
    QFETCH(std::optional<qint64>, height);
    QFETCH(QSizeF, size);
    // The namespace is spelled out because the slot of the same name hides the free function
    // inside the class. The mediaSubtitle slot needs the same.
    const QSizeF got = nimbrel::imageBubbleSize(width, height);
    QVERIFY2(qAbs(got.width() - size.width()) < 0.01 && qAbs(got.height() - size.height()) < 0.01,
             qPrintable(u"%1 x %2"_s.arg(got.width()).arg(got.height())));
    QTEST(coversBox(width, height), "cover");
}

void TestBubbleRules::mediaSubtitle_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");

    // "Now" is 15 January 2026, 09:00 local time.
    QTest::newRow("today") << QDateTime(QDate(2026, 1, 15), QTime(0, 5), Qt::LocalTime)
                           << nimbrel::tr(u"today"_s) + u" 00:05"_s;
    // Days are told apart by calendar date, not by elapsed hours: this is only 9 hours 10 minutes
    // before "now", yet it reads as yesterday.
    QTest::newRow("yesterday 23:50") << QDateTime(QDate(2026, 1, 14), QTime(23, 50), Qt::LocalTime)
                                     << nimbrel::tr(u"yesterday"_s) + u" 23:50"_s;
    QTest::newRow("this year") << QDateTime(QDate(2026, 1, 2), QTime(8, 1), Qt::LocalTime)
                               << nimbrel::tr(u"cd_date_month_day"_s, {{u"m", 1}, {u"d", 2}}) + u" 08:01"_s;
    // Just 15 days before "now", but the year differs, so the full date is used. The row above
    // stays within 2026 and leaves the year out.
    QTest::newRow("31 December last year")
        << QDateTime(QDate(2025, 12, 31), QTime(22, 0), Qt::LocalTime)
        << nimbrel::tr(u"cd_date_full"_s, {{u"y", 2025}, {u"m", 12}, {u"d", 31}}) + u" 22:00"_s;
}

void TestBubbleRules::mediaSubtitle()
{
    // Must be alive while mediaSubtitle runs, because the rows are written against this clock and
    // not the real date.
    ScopedManualClock clock;
    QFETCH(QDateTime, time);
    QTEST(nimbrel::mediaSubtitle(time), "expected");
}

void TestBubbleRules::tailedPathBounds_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("last");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");

    // A 200 x 60 box: the tail reaches about 6.1 px beyond it on the sender's side.
    QTest::newRow("own, single") << true << true << true << 0.0 << 206.1;
    QTest::newRow("other's, single: mirrored") << false << true << true << -6.1 << 200.0;
    // Only the last message of a run carries a tail. These two rows keep the outline within the
    // box on both sides.
    QTest::newRow("own, middle of a run: no tail") << true << false << false << 0.0 << 200.0;
    QTest::newRow("other's, first of a run: no tail") << false << true << false << 0.0 << 200.0;
}

void TestBubbleRules::tailedPathBounds()
{
    QFETCH(bool, isMe);
    QFETCH(bool, first);
    QFETCH(bool, last);
    QFETCH(double, left);
    QFETCH(double, right);
    const QPainterPath path = buildBubblePath(QSizeF(200, 60), first, last, isMe);
    // boundingRect follows the curves themselves, while controlPointRect could reach further out
    // and would not match the expected edges.
    const QRectF bounds = path.boundingRect();
    QVERIFY2(qAbs(bounds.left() - left) < 0.1, qPrintable(QString::number(bounds.left())));
    QVERIFY2(qAbs(bounds.right() - right) < 0.1, qPrintable(QString::number(bounds.right())));
    QVERIFY(qAbs(bounds.top()) < 0.01);
    QVERIFY(qAbs(bounds.bottom() - 60) < 0.1);

    // The sender's top corner is full on the first message of a run and narrow inside it.
    const double senderX = isMe ? 198.5 : 1.5;
    // An 18 px corner has its centre 18 px in from both edges, about 23.3 px from this point,
    // which is therefore outside. For a 4 px corner the distance is about 3.5 px, so the point is
    // inside.
    QCOMPARE(path.contains(QPointF(senderX, 1.5)), !first);
    // The far corners stay 18 px round.
    const double farX = isMe ? 1.5 : 198.5;
    QVERIFY(!path.contains(QPointF(farX, 1.5)));
    QVERIFY(!path.contains(QPointF(farX, 58.5)));
    // Without a tail, the sender's bottom corner is a 4 px corner.
    if (!last) {
        // Seen from the centre of a 4 px corner the first point is about 3.4 px away and inside,
        // the second about 5.4 px away and outside. An 18 px corner would leave out both.
        QVERIFY(path.contains(QPointF(isMe ? 199 : 1, 57.5)));
        QVERIFY(!path.contains(QPointF(isMe ? 199.8 : 0.2, 59.8)));
    }
}

void TestBubbleRules::cardCorners_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("last");
    QTest::addColumn<BubbleCorners>("corners");

    // The four radii run clockwise from the top left. Narrow corners appear only on the sender's
    // side, right for own and left for others, where a neighbour of the same run adjoins. Unlike
    // the tailed outline, a card that ends a run has a full 18 px corner there.
    QTest::newRow("own, alone") << true << true << true << BubbleCorners{18, 18, 18, 18};
    QTest::newRow("own, last of a run") << true << false << true << BubbleCorners{18, 4, 18, 18};
    QTest::newRow("own, middle") << true << false << false << BubbleCorners{18, 4, 4, 18};
    QTest::newRow("other's, first of a run") << false << true << false << BubbleCorners{18, 18, 18, 4};
    QTest::newRow("other's, middle") << false << false << false << BubbleCorners{4, 18, 18, 4};
}

void TestBubbleRules::cardCorners()
{
    QFETCH(bool, isMe);
    QFETCH(bool, first);
    QFETCH(bool, last);
    QTEST(bubbleCorners(isMe, first, last), "corners");
}

void TestBubbleRules::shadowsAreBlurredOncePerShape()
{
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The counter keeps running for the whole process, so only the growth since this point is
    // compared.
    const qint64 before = shadowBlurCount();
    const BubbleBackgroundPainter own{QColor::fromRgb(kDarkBlue), true, true, true};
    for (int i = 0; i < 5; ++i) {
        // Five boxes of equal size at different heights on the canvas share one blur, which shows
        // that position plays no part in reuse.
        own.paint(painter, QRectF(20, 10 + 40 * i, 180, 30));
    }
    QCOMPARE(shadowBlurCount() - before, 1);
    // The other side's outline is a different shape, so it needs a blur of its own even at the
    // same size.
    const BubbleBackgroundPainter other{QColor::fromRgb(kWhite), false, true, true};
    other.paint(painter, QRectF(20, 10, 180, 30));
    QCOMPARE(shadowBlurCount() - before, 2);
    // Wider and taller than the blurred box, the straight middle stretches: no new blur.
    other.paint(painter, QRectF(20, 100, 320, 30));
    own.paint(painter, QRectF(20, 10, 300, 240));
    own.paint(painter, QRectF(20, 10, 90, 120));
    // Three paints raised the count by one, so at least two of them reused a shadow that was
    // already blurred.
    QCOMPARE(shadowBlurCount() - before, 3);
    // A bubble lower than the blurred box is blurred at its own height.
    other.paint(painter, QRectF(20, 100, 181, 50));
    QCOMPARE(shadowBlurCount() - before, 4);
    painter.end();
    // The fill lies inside the box, the shadow darkens just under it.
    QCOMPARE(canvas.pixelColor(100, 200), QColor::fromRgb(kDarkBlue));
    // The stretched shadow darkens just under the tall bubble, all along its bottom edge.
    QVERIFY(canvas.pixelColor(60, 251).red() < 255);
    QVERIFY(canvas.pixelColor(200, 251).red() < 255);
    // The tall bubble spans x 20 to 320 and ends at y 250. Both points sit one pixel below its
    // straight bottom edge, away from the corners, so a stretched shadow must give them the same
    // colour.
    QCOMPARE(canvas.pixelColor(200, 251), canvas.pixelColor(150, 251));
    // Ten pixels below the edge the canvas is untouched, so the shadow has to fade out before
    // that.
    QCOMPARE(canvas.pixelColor(200, 260), QColor(Qt::white));
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
NIMBREL_TEST_MAIN(TestBubbleRules)
#include "tst_bubble_rules.moc"
