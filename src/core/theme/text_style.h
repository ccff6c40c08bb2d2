#pragma once

#include <QColor>
#include <QFont>

namespace nimbrel {

// The named text roles of the theme's type scale.
enum class TextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};
inline constexpr int kTextRoleCount = int(TextRole::LabelSmall) + 1;

// One text appearance: pixel size, CSS-like weight (400 regular ... 700 bold), letter spacing in
// pixels, line height as a multiple of the size, and colour.
struct TextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1.4;
    QColor color;

    // A font of this size, weight and spacing, based on `base` (its family is kept).
    QFont font(const QFont &base = QFont()) const;
    // The height of one line in pixels (size × line height).
    double lineHeightPx() const { return size * lineHeight; }

    TextStyle withColor(const QColor &c) const
    {
        TextStyle copy = *this;
        copy.color = c;
        return copy;
    }
    TextStyle withSize(double px) const
    {
        TextStyle copy = *this;
        copy.size = px;
        return copy;
    }

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// A font of `px` pixels, a CSS-like weight and a letter spacing in pixels, based on `base` (its
// family is kept). For text that has no role of the type scale:
//
//   painter.setFont(pixelFont(11, 600));
QFont pixelFont(double px, int weight = 400, double spacing = 0, const QFont &base = QFont());

} // namespace nimbrel
