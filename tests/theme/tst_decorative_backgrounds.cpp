/*
 * These tests check the decorative layers behind pages and headers mostly by rendering widgets
 * into images and reading single pixels. The pattern tests follow one shared image from its load
 * on a worker thread to the overlays that tint it, including a failed load that a later overlay
 * repeats. The page, header and top bar tests check geometry, stacking and colours, with a manual
 * clock driving the collapse animation. The last two need no pixels and compare wrapped lines and
 * mapped points. Loads finish asynchronously, so a test has to wait for the pattern's state before
 * it looks at the image.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/utils/log.h>
#include <shared/widgets/animated_emoji_text.h>
#include <shared/widgets/page_gradient_background.h>
#include <shared/widgets/pattern_overlay.h>
#include <shared/widgets/profile_header_background.h>
#include <shared/widgets/profile_top_bar.h>
#include <shared/widgets/shared_pattern.h>
#include <shared/widgets/sliding_gradient_transform.h>

#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::PageGradientBackground;
using nimbrel::PatternOverlay;
using nimbrel::ProfileTopBar;
using nimbrel::SharedPattern;

namespace {

constexpr auto kPatternLoadTimeout = 10000; // ms; the rasterisation runs on a worker thread

// A fractional width, to see it rounded up.
const char *kSmallPattern =
    "<svg xmlns='http://www.w3.org/2000/svg' width='20.5' height='10' viewBox='0 0 20.5 10'>"
    "<rect x='0' y='0' width='10' height='10' fill='#000'/></svg>";
// Left half drawn, right half empty.
const char *kHalfPattern = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<rect x='0' y='0' width='10' height='10' fill='#123456'/></svg>";

// Renders the widget off screen, so it need not be shown. Areas the widget leaves unpainted come
// out with alpha 0, which the transparency checks rely on.
QImage grab(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A short write counts as a failure. The file is closed when f goes out of scope, so the bytes are
// on disk before a loader opens the path.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDecorativeBackgrounds : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applicationPatternRasterisesOnce();
    void failedPatternIsRetriedByTheNextBuild();
    void overlayTintsThePatternAndIgnoresTheMouse();
    void pageBackgroundDefaults_data();
    void pageBackgroundDefaults();
    void appBarSliceLinesUpWithThePageLayer();
    void profileHeaderDrawsItsGradientUnderTheContent();
    void topBarShowsTitleAndFillOnlyWhenCollapsed();
    void emojiTextCutsAtTheLineLimit();
    void slidingTransformMovesByTheWidth();
};

void TestDecorativeBackgrounds::applicationPatternRasterisesOnce()
{
    SharedPattern &pattern = SharedPattern::instance();
    PatternOverlay::preload();
    // The load may still be running or already be done, so the test just demands that it has left
    // None.
    QVERIFY(pattern.state() != SharedPattern::State::None);
    QTRY_COMPARE_WITH_TIMEOUT(pattern.state(), SharedPattern::State::Ready, kPatternLoadTimeout);
    // The cache key changes when an image is replaced, even by one with equal pixels, so it can
    // reveal a second rasterisation.
    const qint64 key = pattern.image().cacheKey();
    QCOMPARE(pattern.image().size(), QSize(800, 800));

    PatternOverlay::preload();
    // Building an overlay also asks for the pattern, so both ways of triggering a load are
    // covered.
    PatternOverlay another(Qt::white, 0.2);
    QCOMPARE(pattern.state(), SharedPattern::State::Ready);
    QCOMPARE(pattern.image().cacheKey(), key);
}

void TestDecorativeBackgrounds::failedPatternIsRetriedByTheNextBuild()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"pattern.svg"_s);
    // A pattern of its own, on a path where no file exists yet, makes the load fail without
    // touching the application's shared instance.
    SharedPattern pattern(path);
    QStringList lines;
    // The sink writes into lines by reference, so lines is declared first and outlives it.
    nimbrel::ScopedLogSink sink([&lines](const QString &line) { lines << line; });

    PatternOverlay first(Qt::black, 1.0, nullptr, &pattern);
    QVERIFY(pattern.state() != SharedPattern::State::Ready);
    // A failed load goes back to None instead of a lasting error state, and that is what allows
    // the next attempt.
    QTRY_COMPARE_WITH_TIMEOUT(pattern.state(), SharedPattern::State::None, kPatternLoadTimeout);
    QVERIFY(!first.hasPattern());
    // Without the pattern the overlay draws nothing (and its paint tries the load once more).
    first.resize(40, 40);
    QCOMPARE(grab(first).pixelColor(5, 20).alpha(), 0);
    // The paint above started another attempt. It must end before the file is written, or it could
    // pick up the new file and the second overlay would have nothing left to prove.
    QTRY_COMPARE_WITH_TIMEOUT(pattern.state(), SharedPattern::State::None, kPatternLoadTimeout);
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines[0].startsWith(u"[PatternOverlay] Failed to rasterize pattern: "_s));

    QVERIFY(writeFile(path, kSmallPattern));
    PatternOverlay second(Qt::black, 1.0, nullptr, &pattern);
    // Constructing the second overlay is enough to leave None; no explicit reload is called.
    QVERIFY(pattern.state() != SharedPattern::State::None);
    QTRY_COMPARE_WITH_TIMEOUT(pattern.state(), SharedPattern::State::Ready, kPatternLoadTimeout);
    // A fractional width is rounded up.
    QCOMPARE(pattern.image().size(), QSize(21, 10));
    // The first overlay gains the pattern without being rebuilt, because both look at the same
    // SharedPattern.
    QVERIFY(first.hasPattern());
    QVERIFY(second.hasPattern());
}

void TestDecorativeBackgrounds::overlayTintsThePatternAndIgnoresTheMouse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"pattern.svg"_s);
    QVERIFY(writeFile(path, kHalfPattern));
    SharedPattern pattern(path);
    // Half opacity on a fully opaque shape gives an alpha of 127.5, hence the tolerance of one
    // around 128 below.
    PatternOverlay overlay(QColor(Qt::red), 0.5, nullptr, &pattern);
    overlay.resize(40, 40);
    QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));

    QTRY_VERIFY_WITH_TIMEOUT(overlay.hasPattern(), kPatternLoadTimeout);

    // Covered: 20x10 scaled by 4 to 80x40, centred, so the drawn half spans x 0..19 of the widget.
    const QImage shot = grab(overlay);
    const QColor drawn = shot.pixelColor(5, 20);
    // The file draws in #123456, but pure red comes out: the pattern supplies the shape and the
    // overlay the colour.
    QCOMPARE(drawn.red(), 255);
    QCOMPARE(drawn.green(), 0);
    QVERIFY(qAbs(drawn.alpha() - 128) <= 1);
    // The scaled image runs from x -20 to 59 and its empty half starts at 20, so x 35 shows
    // nothing.
    QCOMPARE(shot.pixelColor(35, 20).alpha(), 0);
}

void TestDecorativeBackgrounds::pageBackgroundDefaults_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<std::optional<QColor>>("base");
    QTest::addColumn<QColor>("bottom");

    QTest::newRow("dark without base is black") << true << std::optional<QColor>() << QColor(Qt::black);
    QTest::newRow("dark with base") << true << std::optional(QColor(0x1C, 0x1C, 0x1E))
                                    << QColor(0x1C, 0x1C, 0x1E);
    QTest::newRow("light without base is white") << false << std::optional<QColor>() << QColor(Qt::white);
    QTest::newRow("light with base") << false << std::optional(QColor(0xF7, 0xF7, 0xF7))
                                     << QColor(0xF7, 0xF7, 0xF7);
}

void TestDecorativeBackgrounds::pageBackgroundDefaults()
{
    QFETCH(bool, dark);
    QFETCH(std::optional<QColor>, base);
    QFETCH(QColor, bottom);

    PageGradientBackground background(dark, base);
    background.resize(200, 400);
    QVERIFY(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QImage shot = grab(background);
    // Ten pixels above the bottom the light tint has faded out, so the plain base colour is left
    // in both themes.
    QCOMPARE(shot.pixelColor(100, 390), bottom);
    if (dark) {
        // The dark background is flat: the top has the same colour as the bottom.
        QCOMPARE(shot.pixelColor(100, 5), bottom);
    } else {
        // The tint shows across the top: bluish on the left, violet on the right.
        QCOMPARE(shot.pixelColor(0, 5), QColor(0xE8, 0xF0, 0xFF));
        QCOMPARE(shot.pixelColor(199, 5), QColor(0xF1, 0xEC, 0xFF));
    }
}

void TestDecorativeBackgrounds::appBarSliceLinesUpWithThePageLayer()
{
    QWidget page;
    page.resize(300, 500);
    // The content exists before the layer is added, so the layer has to move itself to the back to
    // pass the stacking check below.
    auto *content = new QWidget(&page);
    content->setGeometry(0, 0, 300, 500);
    auto *bar = new QWidget(&page);
    bar->setGeometry(0, 0, 300, 56);

    auto *layer = PageGradientBackground::layer(&page, false);
    auto *slice = PageGradientBackground::appBarSlice(bar, false);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const int screenHeight = page.screen()->size().height();
    // The layer is as tall as the screen, not as the 500 pixel page, so its height does not follow
    // the window's.
    QCOMPARE(layer->geometry(), QRect(0, 0, 300, screenHeight));
    QCOMPARE(slice->geometry(), QRect(0, 0, 300, 56));
    // The layer lies beneath the page's own children.
    QCOMPARE(page.children().first(), layer);

    // No layout manages the bar, so the test resizes it by hand. The layer and the slice must
    // follow their parents by themselves, before the event loop runs again.
    page.resize(420, 500);
    bar->resize(420, 56);
    QCOMPARE(layer->width(), 420);
    QCOMPARE(slice->width(), 420);

    // The bar shows exactly the top slice of the page's background.
    const QImage layerShot = grab(*layer);
    const QImage sliceShot = grab(*slice);
    // The samples include the last row, 55 of 56, and the last column, 419 of 420, where a
    // gradient scaled to the wrong size would drift most.
    for (int y : {0, 20, 40, 55}) {
        for (int x : {0, 200, 419}) {
            QCOMPARE(sliceShot.pixelColor(x, y), layerShot.pixelColor(x, y));
        }
    }
}

void TestDecorativeBackgrounds::profileHeaderDrawsItsGradientUnderTheContent()
{
    nimbrel::ProfileHeaderBackground header({QColor(Qt::red), QColor(Qt::blue)});
    header.resize(100, 200);
    // Created without a parent: setChild puts it into the header, which then owns it as any Qt
    // parent does.
    auto *child = new QWidget;
    child->setObjectName(u"headerContent"_s);
    header.setChild(child);
    QCOMPARE(child->parentWidget(), &header);
    QCOMPARE(header.overlay()->color(), QColor(Qt::white));
    QCOMPARE(header.overlay()->opacity(), 0.2);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QCOMPARE(child->geometry(), header.rect());
    QVERIFY(header.overlay()->geometry() == header.rect());
}

void TestDecorativeBackgrounds::topBarShowsTitleAndFillOnlyWhenCollapsed()
{
    // Animation time moves just when advance is called, so the progress does not depend on the
    // speed of the machine. It is declared before the bar and so outlives it.
    nimbrel::test::ScopedManualClock clock;
    ProfileTopBar bar({QColor(0x25, 0x75, 0xBC), QColor(Qt::black)}, u"A group with a name"_s);
    auto *action = new QToolButton;
    action->setObjectName(u"profileMore"_s);
    bar.addActionWidget(action);
    bar.resize(360, ProfileTopBar::kRowHeight);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy back(&bar, &ProfileTopBar::backRequested);

    auto titleAreaHasWhite = [&bar] {
        const QImage shot = grab(bar);
        // The scan skips 56 pixels on either side, where the buttons sit, since their icons could
        // be taken for the title.
        for (int x = 56; x < 304; ++x) {
            for (int y = 10; y < 34; ++y) {
                const QColor c = shot.pixelColor(x, y);
                // The limit of 200 accepts smoothed glyph edges, while the bar's fill, with red 37
                // and green 117, cannot pass.
                if (c.alpha() == 255 && c.red() > 200 && c.green() > 200) {
                    return true;
                }
            }
        }
        return false;
    };

    QVERIFY(bar.backButton()->isVisible());
    QVERIFY(action->isVisible());
    // This point lies above the title strip and between the buttons, so it shows the fill alone.
    QCOMPARE(grab(bar).pixelColor(180, 2).alpha(), 0);
    QVERIFY(!titleAreaHasWhite());

    bar.setCollapsed(true);
    clock.advance(90ms);
    const double halfway = bar.collapseProgress();
    // The wide range leaves room for an easing curve; with 90 of 200 ms gone, a linear one would
    // stand at 0.45.
    QVERIFY(halfway > 0.3 && halfway < 0.7);
    // 90 + 110 = 200 ms, the time after which the collapse must be complete.
    clock.advance(110ms);
    QCOMPARE(bar.collapseProgress(), 1.0);
    QCOMPARE(grab(bar).pixelColor(180, 2), QColor(0x25, 0x75, 0xBC));
    QVERIFY(titleAreaHasWhite());

    QTest::mouseClick(bar.backButton(), Qt::LeftButton);
    QCOMPARE(back.count(), 1);

    bar.setCollapsed(false);
    clock.advance(200ms);
    QCOMPARE(bar.collapseProgress(), 0.0);
    QCOMPARE(grab(bar).pixelColor(180, 2).alpha(), 0);
}

void TestDecorativeBackgrounds::emojiTextCutsAtTheLineLimit()
{
    nimbrel::AnimatedEmojiText text(u"one two three four five six seven eight nine ten 😀 eleven twelve"_s);
    text.setTextStyle(nimbrel::TextStyle{16, 400, 0, 1.5, QColor(Qt::black)});
    const int width = 120;
    const QStringList all = text.visibleLines(width);
    // Without a limit the text must need more than two lines, or the cut below would have nothing
    // to remove.
    QVERIFY(all.size() > 2);

    text.setMaxLines(2);
    const QStringList cut = text.visibleLines(width);
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[0], all[0]);
    // The ellipsis goes on the last allowed line; the line before it stays as it was wrapped.
    QVERIFY(cut[1].endsWith(QChar(0x2026)));
    // A line is 16 × 1.5 = 24 pixels high, so two lines take 48: the height follows the limit and
    // not the full text.
    QCOMPARE(text.heightForWidth(width), 48);

    text.setOverflow(Qt::ElideNone);
    // Without eliding the limit still holds, but the second line keeps its wrapped text.
    QCOMPARE(text.visibleLines(width)[1], all[1]);
    // Empty text has no lines at all, not one empty line.
    QCOMPARE(nimbrel::AnimatedEmojiText(QString()).visibleLines(width), QStringList());
}

void TestDecorativeBackgrounds::slidingTransformMovesByTheWidth()
{
    const QRectF box(10, 10, 200, 50);
    QCOMPARE(nimbrel::SlidingGradientTransform{0.0}.transform(box).map(QPointF(5, 5)), QPointF(5, 5));
    // The shift is the factor times the box width: -0.5 × 200 = -100, so x 5 becomes -95. The
    // box's own offset of 10 plays no part, and y stays.
    QCOMPARE(nimbrel::SlidingGradientTransform{-0.5}.transform(box).map(QPointF(5, 5)), QPointF(-95, 5));
    QCOMPARE(nimbrel::SlidingGradientTransform{1.0}.transform(box).map(QPointF(5, 5)), QPointF(205, 5));
}

NIMBREL_TEST_MAIN(TestDecorativeBackgrounds)
#include "tst_decorative_backgrounds.moc"
