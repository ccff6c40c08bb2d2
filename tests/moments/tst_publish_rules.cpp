/*
 * Runs the composer's and picker's rule functions over rows of input and expected output. Qt Test
 * calls a slot ending in _data first to fill a table, then runs the slot of the same name once per
 * row, where QFETCH reads the columns back by name and type. A column that is renamed or retyped
 * must therefore change in both slots. The two selection tests have no table: each builds its own
 * PickerSelection, and in the longer one every result depends on the toggles before it.
 */
#include "support/test_main.h"

#include <features/moments/utils/publish_rules.h>

#include <QTest>

using namespace Qt::StringLiterals;
using namespace nimbrel;

// Lets Qt Test store a PublishToolbar in a table column, which holds its values by meta type. The
// macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(nimbrel::PublishToolbar)

// The composer's and picker's rules as tables: the toolbar, the publish button, the topics a post
// carries, the picture grid and the picker's selection and file names.
class TestPublishRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbar_data();
    void toolbar();
    void publishButton_data();
    void publishButton();
    void topics_data();
    void topics();
    void customTopic_data();
    void customTopic();
    void imageGrid_data();
    void imageGrid();
    void durationLabel_data();
    void durationLabel();
    void selectionRenumbersAndStopsAtTheLimit();
    void selectionWithLimitZero();
    void fallbackFileName_data();
    void fallbackFileName();
};

void TestPublishRules::toolbar_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("emoji");
    QTest::addColumn<QString>("text");
    QTest::addColumn<PublishToolbar>("expected");

    // Fields left out of an expected value take PublishToolbar's own defaults, so changing a
    // default there also changes what these rows demand.
    QTest::newRow("empty") << 0 << false << false << QString()
                           << PublishToolbar{.albumLabelKey = u"album"_s, .videoLabelKey = u"video"_s};
    // Pictures and a video exclude each other in both directions: a video closes the album and the
    // camera here, and pictures close the video button in the next row. The badge is 1 and is
    // marked as a video's.
    QTest::newRow("a video chosen") << 0 << true << false << QString()
                                    << PublishToolbar{.albumLabelKey = u"album"_s,
                                                      .albumEnabled = false,
                                                      .cameraEnabled = false,
                                                      .videoLabelKey = u"mo_selected"_s,
                                                      .mediaBadge = 1,
                                                      .mediaBadgeIsVideo = true};
    // With pictures chosen the album button carries a ready text, the count out of nine, and no
    // label key. The badge repeats the count.
    QTest::newRow("3 pictures") << 3 << false << false << QString()
                                << PublishToolbar{.albumLabel = u"3/9"_s,
                                                  .videoEnabled = false,
                                                  .videoLabelKey = u"video"_s,
                                                  .mediaBadge = 3};
    // At the limit of nine the camera closes too, while at 3 it was left at its default. The album
    // is not listed as disabled, so the chosen pictures can still be reached.
    QTest::newRow("9 pictures: no camera, album still open") << 9 << false << false << QString()
                                                             << PublishToolbar{.albumLabel = u"9/9"_s,
                                                                               .cameraEnabled = false,
                                                                               .videoEnabled = false,
                                                                               .videoLabelKey = u"video"_s,
                                                                               .mediaBadge = 9};
    // The length is counted in UTF-16 units, as QString::size() does: this emoji is a surrogate
    // pair, so one visible character gives a badge of 2.
    QTest::newRow("emoji panel shown, an emoji of two units") << 0 << false << true << u"😀"_s
                                                              << PublishToolbar{.albumLabelKey = u"album"_s,
                                                                                .videoLabelKey = u"video"_s,
                                                                                .emojiActive = true,
                                                                                .lengthBadge = 2};
    // Three spaces give a badge of 3, so the text must not be trimmed before it is measured.
    QTest::newRow("blanks count") << 0 << false << false << u"   "_s
                                  << PublishToolbar{.albumLabelKey = u"album"_s,
                                                    .videoLabelKey = u"video"_s,
                                                    .lengthBadge = 3};
}

void TestPublishRules::toolbar()
{
    QFETCH(int, images);
    QFETCH(bool, video);
    QFETCH(bool, emoji);
    QFETCH(QString, text);
    QFETCH(PublishToolbar, expected);
    QCOMPARE(publishToolbar({.images = images, .hasVideo = video, .emojiShown = emoji, .text = text}),
             expected);
}

void TestPublishRules::publishButton_data()
{
    QTest::addColumn<int>("images");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ready");

    QTest::newRow("nothing") << 0 << false << QString() << false;
    // A space and a line break are enough to publish. Trimming the text in canPublish would turn
    // this row to false.
    QTest::newRow("blanks as typed") << 0 << false << u" \n"_s << true;
    QTest::newRow("a picture, no text") << 1 << false << QString() << true;
    QTest::newRow("a video, no text") << 0 << true << QString() << true;
    QTest::newRow("text and pictures") << 2 << false << u"hi"_s << true;
}

void TestPublishRules::publishButton()
{
    QFETCH(int, images);
    QFETCH(bool, video);
    QFETCH(QString, text);
    QFETCH(bool, ready);
    QCOMPARE(canPublish({.images = images, .hasVideo = video, .text = text}), ready);
}

void TestPublishRules::topics_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none") << QStringList() << u"plain text"_s << QStringList();
    QTest::newRow("tags in text order") << QStringList() << u"#b then #a"_s << QStringList{u"b"_s, u"a"_s};
    // No duplicates are removed between the two sources: the chosen "hike" comes first and the tag
    // found in the text follows it as a second entry.
    QTest::newRow("chosen first, then tags; a chosen one tagged is sent twice")
        << QStringList{u"hike"_s} << u"up the #hike"_s << QStringList{u"hike"_s, u"hike"_s};
    // A tag runs from its # to the next blank, so a # inside it is an ordinary character and
    // starts no second topic.
    QTest::newRow("#a#b is one topic") << QStringList() << u"#a#b"_s << QStringList{u"a#b"_s};
    // The blank directly after the # leaves an empty tag, which is dropped; the x after it is not
    // picked up.
    QTest::newRow("# x gives none") << QStringList() << u"# x"_s << QStringList();
    QTest::newRow("a # at the end gives none") << QStringList() << u"end #"_s << QStringList();
    // U+3000 is the full-width space of Chinese and Japanese text. Splitting at the ASCII space
    // alone would give one topic made of both words.
    QTest::newRow("an ideographic space ends a tag")
        << QStringList() << u"#周末\u3000爬山"_s << QStringList{u"周末"_s};
    QTest::newRow("punctuation stays in the tag") << QStringList() << u"#go!"_s << QStringList{u"go!"_s};
}

void TestPublishRules::topics()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(publishTopics(chosen, text), expected);
}

void TestPublishRules::customTopic_data()
{
    QTest::addColumn<QString>("typed");
    // The optional separates two outcomes: no value means the sheet stays open, while an empty
    // string means it closes without adding a topic. The rows spell out the full type because a
    // streamed value must have exactly the column's type.
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("trimmed") << u"  trail "_s << std::optional<QString>(u"trail"_s);
    // Signs inside the text go as well as the leading one, and nothing takes their place, so the
    // two words join up.
    QTest::newRow("every # removed") << u"#trail#run"_s << std::optional<QString>(u"trailrun"_s);
    QTest::newRow("blanks keep the sheet open") << u"   "_s << std::optional<QString>();
    // This differs from the blanks above: something was typed, so there is a value, but removing
    // the signs leaves it empty. Testing only for an empty result would confuse the two cases.
    QTest::newRow("only # signs: closes, adds nothing") << u"##"_s << std::optional<QString>(QString());
}

void TestPublishRules::customTopic()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(customTopicName(typed), expected);
}

void TestPublishRules::imageGrid_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("tile");

    // One picture: 0.7 of (W - 32) wide, 4:3; two and four: (W - 36) / 2; else (W - 40) / 3; 80..150.
    QTest::newRow("1 at 400") << 400 << 1 << QSize(257, 192);
    // The height comes from the width after it is cut to a whole number: 0.7 of 968 is 677.6, cut
    // to 677, and three quarters of that is 507.75, cut to 507. Using 677.6 would give 508. The
    // maximum of 150 does not apply to a single picture.
    QTest::newRow("1 at 1000") << 1000 << 1 << QSize(677, 507);
    QTest::newRow("2 at 200: at least 80") << 200 << 2 << QSize(82, 82);
    // Here (400 - 36) / 2 is 182, which the maximum brings down to 150. The 36 is the 32 taken off
    // the row plus one gap of 4; three columns have two gaps, hence 40.
    QTest::newRow("2 at 400: at most 150") << 400 << 2 << QSize(150, 150);
    QTest::newRow("4 at 220") << 220 << 4 << QSize(92, 92);
    QTest::newRow("4 at 1000") << 1000 << 4 << QSize(150, 150);
    QTest::newRow("9 at 280") << 280 << 9 << QSize(80, 80);
    // (200 - 40) / 3 is about 53, so the minimum decides. At 280 the division gives exactly 80,
    // the edge where it stops mattering.
    QTest::newRow("9 at 200: never under 80") << 200 << 9 << QSize(80, 80);
    QTest::newRow("9 at 400") << 400 << 9 << QSize(120, 120);
}

void TestPublishRules::imageGrid()
{
    QFETCH(int, window);
    QFETCH(int, count);
    QFETCH(QSize, tile);
    const PublishGridLayout grid = publishImageGrid(window, count);
    QCOMPARE(grid.tile, tile);
    QCOMPARE(grid.spacing, 4);
    QCOMPARE(grid.rowWidth, window - 32);
}

void TestPublishRules::durationLabel_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0 << u"0:00"_s;
    QTest::newRow("65") << 65 << u"1:05"_s;
    // 3725 seconds are 62 times 60 plus 5. There is no hours part, so the minutes run on past 59,
    // while the seconds are padded to two digits.
    QTest::newRow("an hour and more: minutes unpadded") << 3725 << u"62:05"_s;
}

void TestPublishRules::durationLabel()
{
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(pickerDurationLabel(seconds), label);
}

void TestPublishRules::selectionRenumbersAndStopsAtTheLimit()
{
    PickerSelection selection(3);
    QCOMPARE(selection.toggle(u"a"_s), PickerSelection::Toggle::Selected);
    QCOMPARE(selection.toggle(u"b"_s), PickerSelection::Toggle::Selected);
    QCOMPARE(selection.toggle(u"c"_s), PickerSelection::Toggle::Selected);
    // A refused toggle must leave the selection as it was; the numbers checked below would come
    // out differently if "d" had been stored.
    QCOMPARE(selection.toggle(u"d"_s), PickerSelection::Toggle::LimitReached);
    QCOMPARE(selection.toggle(u"a"_s), PickerSelection::Toggle::Deselected);
    // Numbers start at 1, which leaves 0 free to mean not selected. Taking out "a" moves "b" from
    // 2 to 1 and "c" from 3 to 2.
    QCOMPARE(selection.numberOf(u"a"_s), 0);
    QCOMPARE(selection.numberOf(u"b"_s), 1);
    QCOMPARE(selection.numberOf(u"c"_s), 2);
    // Removing "a" freed a place, so the item refused before now fits and goes to the end.
    QCOMPARE(selection.toggle(u"d"_s), PickerSelection::Toggle::Selected);
    // The extra parentheses keep the macro from reading the commas in the braces as separators
    // between its arguments.
    QCOMPARE(selection.ids(), (QStringList{u"b"_s, u"c"_s, u"d"_s}));
}

void TestPublishRules::selectionWithLimitZero()
{
    PickerSelection selection(0);
    // With no room at all even the first item is refused, so zero does not mean unlimited.
    QCOMPARE(selection.toggle(u"a"_s), PickerSelection::Toggle::LimitReached);
    QCOMPARE(selection.size(), 0);
}

void TestPublishRules::fallbackFileName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("name");

    // The name is built from the id and only the extension comes from the path, in lower case: PNG
    // becomes png.
    QTest::newRow("a plain id keeps its picture's extension")
        << u"IMG_0042"_s << u"/p/IMG_0042.PNG"_s << false << u"IMG_0042.png"_s;
    QTest::newRow("a video keeps its own extension")
        << u"clip-7"_s << u"/v/clip.mov"_s << true << u"clip-7.mov"_s;
    // The default extension depends on the kind of item: mp4 for a video, jpg for a picture.
    QTest::newRow("a video without one is no .jpg") << u"clip"_s << u"/v/clip"_s << true << u"clip.mp4"_s;
    // Each dot and slash of the id becomes one underscore, so "../../" gives six of them and no
    // folder step is left in the name.
    QTest::newRow("path signs reduced")
        << u"../../etc/passwd"_s << u"/x/a.jpg"_s << false << u"______etc_passwd.jpg"_s;
    // An id made up only of replaced characters would leave nothing but underscores, so "item" is
    // used; the extension still comes from the path.
    QTest::newRow("nothing left") << u"/"_s << u"/x/a.gif"_s << false << u"item.gif"_s;
    // The only dot sits in a folder name and the last part of the path, "p", has none. The
    // expected name ends in jpg, with no slash carried over.
    QTest::newRow("an odd extension is cleaned") << u"a"_s << u"/x/b.j/p"_s << false << u"a.jpg"_s;
}

void TestPublishRules::fallbackFileName()
{
    QFETCH(QString, id);
    QFETCH(QString, path);
    QFETCH(bool, video);
    QFETCH(QString, name);
    QCOMPARE(pickerFallbackFileName(id, path, video), name);
}

// The test class is defined in this source file, so moc's output has to be included here, after
// the class, or its meta-object would be missing when linking.
NIMBREL_TEST_MAIN(TestPublishRules)
#include "tst_publish_rules.moc"
