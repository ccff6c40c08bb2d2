#pragma once

// The application's two themes. Every screen reads its colours, text roles and component shapes from
// the theme in effect and never hard-codes them:
//
//   const AppTheme &theme = AppTheme::current();          // the theme in effect (see ThemeService)
//   painter.fillRect(rect(), theme.scaffoldBackground);
//   painter.setFont(theme.text(TextRole::BodySmall).font());
//   if (theme.isDark()) { ... }                            // choose light/dark drawing by brightness,
//                                                          // never by the stored theme mode
//
// The theme in effect is also installed as the application palette (and a small style sheet for
// inputs and buttons), so plain Qt widgets follow it; custom-painted widgets that read
// AppTheme::current() in paintEvent() are repainted by the palette change that every switch sends.
// Buttons opt into the two button shapes with setButtonVariant(button, ButtonVariant::Raised).

#include "core/theme/text_style.h"

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>

#include <array>

class QAbstractButton;

namespace nimbrel {

// The brand colour, the same in both themes.
inline constexpr QRgb kBrandColor = 0xFF007AFF;

enum class Brightness { Light, Dark };

struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor primaryContainer;
    QColor secondaryContainer;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor background;
    QColor onBackground;
};

struct TopBarStyle {
    QColor background;
    QColor foreground;
    QColor iconColor;
    double elevation = 0;
    double scrolledUnderElevation = 0.5;
    int iconSize = 24;
    bool centerTitle = false;
    TextStyle title;
    // System bars: light icons on the dark theme, dark icons on the light one.
    bool lightSystemIcons = false;
};

struct BottomNavStyle {
    QColor background;
    QColor selected;
    QColor unselected;
    double elevation = 8;
    TextStyle label;
    int selectedLabelWeight = 500;
};

struct ListTileStyle {
    QMargins padding;
    int leadingGap = 12;
    int minLeadingWidth = 0;
};

struct DividerStyle {
    QColor color;
    double thickness = 0.5;
    double space = 0;
};

struct CardStyle {
    QColor background;
    double elevation = 0;
    double radius = 12;
    QMargins margin;
};

struct InputStyle {
    QColor fill;
    double radius = 20;
    QMargins padding;
    TextStyle hint;
    bool bordered = false;
    bool dense = false;
};

struct ButtonStyle {
    QColor background; // transparent for text buttons
    QColor foreground;
    double elevation = 0;
    double radius = 0;
    QMargins padding;
    TextStyle text;
};

struct FabStyle {
    QColor background;
    QColor foreground;
    double elevation = 4;
    bool circular = true;
};

struct DialogStyle {
    QColor background;
    double elevation = 24;
    double radius = 16;
};

struct BottomSheetStyle {
    QColor background;
    double topRadius = 16; // the bottom corners are square
};

struct SnackBarStyle {
    QColor background;
    double radius = 8;
    bool floating = true;
    TextStyle text;
};

enum class ButtonVariant { Raised, Text };

struct AppTheme {
    // Each call builds a complete theme.
    static AppTheme light();
    static AppTheme dark();
    // The theme in effect (light or dark by the theme mode and the platform's appearance).
    static const AppTheme &current();

    Brightness brightness = Brightness::Light;
    bool isDark() const { return brightness == Brightness::Dark; }

    ColorScheme colors;
    QColor textColor;          // black on light, white on dark
    QColor secondaryText;      // hints, small body, small labels, unselected navigation items
    QColor scaffoldBackground; // page background
    QColor divider;
    QColor inputFill;
    QColor canvas;            // plain white on light, black on dark: the splash, full-height sheets
    QColor groupedBackground; // behind grouped settings lists
    QColor headerTintStart;   // the tinted strip over the list column, from left to right
    QColor headerTintEnd;
    QColor brokenMark; // the mark of a picture that cannot be shown

    TopBarStyle topBar;
    BottomNavStyle bottomNav;
    ListTileStyle listTile;
    DividerStyle dividerStyle;
    CardStyle card;
    InputStyle input;
    ButtonStyle raisedButton;
    ButtonStyle textButton;
    FabStyle fab;
    DialogStyle dialog;
    BottomSheetStyle bottomSheet;
    SnackBarStyle snackBar;

    std::array<TextStyle, kTextRoleCount> textTheme;
    const TextStyle &text(TextRole role) const { return textTheme[std::size_t(role)]; }

    QColor brand() const { return colors.primary; }

    // The palette plain Qt widgets draw with.
    QPalette palette() const;
    // Style rules for the controls the palette cannot shape: filled borderless inputs, the raised
    // and text buttons (opted into by setButtonVariant), tooltips.
    QString styleSheet() const;
};

// Gives a button the raised or the text-button shape of the theme's style sheet.
void setButtonVariant(QAbstractButton *button, ButtonVariant variant);

} // namespace nimbrel
