/*
 * Shows a name as elided text and derives its colour from the stored nickname colour, a fallback
 * colour and the current theme. Construction, renaming and palette changes all end in
 * applyColor(), so the precedence is decided in nameColor() alone.
 */
#include "shared/widgets/colored_name_widget.h"

#include "core/avatar/avatar_palette.h"
#include "core/theme/app_theme.h"
#include "core/utils/bidi_text.h"

#include <QEvent>

#include <cmath>

namespace nimbrel {

ColoredNameWidget::ColoredNameWidget(const QString &name, const std::optional<QString> &nicknameColor,
                                     double fontSize, std::optional<int> fontWeight,
                                     std::optional<QColor> color, QWidget *parent)
    : ElidedText(neutralizedName(name), parent)
    , m_nicknameColor(nicknameColor)
    , m_color(color)
{
    setObjectName(QStringLiteral("coloredName"));
    QFont f = font();
    // QFont does not accept a pixel size of zero or less, so the rounded size is held at 1 or
    // more: 15.6 gives 16, 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(fontSize))));
    if (fontWeight) {
        f.setWeight(QFont::Weight(*fontWeight));
    }
    setFont(f);
    applyColor();
}

void ColoredNameWidget::setName(const QString &name, const std::optional<QString> &nicknameColor)
{
    // The fallback colour given to the constructor stays in force; only the name and its nickname
    // colour are replaced.
    m_nicknameColor = nicknameColor;
    setText(neutralizedName(name));
    applyColor();
}

QColor ColoredNameWidget::nameColor(const std::optional<QString> &nicknameColor,
                                    const std::optional<QColor> &color, const AppTheme &theme)
{
    if (const std::optional<QColor> chosen = AvatarPalette::nameColor(nicknameColor)) {
        return *chosen;
    }
    if (color) {
        return *color;
    }
    return theme.textColor; // white on the dark theme, black on the light one
}

void ColoredNameWidget::applyColor()
{
    setColor(nameColor(m_nicknameColor, m_color, AppTheme::current()));
}

void ColoredNameWidget::changeEvent(QEvent *event)
{
    // A theme switch arrives as a palette change.
    if (event->type() == QEvent::PaletteChange) {
        // The last fallback is the theme's text colour, so it has to be read again here.
        applyColor();
    }
    ElidedText::changeEvent(event);
}

} // namespace nimbrel
