/*
 * Pins the look of the light and dark themes to literal values, so that an accidental change to a
 * colour, size or shape fails here. The first two tests are table-driven: a data function lists
 * the expected values and the test reads one row at a time. The next two loop over both themes to
 * check component metrics and the palette. The last renders real widgets and samples pixels, which
 * shows that the style sheet takes effect and not merely that its values are right.
 */
#include "support/test_main.h"

#include <core/theme/app_theme.h>

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

using nimbrel::AppTheme;
using nimbrel::ButtonVariant;
using nimbrel::TextRole;
using nimbrel::TextStyle;

// addColumn() accepts only types declared to the meta-type system, and the declaration has to
// stand outside any namespace.
Q_DECLARE_METATYPE(TextRole)

namespace {

// fromRgba() keeps the alpha byte, whereas QColor's own constructor from a QRgb ignores it.
// Expected values are therefore written in full, with FF in front for opaque.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

using ColourOf = std::function<QColor(const AppTheme &)>;

} // namespace

Q_DECLARE_METATYPE(ColourOf)

class TestAppTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row;
    // slots without such a partner run once.
    void colourRoles_data();
    void colourRoles();
    void textScale_data();
    void textScale();
    void componentShapesAreShared();
    void paletteCarriesTheColours();
    void styleSheetShapesButtonsAndInputs();
};

// Each row carries a function that picks one colour out of a theme, so a single test body serves
// roles that live in different parts of the theme. Covering a new colour takes one more row and no
// new test code.
void TestAppTheme::colourRoles_data()
{
    QTest::addColumn<ColourOf>("colourOf");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");

    // Values must be streamed in the order of the columns. Light and dark share a type, so
    // swapping them would pass Qt Test's type check and show up only as wrong colours.
    auto row = [](const char *name, ColourOf f, QRgb light, QRgb dark) {
        QTest::newRow(name) << f << argb(light) << argb(dark);
    };
    row(
        "primary", [](const AppTheme &t) { return t.colors.primary; }, 0xFF007AFF, 0xFF007AFF);
    row(
        "secondary", [](const AppTheme &t) { return t.colors.secondary; }, 0xFF007AFF, 0xFF007AFF);
    row(
        "on primary", [](const AppTheme &t) { return t.colors.onPrimary; }, 0xFFFFFFFF, 0xFFFFFFFF);
    // The containers are the roles where the accent shifts with the theme: a lighter blue in
    // light, a darker one in dark, while primary itself stays the same.
    row(
        "primary container", [](const AppTheme &t) { return t.colors.primaryContainer; }, 0xFF4DA3FF,
        0xFF0062CC);
    row(
        "secondary container", [](const AppTheme &t) { return t.colors.secondaryContainer; }, 0xFF4DA3FF,
        0xFF0062CC);
    row(
        "error", [](const AppTheme &t) { return t.colors.error; }, 0xFFE53935, 0xFFE53935);
    row(
        "on error", [](const AppTheme &t) { return t.colors.onError; }, 0xFFFFFFFF, 0xFFFFFFFF);
    // In the light theme surface and page are the same grey, F7F7F7. In the dark one they part:
    // surface is 0D0D0D over a page of pure black, and cards, dialogs and bottom sheets follow
    // surface.
    row(
        "surface", [](const AppTheme &t) { return t.colors.surface; }, 0xFFF7F7F7, 0xFF0D0D0D);
    row(
        "on surface", [](const AppTheme &t) { return t.colors.onSurface; }, 0xFF000000, 0xFFFFFFFF);
    // Not the page colour: the page has its own row below, and the two differ in both themes.
    row(
        "background", [](const AppTheme &t) { return t.colors.background; }, 0xFFFFFFFF, 0xFF121212);
    row(
        "on background", [](const AppTheme &t) { return t.colors.onBackground; }, 0xFF000000, 0xFFFFFFFF);
    row(
        "page", [](const AppTheme &t) { return t.scaffoldBackground; }, 0xFFF7F7F7, 0xFF000000);
    row(
        "top bar", [](const AppTheme &t) { return t.topBar.background; }, 0xFFF7F7F7, 0xFF000000);
    row(
        "top bar foreground", [](const AppTheme &t) { return t.topBar.foreground; }, 0xFF000000, 0xFFFFFFFF);
    // The bar's icons keep the accent blue in both themes, while its foreground switches between
    // black and white.
    row(
        "top bar icons", [](const AppTheme &t) { return t.topBar.iconColor; }, 0xFF007AFF, 0xFF007AFF);
    row(
        "card", [](const AppTheme &t) { return t.card.background; }, 0xFFF7F7F7, 0xFF0D0D0D);
    row(
        "dialog", [](const AppTheme &t) { return t.dialog.background; }, 0xFFF7F7F7, 0xFF0D0D0D);
    row(
        "bottom sheet", [](const AppTheme &t) { return t.bottomSheet.background; }, 0xFFF7F7F7, 0xFF0D0D0D);
    row(
        "bottom navigation", [](const AppTheme &t) { return t.bottomNav.background; }, 0xFFF7F7F7,
        0xFF0D0D0D);
    row(
        "navigation unselected", [](const AppTheme &t) { return t.bottomNav.unselected; }, 0xFF8A8A8A,
        0xFF8A8A8A);
    row(
        "divider", [](const AppTheme &t) { return t.dividerStyle.color; }, 0xFFE5E5E5, 0xFF2A2A2A);
    row(
        "input fill", [](const AppTheme &t) { return t.input.fill; }, 0xFFF0F0F0, 0xFF1A1A1A);
    // Dark in both themes, which is why its text is expected to be white in both as well.
    row(
        "snack bar", [](const AppTheme &t) { return t.snackBar.background; }, 0xFF0D0D0D, 0xFF0D0D0D);
    row(
        "hint", [](const AppTheme &t) { return t.input.hint.color; }, 0xFF8A8A8A, 0xFF8A8A8A);
    row(
        "canvas", [](const AppTheme &t) { return t.canvas; }, 0xFFFFFFFF, 0xFF000000);
    // Differs from the canvas only in the light theme; in the dark one both are black.
    row(
        "grouped background", [](const AppTheme &t) { return t.groupedBackground; }, 0xFFF2F2F7, 0xFF000000);
    row(
        "header tint start", [](const AppTheme &t) { return t.headerTintStart; }, 0xFFE8F0FF, 0xFF141C30);
    row(
        "header tint end", [](const AppTheme &t) { return t.headerTintEnd; }, 0xFFF1ECFF, 0xFF1C1730);
    row(
        "broken mark", [](const AppTheme &t) { return t.brokenMark; }, 0xFF9E9E9E, 0xFF9E9E9E);
}

// A failed QCOMPARE leaves the function at once, so a wrong light colour hides the result for the
// dark one in the same row.
void TestAppTheme::colourRoles()
{
    QFETCH(ColourOf, colourOf);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QCOMPARE(colourOf(AppTheme::light()), light);
    QCOMPARE(colourOf(AppTheme::dark()), dark);
}

// The literals must match the column types exactly: a size written as 34 instead of 34.0 would be
// an int and stop the test. The three headline rows repeat the display rows of the same size on
// purpose of the check, so changing one of a pair means changing its row alone.
void TestAppTheme::textScale_data()
{
    QTest::addColumn<TextRole>("role");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("grey");

    QTest::newRow("display large") << TextRole::DisplayLarge << 34.0 << 700 << -0.5 << 1.2 << false;
    QTest::newRow("headline large") << TextRole::HeadlineLarge << 34.0 << 700 << -0.5 << 1.2 << false;
    QTest::newRow("display medium") << TextRole::DisplayMedium << 22.0 << 700 << -0.3 << 1.3 << false;
    QTest::newRow("headline medium") << TextRole::HeadlineMedium << 22.0 << 700 << -0.3 << 1.3 << false;
    QTest::newRow("display small") << TextRole::DisplaySmall << 17.0 << 600 << -0.2 << 1.3 << false;
    QTest::newRow("headline small") << TextRole::HeadlineSmall << 17.0 << 600 << -0.2 << 1.3 << false;
    QTest::newRow("title large") << TextRole::TitleLarge << 17.0 << 600 << -0.2 << 1.3 << false;
    QTest::newRow("title medium") << TextRole::TitleMedium << 17.0 << 500 << -0.2 << 1.4 << false;
    QTest::newRow("title small") << TextRole::TitleSmall << 16.0 << 500 << -0.1 << 1.4 << false;
    QTest::newRow("body large") << TextRole::BodyLarge << 17.0 << 400 << -0.2 << 1.4 << false;
    QTest::newRow("body medium") << TextRole::BodyMedium << 16.0 << 400 << -0.1 << 1.4 << false;
    QTest::newRow("body small") << TextRole::BodySmall << 14.0 << 400 << 0.0 << 1.4 << true;
    QTest::newRow("label large") << TextRole::LabelLarge << 17.0 << 600 << -0.2 << 1.2 << false;
    QTest::newRow("label medium") << TextRole::LabelMedium << 15.0 << 500 << -0.1 << 1.2 << false;
    QTest::newRow("label small") << TextRole::LabelSmall << 13.0 << 400 << 0.0 << 1.3 << true;
}

void TestAppTheme::textScale()
{
    QFETCH(TextRole, role);
    QFETCH(double, size);
    QFETCH(int, weight);
    QFETCH(double, spacing);
    QFETCH(double, height);
    QFETCH(bool, grey);

    // One row covers both themes, since size, weight and spacing do not depend on the theme and
    // only the colour does.
    for (const AppTheme &theme : {AppTheme::light(), AppTheme::dark()}) {
        const TextStyle &s = theme.text(role);
        // QCOMPARE allows doubles a tiny relative difference. Against an expected 0.0, as in the
        // spacing of the small roles, that leaves no room and only zero passes.
        QCOMPARE(s.size, size);
        QCOMPARE(s.weight, weight);
        QCOMPARE(s.letterSpacing, spacing);
        QCOMPARE(s.lineHeight, height);
        // Small body text and small labels are grey in both themes; the rest takes the text colour.
        QCOMPARE(s.color, grey ? argb(0xFF8A8A8A) : (theme.isDark() ? QColor(Qt::white) : QColor(Qt::black)));

        // The font is checked apart from the style because the conversion can lose precision.
        // Pixel sizes are whole numbers, so the cast drops nothing for the sizes listed. A spacing
        // of -0.3 may come back as -19/64, or -0.296875, which is about 0.003 off and within the
        // tolerance below.
        const QFont font = s.font();
        QCOMPARE(font.pixelSize(), int(size));
        QCOMPARE(int(font.weight()), weight);
        // Fonts keep letter spacing in 1/64 px.
        QVERIFY(qAbs(font.letterSpacing() - spacing) <= 1.0 / 64);
    }
}

void TestAppTheme::componentShapesAreShared()
{
    for (const AppTheme &t : {AppTheme::light(), AppTheme::dark()}) {
        QCOMPARE(t.card.radius, 12.0);
        QCOMPARE(t.card.elevation, 0.0);
        QCOMPARE(t.input.radius, 20.0);
        // QMargins takes left, top, right, bottom, so this is 16 at the sides and 12 above and
        // below.
        QCOMPARE(t.input.padding, QMargins(16, 12, 16, 12));
        QVERIFY(!t.input.bordered);
        QCOMPARE(t.raisedButton.radius, 12.0);
        QCOMPARE(t.raisedButton.padding, QMargins(24, 14, 24, 14));
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments. The numbers are size, weight, letter spacing and line height, here the
        // same as the large label's but in white.
        QCOMPARE(t.raisedButton.text, (TextStyle{17, 600, -0.2, 1.2, QColor(Qt::white)}));
        QCOMPARE(t.textButton.padding, QMargins(16, 8, 16, 8));
        QCOMPARE(t.textButton.text, (TextStyle{15, 500, -0.1, 1.2, argb(0xFF007AFF)}));
        QCOMPARE(t.dialog.radius, 16.0);
        QCOMPARE(t.dialog.elevation, 24.0);
        QCOMPARE(t.bottomSheet.topRadius, 16.0);
        QCOMPARE(t.snackBar.radius, 8.0);
        QCOMPARE(t.snackBar.text, (TextStyle{16, 400, -0.1, 1.4, QColor(Qt::white)}));
        QCOMPARE(t.dividerStyle.thickness, 0.5);
        QCOMPARE(t.listTile.padding, QMargins(16, 4, 16, 4));
        QCOMPARE(t.listTile.leadingGap, 12);
        // The expected colour comes from the theme itself, so this line holds for black text in
        // light and white text in dark.
        QCOMPARE(t.topBar.title, (TextStyle{20, 700, -0.3, 1.2, t.textColor}));
        QVERIFY(!t.topBar.centerTitle);
        // A dark theme needs light system icons to stay readable on its black bar, so the flag has
        // to follow the theme.
        QCOMPARE(t.topBar.lightSystemIcons, t.isDark());
        QCOMPARE(t.bottomNav.elevation, 8.0);
        QCOMPARE(t.bottomNav.label.size, 12.0);
        QCOMPARE(t.fab.elevation, 4.0);
    }
}

void TestAppTheme::paletteCarriesTheColours()
{
    for (const AppTheme &t : {AppTheme::light(), AppTheme::dark()}) {
        const QPalette p = t.palette();
        QCOMPARE(p.color(QPalette::Window), t.scaffoldBackground);
        QCOMPARE(p.color(QPalette::WindowText), t.textColor);
        QCOMPARE(p.color(QPalette::Text), t.textColor);
        // Base, the fill behind editable text, takes the background role and not the page colour:
        // 121212 against black in the dark theme.
        QCOMPARE(p.color(QPalette::Base), t.colors.background);
        QCOMPARE(p.color(QPalette::Highlight), argb(0xFF007AFF));
        QCOMPARE(p.color(QPalette::Link), argb(0xFF007AFF));
        QCOMPARE(p.color(QPalette::PlaceholderText), argb(0xFF8A8A8A));
        // The lines above read the palette's current group, which is Active by default. This one
        // makes sure text does not change when the window loses focus.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Text), t.textColor);
        // Only some transparency is required, not an exact value, so the strength of the fading
        // can change without breaking the test.
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text).alpha() < 255);
    }
}

void TestAppTheme::styleSheetShapesButtonsAndInputs()
{
    const AppTheme theme = AppTheme::dark();
    // The host lives on the stack and owns the button and the input as children, so an early
    // return from a failed check still frees them.
    QWidget host;
    host.setStyleSheet(theme.styleSheet());
    host.setPalette(theme.palette());
    host.resize(300, 200);
    auto *raised = new QPushButton(u"Send"_s, &host);
    raised->setObjectName(u"raised"_s);
    nimbrel::setButtonVariant(raised, ButtonVariant::Raised);
    raised->setGeometry(10, 10, 200, 60);
    auto *input = new QLineEdit(&host);
    input->setObjectName(u"input"_s);
    input->setGeometry(10, 100, 200, 60);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The points follow from the geometry above. (20, 40) is halfway down the button and left of
    // its centred label; (60, 130) is halfway down the empty input. (11, 101) lies about 27 px
    // from the centre of the input's corner arc at (30, 120), outside its 20 px radius. Moving or
    // resizing a widget means choosing new points.
    const QImage shot = host.grab().toImage();
    QCOMPARE(shot.pixelColor(20, 40), theme.brand());
    QCOMPARE(shot.pixelColor(60, 130), theme.input.fill);
    // The inputs' corners are rounded: the corner pixel shows the page behind.
    QVERIFY(shot.pixelColor(11, 101) != theme.input.fill);
}

// Registers under the file's name without its prefix, so the program runs this class when given
// app_theme. The moc file has to be included after the class, because Q_OBJECT is used in a source
// file.
NIMBREL_TEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
