/*
 * Creates flat push buttons that show only their text and styles them through a font and a style
 * sheet.
 */
#include "features/auth/widgets/auth_text_button.h"

#include <QPushButton>

namespace nimbrel {
namespace {

constexpr int kMediumWeight = 500;
constexpr int kRegularWeight = 400;

} // namespace

QAbstractButton *makeAuthTextButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void styleAuthTextButton(QAbstractButton *button, const QColor &color, int pixelSize, AuthTextWeight weight,
                         int padding)
{
    QFont font = button->font();
    font.setPixelSize(pixelSize);
    button->setFont(font);
    // The rule selects QPushButton, so the button must be one, as makeAuthTextButton() returns.
    // HexArgb keeps the alpha of the colour, and the weight is set here while the pixel size comes
    // from the font above.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1; padding: %2px; "
                       "font-weight: %3; }")
            .arg(color.name(QColor::HexArgb))
            .arg(padding)
            .arg(weight == AuthTextWeight::Medium ? kMediumWeight : kRegularWeight));
}

} // namespace nimbrel
