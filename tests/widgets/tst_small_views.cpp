/*
 * Tests the small display widgets: coloured names, tinted icons, official badges, emoji statuses
 * and stickers. Most of the tests call a static helper or build a widget and read its size, colour
 * or chosen content at once, with data tables for the rules that pick between cases. Icon and
 * sticker pictures are checked pixel by pixel, since a right size says nothing about what was
 * drawn. The last test also needs TestServer, because sticker pictures arrive asynchronously and
 * the view's state has to be waited for.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <core/avatar/avatar_palette.h>
#include <core/theme/app_theme.h>
#include <shared/utils/sticker_url.h>
#include <shared/widgets/app_icon.h>
#include <shared/widgets/colored_name_widget.h>
#include <shared/widgets/emoji_status_widget.h>
#include <shared/widgets/official_badge.h>
#include <shared/widgets/sticker_view.h>

#include <QBuffer>
#include <QLabel>

using namespace Qt::StringLiterals;

using nimbrel::AppIcon;
using nimbrel::AppTheme;
using nimbrel::AvatarPalette;
using nimbrel::ColoredNameWidget;
using nimbrel::EmojiStatusWidget;
using nimbrel::OfficialBadge;
using nimbrel::OfficialBadgeImage;
using nimbrel::OfficialBadgeStatic;
using nimbrel::StickerView;
using nimbrel::test::TestServer;
using namespace std::chrono_literals;

namespace {

constexpr auto kBadge = "assets/icons/chat/Major.svg";

// Pixels of the picture that are drawn at all, and whether every fully covered one has this colour.
std::pair<int, bool> drawnPixels(const QImage &image, QColor colour)
{
    int drawn = 0;
    // Starts true, so a picture without a single opaque pixel also reports true. Callers have to
    // check the count as well.
    bool allOfColour = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++drawn;
            // Edge pixels are partly covered: their colour is rounded through the alpha.
            if (pixel.alpha() == 255) {
                allOfColour = allOfColour && pixel.red() == colour.red() && pixel.green() == colour.green() &&
                              pixel.blue() == colour.blue();
            }
        }
    }
    return {drawn, allOfColour};
}

// Sets the address and a 40 px side and leaves the other settings at their defaults.
StickerView::Config sticker(const QString &url)
{
    StickerView::Config config;
    config.url = url;
    config.size = 40;
    return config;
}

} // namespace

class TestSmallViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameColour_data();
    void nameColour();
    void iconKindFollowsTheExactSuffix_data();
    void iconKindFollowsTheExactSuffix();
    void iconIsTintedInOneColour();
    void missingIconLeavesAnEmptySquare();
    void officialBadgeSides();
    void stickerStatus_data();
    void stickerStatus();
    void emojiStatusViews();
    void animatedSticker_data();
    void animatedSticker();
    void stillStickerLoadsOrBreaks();
};

// The rows walk down the order of precedence: a name entry in the stored string, then the given
// colour, then white or black by theme. The first row supplies all three sources, so it fails if
// red or the theme's white wins.
void TestSmallViews::nameColour_data()
{
    QTest::addColumn<std::optional<QString>>("nicknameColor");
    QTest::addColumn<std::optional<QColor>>("given");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");

    // Index 3 matches the name:3 entry in the first row. The bg:1 entry must have no influence on
    // the name.
    const QColor chosen = AvatarPalette::nameColorAt(3);
    QTest::newRow("chosen name colour wins")
        << std::optional<QString>(u"bg:1,name:3"_s) << std::optional<QColor>(Qt::red) << true << chosen;
    QTest::newRow("given colour without a name colour")
        << std::optional<QString>(u"bg:1"_s) << std::optional<QColor>(Qt::red) << false << QColor(Qt::red);
    QTest::newRow("dark theme: white")
        << std::optional<QString>(u"bg:1"_s) << std::optional<QColor>() << true << QColor(Qt::white);
    QTest::newRow("light theme: black")
        << std::optional<QString>() << std::optional<QColor>() << false << QColor(Qt::black);
}

void TestSmallViews::nameColour()
{
    QFETCH(std::optional<QString>, nicknameColor);
    QFETCH(std::optional<QColor>, given);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    // Comparing rgb() values ignores alpha and how each QColor stores its components, which
    // operator== would take into account.
    QCOMPARE(ColoredNameWidget::nameColor(nicknameColor, given, theme).rgb(), expected.rgb());
}

// The suffix is matched with its case, so .SVG is not treated as a vector even though it differs
// from .svg in nothing else.
void TestSmallViews::iconKindFollowsTheExactSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("vector");

    QTest::newRow("svg") << u"assets/icons/x.svg"_s << true;
    QTest::newRow("upper-case SVG is a bitmap") << u"assets/icons/x.SVG"_s << false;
    QTest::newRow("png") << u"assets/icons/x.png"_s << false;
}

void TestSmallViews::iconKindFollowsTheExactSuffix()
{
    QFETCH(QString, path);
    QFETCH(bool, vector);
    QCOMPARE(AppIcon(path, 24, Qt::red).isVector(), vector);
}

void TestSmallViews::iconIsTintedInOneColour()
{
    const AppIcon icon(QString::fromLatin1(kBadge), 24, QColor(0, 200, 0));
    // A side of 24 at a pixel ratio of 2.0 gives 48 device pixels.
    const QImage image = icon.render(2.0).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    const auto [drawn, allGreen] = drawnPixels(image, QColor(0, 200, 0));
    // More than 1152 of the 2304 pixels must be drawn. Without this check an empty picture would
    // pass the colour test below.
    QVERIFY(drawn > 48 * 48 / 2);
    QVERIFY(allGreen); // the badge's white check mark too: source-in paints every drawn pixel
}

void TestSmallViews::missingIconLeavesAnEmptySquare()
{
    AppIcon icon(u"assets/icons/none.svg"_s, 20, Qt::red);
    QVERIFY(icon.render(1.0).isNull());
    // The widget keeps its 20 px side although there is nothing to show, so a missing file does
    // not shift the layout around it.
    QCOMPARE(icon.size(), QSize(20, 20));
}

void TestSmallViews::officialBadgeSides()
{
    OfficialBadge badge;
    OfficialBadgeStatic small;
    // These sides are in logical pixels; the pixel ratio enters when the picture is decoded, as
    // below.
    QCOMPARE(badge.size(), QSize(22, 22));
    QCOMPARE(small.size(), QSize(16, 16));
    // Decoded at the side times the pixel ratio, to the nearest whole pixel.
    QCOMPARE(OfficialBadgeImage::picture(22, 1.5).size(), QSize(33, 33));
    QCOMPARE(OfficialBadgeImage::picture(16, 1.25).size(), QSize(20, 20));
    QVERIFY(!OfficialBadgeImage::picture(22, 1.0).isNull());
}

// A relative upload path and a web address both count as stickers; an emoji and plain words are
// shown as text.
void TestSmallViews::stickerStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("sticker");

    QTest::newRow("emoji") << u"\U0001F600"_s << false;
    QTest::newRow("relative sticker path") << u"/uploads/stickers/p1/a.webp"_s << true;
    QTest::newRow("web address") << u"https://cdn.example.com/s.png"_s << true;
    QTest::newRow("plain text") << u"away"_s << false;
}

void TestSmallViews::stickerStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, sticker);
    QCOMPARE(EmojiStatusWidget::isStickerStatus(status), sticker);
}

void TestSmallViews::emojiStatusViews()
{
    EmojiStatusWidget empty(QString(), 20);
    // Without a status the widget takes no room, despite the size of 20 it was given, and creates
    // no content.
    QCOMPARE(empty.size(), QSize(0, 0));
    QCOMPARE(empty.content(), nullptr);

    EmojiStatusWidget emoji(u"\U0001F600"_s, 20);
    // content() is a QLabel for text and a StickerView for a sticker, so the cast also checks
    // which of the two was built.
    auto *label = qobject_cast<QLabel *>(emoji.content());
    QVERIFY(label);
    QCOMPARE(label->text(), u"\U0001F600"_s);
    // 0.85 x 20 = 17 px.
    QCOMPARE(qRound(label->font().pointSizeF() * label->logicalDpiY() / 72.0), 17);

    EmojiStatusWidget sticker(u"/uploads/stickers/p1/a.png"_s, 24);
    auto *view = qobject_cast<StickerView *>(sticker.content());
    QVERIFY(view);
    QCOMPARE(view->size(), QSize(24, 24));
    // With no format hint, the address alone decides whether the sticker is animated.
    QVERIFY(view->config().format.isEmpty());
    QVERIFY(view->config().animate);
}

// A format hint settles the matter when there is one, even against the address. Otherwise the path
// must end in .tgs in either case with the query left out: /s/a.TGS?v=2 counts, while
// /s/a.png?f=.tgs does not.
void TestSmallViews::animatedSticker_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("animated");

    QTest::newRow("tgs hint") << u"/s/a.png"_s << u"tgs"_s << true;
    QTest::newRow("other hint wins over the address") << u"/s/a.tgs"_s << u"webp"_s << false;
    QTest::newRow("address ends in .tgs") << u"/s/a.TGS?v=2"_s << QString() << true;
    QTest::newRow(".tgs only in the query") << u"/s/a.png?f=.tgs"_s << QString() << false;
}

void TestSmallViews::animatedSticker()
{
    QFETCH(QString, url);
    QFETCH(QString, format);
    QFETCH(bool, animated);
    QCOMPARE(nimbrel::isTgsUrl(url, format), animated);
}

void TestSmallViews::stillStickerLoadsOrBreaks()
{
    // Declared before the stickers, so it is destroyed after them and outlasts their requests.
    TestServer server;
    // Wider than tall on purpose: fitted into a square view it leaves bands above and below, which
    // the last check looks for.
    QImage image(QSize(30, 20), QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server->setFile(u"/uploads/stickers/ok.png"_s, png, "image/png");

    StickerView none(sticker(QString()));
    // An empty address is broken from the start; there is nothing to wait for.
    QCOMPARE(none.state(), StickerView::State::Broken);

    StickerView ok(sticker(u"/uploads/stickers/ok.png"_s));
    // Nothing is registered on the server under this path, so the load has to fail and end in
    // Broken.
    StickerView missing(sticker(u"/uploads/stickers/missing.png"_s));
    // The side comes from the config, so it holds before the picture has arrived.
    QCOMPARE(ok.size(), QSize(40, 40));
    QVERIFY(TestServer::waitUntil([&] { return ok.state() == StickerView::State::Picture; }, 5s));
    QVERIFY(TestServer::waitUntil([&] { return missing.state() == StickerView::State::Broken; }, 5s));
    QTest::qWait(200); // the fade-in
    const QImage shown = ok.grab().toImage();
    QCOMPARE(shown.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
    // The scale is 40 / 30, so the height becomes 20 x 4 / 3, about 27 px, with some 6 px free
    // above and below. Row 2 lies in the upper band and row 20 in the middle of the picture.
    QVERIFY(shown.pixelColor(20, 2).rgb() != QColor(Qt::red).rgb()); // fitted inside: 40 x 27, centred
}

NIMBREL_TEST_MAIN(TestSmallViews)
#include "tst_small_views.moc"
