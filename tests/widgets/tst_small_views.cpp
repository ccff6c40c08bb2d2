#include "support/test_main.h"

#include <core/avatar/avatar_palette.h>
#include <core/theme/app_theme.h>
#include <shared/widgets/app_icon.h>
#include <shared/widgets/colored_name_widget.h>
#include <shared/widgets/official_badge.h>

using nimbrel::AppIcon;
using nimbrel::AppTheme;
using nimbrel::AvatarPalette;
using nimbrel::ColoredNameWidget;
using nimbrel::OfficialBadge;
using nimbrel::OfficialBadgeImage;
using nimbrel::OfficialBadgeStatic;

namespace {

constexpr auto kBadge = "assets/icons/chat/Major.svg";

// Pixels of the picture that are drawn at all, and whether every one of them has this colour.
std::pair<int, bool> drawnPixels(const QImage &image, QColor colour)
{
    int drawn = 0;
    bool allOfColour = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++drawn;
            allOfColour = allOfColour && pixel.red() == colour.red() && pixel.green() == colour.green()
                          && pixel.blue() == colour.blue();
        }
    }
    return {drawn, allOfColour};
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
};

void TestSmallViews::nameColour_data()
{
    QTest::addColumn<std::optional<QString>>("nicknameColor");
    QTest::addColumn<std::optional<QColor>>("given");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("expected");

    const QColor chosen = AvatarPalette::nameColorAt(3);
    QTest::newRow("chosen name colour wins") << std::optional<QString>(u"bg:1,name:3"_s)
                                             << std::optional<QColor>(Qt::red) << true << chosen;
    QTest::newRow("given colour without a name colour")
        << std::optional<QString>(u"bg:1"_s) << std::optional<QColor>(Qt::red) << false << QColor(Qt::red);
    QTest::newRow("dark theme: white") << std::optional<QString>(u"bg:1"_s) << std::optional<QColor>() << true
                                       << QColor(Qt::white);
    QTest::newRow("light theme: black") << std::optional<QString>() << std::optional<QColor>() << false
                                        << QColor(Qt::black);
}

void TestSmallViews::nameColour()
{
    QFETCH(std::optional<QString>, nicknameColor);
    QFETCH(std::optional<QColor>, given);
    QFETCH(bool, dark);
    QFETCH(QColor, expected);
    const AppTheme theme = dark ? AppTheme::dark() : AppTheme::light();
    QCOMPARE(ColoredNameWidget::nameColor(nicknameColor, given, theme).rgb(), expected.rgb());
}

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
    const QImage image = icon.render(2.0).toImage();
    QCOMPARE(image.size(), QSize(48, 48));
    const auto [drawn, allGreen] = drawnPixels(image, QColor(0, 200, 0));
    QVERIFY(drawn > 48 * 48 / 2);
    QVERIFY(allGreen); // the badge's white check mark too: source-in paints every drawn pixel
}

void TestSmallViews::missingIconLeavesAnEmptySquare()
{
    AppIcon icon(u"assets/icons/none.svg"_s, 20, Qt::red);
    QVERIFY(icon.render(1.0).isNull());
    QCOMPARE(icon.size(), QSize(20, 20));
    QCOMPARE(drawnPixels(icon.grab().toImage(), Qt::red).first, 0);
}

void TestSmallViews::officialBadgeSides()
{
    OfficialBadge badge;
    OfficialBadgeStatic small;
    QCOMPARE(badge.size(), QSize(22, 22));
    QCOMPARE(small.size(), QSize(16, 16));
    // Decoded at the side times the pixel ratio, to the nearest whole pixel.
    QCOMPARE(OfficialBadgeImage::picture(22, 1.5).size(), QSize(33, 33));
    QCOMPARE(OfficialBadgeImage::picture(16, 1.25).size(), QSize(20, 20));
    QVERIFY(drawnPixels(badge.grab().toImage(), Qt::transparent).first > 22 * 22 / 2);
}

NIMBREL_TEST_MAIN(TestSmallViews)
#include "tst_small_views.moc"
