/*
 * Builds the light and dark themes from two colour tables and turns a finished theme into what Qt
 * widgets draw with. Both themes go through build(), which copies a table into an AppTheme and
 * derives the component styles from it. palette() and styleSheet() then work from the finished
 * theme, so a colour changed in a table reaches painted screens and plain widgets alike.
 * setButtonVariant() sets the dynamic property that the style sheet's button selectors match, so
 * its variant names must stay the same as those in styleSheet().
 */
#include "core/theme/app_theme.h"

#include "core/theme/theme_service.h"

#include <QAbstractButton>
#include <QStyle>

namespace nimbrel {
namespace {

// Colours that do not depend on the brightness by themselves, written as 0xAARRGGBB; what differs
// between the themes goes into Surfaces.
constexpr QRgb kBrand = kBrandColor;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kError = 0xFFE53935;
constexpr QRgb kGreyText = 0xFF8A8A8A;
constexpr QRgb kSnackBar = 0xFF0D0D0D;
constexpr QRgb kAppThemeBrokenMark = 0xFF9E9E9E;

// The colours that differ between the two themes. The tables below fill it by position and the
// fields share one type, so a field added or moved here must be added or moved in both tables;
// otherwise the later colours shift without a compile error.
struct Surfaces {
    QRgb primaryContainer;
    QRgb surface;
    QRgb background;
    QRgb scaffold;
    QRgb topBar;
    QRgb card;
    QRgb divider;
    QRgb inputFill;
    QRgb text;
    QRgb canvas;
    QRgb grouped;
    QRgb tintStart;
    QRgb tintEnd;
};

constexpr Surfaces kLightSurfaces{0xFF4DA3FF, 0xFFF7F7F7, kWhite,     0xFFF7F7F7, 0xFFF7F7F7,
                                  0xFFF7F7F7, 0xFFE5E5E5, 0xFFF0F0F0, kBlack,     kWhite,
                                  0xFFF2F2F7, 0xFFE8F0FF, 0xFFF1ECFF};
// Surface and card are a step lighter than the black scaffold and top bar here, whereas the light
// table gives all four the same grey.
constexpr Surfaces kDarkSurfaces{0xFF0062CC, 0xFF0D0D0D, 0xFF121212, kBlack, kBlack,
                                 0xFF0D0D0D, 0xFF2A2A2A, 0xFF1A1A1A, kWhite, kBlack,
                                 kBlack,     0xFF141C30, 0xFF1C1730};

// Disabled controls keep their layout but fade their text to this share of its opacity.
constexpr double kDisabledTextOpacity = 0.38;

TextStyle style(double size, int weight, double spacing, double height, QColor color)
{
    return TextStyle{size, weight, spacing, height, std::move(color)};
}

// Fills the table that AppTheme::text() reads. The small body and small label roles are grey in
// both themes; the others take the theme's text colour. A role without a set() call would keep a
// default TextStyle.
std::array<TextStyle, kTextRoleCount> textThemeFor(const QColor &text)
{
    const QColor grey(kGreyText);
    std::array<TextStyle, kTextRoleCount> t;
    // Indexes by the enum's value, as AppTheme::text() does, so the order of the calls below does
    // not matter.
    auto set = [&t](TextRole role, TextStyle s) { t[std::size_t(role)] = std::move(s); };
    set(TextRole::DisplayLarge, style(34, 700, -0.5, 1.2, text));
    set(TextRole::HeadlineLarge, style(34, 700, -0.5, 1.2, text));
    set(TextRole::DisplayMedium, style(22, 700, -0.3, 1.3, text));
    set(TextRole::HeadlineMedium, style(22, 700, -0.3, 1.3, text));
    set(TextRole::DisplaySmall, style(17, 600, -0.2, 1.3, text));
    set(TextRole::HeadlineSmall, style(17, 600, -0.2, 1.3, text));
    set(TextRole::TitleLarge, style(17, 600, -0.2, 1.3, text));
    set(TextRole::TitleMedium, style(17, 500, -0.2, 1.4, text));
    set(TextRole::TitleSmall, style(16, 500, -0.1, 1.4, text));
    set(TextRole::BodyLarge, style(17, 400, -0.2, 1.4, text));
    set(TextRole::BodyMedium, style(16, 400, -0.1, 1.4, text));
    set(TextRole::BodySmall, style(14, 400, 0, 1.4, grey));
    set(TextRole::LabelLarge, style(17, 600, -0.2, 1.2, text));
    set(TextRole::LabelMedium, style(15, 500, -0.1, 1.2, text));
    set(TextRole::LabelSmall, style(13, 400, 0, 1.3, grey));
    return t;
}

// Turns one table into a complete theme. The order matters: the component styles read brand(),
// textColor, secondaryText, divider and inputFill back from t, so the colours must be set before
// them. Fields not assigned here keep the header's defaults, such as a radius of 20 for inputs and
// 12 for cards.
AppTheme build(Brightness brightness, const Surfaces &s)
{
    AppTheme t;
    t.brightness = brightness;
    const bool dark = brightness == Brightness::Dark;

    t.colors.primary = QColor(kBrand);
    t.colors.secondary = QColor(kBrand);
    t.colors.onPrimary = QColor(kWhite);
    t.colors.onSecondary = QColor(kWhite);
    t.colors.primaryContainer = QColor(s.primaryContainer);
    t.colors.secondaryContainer = QColor(s.primaryContainer);
    t.colors.error = QColor(kError);
    t.colors.onError = QColor(kWhite);
    t.colors.surface = QColor(s.surface);
    t.colors.onSurface = QColor(s.text);
    t.colors.background = QColor(s.background);
    t.colors.onBackground = QColor(s.text);

    t.textColor = QColor(s.text);
    t.secondaryText = QColor(kGreyText);
    t.scaffoldBackground = QColor(s.scaffold);
    t.divider = QColor(s.divider);
    t.inputFill = QColor(s.inputFill);
    t.canvas = QColor(s.canvas);
    t.groupedBackground = QColor(s.grouped);
    t.headerTintStart = QColor(s.tintStart);
    t.headerTintEnd = QColor(s.tintEnd);
    t.brokenMark = QColor(kAppThemeBrokenMark);
    // Needs textColor, which is set above; most roles copy it.
    t.textTheme = textThemeFor(t.textColor);

    t.topBar.background = QColor(s.topBar);
    t.topBar.foreground = t.textColor;
    t.topBar.iconColor = t.brand();
    t.topBar.title = style(20, 700, -0.3, 1.2, t.textColor);
    t.topBar.lightSystemIcons = dark;

    t.bottomNav.background = QColor(s.card);
    t.bottomNav.selected = t.brand();
    t.bottomNav.unselected = t.secondaryText;
    t.bottomNav.label = style(12, 400, 0, 1.2, t.secondaryText);

    // QMargins takes left, top, right, bottom: 16 at the sides, 4 above and below.
    t.listTile.padding = QMargins(16, 4, 16, 4);

    t.dividerStyle.color = t.divider;

    t.card.background = QColor(s.card);

    t.input.fill = t.inputFill;
    t.input.padding = QMargins(16, 12, 16, 12);
    t.input.hint = style(17, 400, -0.2, 1.4, t.secondaryText);

    t.raisedButton.background = t.brand();
    t.raisedButton.foreground = QColor(kWhite);
    t.raisedButton.radius = 12;
    t.raisedButton.padding = QMargins(24, 14, 24, 14);
    t.raisedButton.text = style(17, 600, -0.2, 1.2, QColor(kWhite));

    t.textButton.background = Qt::transparent;
    t.textButton.foreground = t.brand();
    t.textButton.radius = 8;
    t.textButton.padding = QMargins(16, 8, 16, 8);
    t.textButton.text = style(15, 500, -0.1, 1.2, t.brand());

    t.fab.background = t.brand();
    t.fab.foreground = QColor(kWhite);

    t.dialog.background = QColor(s.card);
    t.bottomSheet.background = QColor(s.card);

    // The snack bar is nearly black with white text in both themes. Tooltips reuse these two
    // colours, in the palette and in the style sheet.
    t.snackBar.background = QColor(kSnackBar);
    t.snackBar.text = style(16, 400, -0.1, 1.4, QColor(kWhite));
    return t;
}

// Multiplies the present alpha instead of replacing it: at 0.38 an opaque colour ends at 0.38 and
// a half-transparent one at 0.19. The colour is taken by value, so the theme's own stays
// unchanged.
QColor appThemeWithAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Writes a colour for a Qt style sheet with alpha from 0 to 255, not 0 to 1: the brand colour
// 0xFF007AFF becomes rgba(0,122,255,255).
QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Carries only size and weight into the rule; the letter spacing and line height of the style are
// not passed on.
QString fontCss(const TextStyle &s)
{
    return QStringLiteral("font-size: %1px; font-weight: %2;").arg(s.size).arg(s.weight);
}

// CSS orders padding as top, right, bottom, left, unlike the QMargins constructor: QMargins(16,
// 12, 16, 8) gives 12px 16px 8px 16px.
QString paddingCss(const QMargins &m)
{
    return QStringLiteral("padding: %1px %2px %3px %4px;")
        .arg(m.top())
        .arg(m.right())
        .arg(m.bottom())
        .arg(m.left());
}

} // namespace

AppTheme AppTheme::light()
{
    return build(Brightness::Light, kLightSurfaces);
}

AppTheme AppTheme::dark()
{
    return build(Brightness::Dark, kDarkSurfaces);
}

const AppTheme &AppTheme::current()
{
    return ThemeService::instance().theme();
}

// Sets the same roles in all three colour groups, so a window that loses focus keeps its look. The
// disabled group differs only in its window, body and button text and in the highlight, each faded
// by kDisabledTextOpacity.
QPalette AppTheme::palette() const
{
    QPalette p;
    const QColor text = textColor;
    const QColor disabledText = appThemeWithAlpha(text, kDisabledTextOpacity);
    const auto all = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    for (const QPalette::ColorGroup group : all) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        p.setColor(group, QPalette::Base, colors.background);
        p.setColor(group, QPalette::AlternateBase, colors.surface);
        p.setColor(group, QPalette::Text, disabled ? disabledText : text);
        p.setColor(group, QPalette::PlaceholderText, secondaryText);
        p.setColor(group, QPalette::Button, colors.surface);
        p.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, colors.onPrimary);
        p.setColor(group, QPalette::Highlight,
                   disabled ? appThemeWithAlpha(brand(), kDisabledTextOpacity) : brand());
        p.setColor(group, QPalette::HighlightedText, colors.onPrimary);
        p.setColor(group, QPalette::Link, brand());
        p.setColor(group, QPalette::LinkVisited, brand());
        p.setColor(group, QPalette::ToolTipBase, snackBar.background);
        p.setColor(group, QPalette::ToolTipText, snackBar.text.color);
        // The bevel roles: dividers and the surfaces around them.
        p.setColor(group, QPalette::Light, isDark() ? divider.lighter(130) : colors.background);
        p.setColor(group, QPalette::Midlight, isDark() ? divider : inputFill);
        p.setColor(group, QPalette::Mid, divider);
        // This role has to be darker than the divider. On light, darker(120) divides the divider's
        // brightness by 1.2; on dark, the surface is already darker, 0x0D against 0x2A per
        // channel.
        p.setColor(group, QPalette::Dark, isDark() ? colors.surface : divider.darker(120));
        p.setColor(group, QPalette::Shadow, QColor(kBlack));
    }
    return p;
}

QString AppTheme::styleSheet() const
{
    // The call with two arguments fills %1 and %2 together, and each later arg() takes the lowest
    // number left: the radius goes to %3, then padding and font to %4 and %5. Reordering the calls
    // would put values under the wrong property.
    const QString inputs =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit {"
                       " background-color: %1; color: %2; border: none; border-radius: %3px; %4 %5 }")
            .arg(css(input.fill), css(textColor))
            .arg(input.radius)
            .arg(paddingCss(input.padding), fontCss(text(TextRole::BodyLarge)));
    // Makes the normal and the disabled rule of one variant. %1 occurs twice and both places are
    // filled, so the two selectors name the same variant; %7 is the foreground at the disabled
    // opacity.
    auto button = [](const QString &variant, const ButtonStyle &b) {
        return QStringLiteral("QAbstractButton[variant=\"%1\"] {"
                              " background-color: %2; color: %3; border: none; border-radius: %4px; %5 %6 }"
                              " QAbstractButton[variant=\"%1\"]:disabled { color: %7; }")
            .arg(variant, css(b.background), css(b.foreground))
            .arg(b.radius)
            .arg(paddingCss(b.padding), fontCss(b.text),
                 css(appThemeWithAlpha(b.foreground, kDisabledTextOpacity)));
    };
    // Only the text variant has a pressed rule: its background is transparent otherwise, so a
    // press shows as a faint wash of the brand colour.
    const QString pressedText =
        QStringLiteral("QAbstractButton[variant=\"text\"]:pressed { background-color: %1; }")
            .arg(css(appThemeWithAlpha(brand(), 0.12)));
    const QString tooltip =
        QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; padding: 4px 8px; }")
            .arg(css(snackBar.background), css(snackBar.text.color));
    return inputs + u'\n' + button(QStringLiteral("raised"), raisedButton) + u'\n' +
           button(QStringLiteral("text"), textButton) + u'\n' + pressedText + u'\n' + tooltip;
}

void setButtonVariant(QAbstractButton *button, ButtonVariant variant)
{
    if (!button) {
        return;
    }
    button->setProperty("variant",
                        variant == ButtonVariant::Raised ? QStringLiteral("raised") : QStringLiteral("text"));
    // Changing a dynamic property does not make Qt match the style sheet's property selectors
    // again. Unpolishing and polishing does, so a button that already has a style takes its new
    // shape.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace nimbrel
