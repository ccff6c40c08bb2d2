#pragma once

// The flat text buttons of the sign-in screens ("Sign Up Now", "Disagree", "Cancel"): text only,
// in one colour, with a hand cursor.
//
//   auto *later = makeAuthTextButton(this);
//   styleAuthTextButton(later, palette.grey, 15);

#include <QColor>

class QAbstractButton;
class QWidget;

namespace nimbrel {

enum class AuthTextWeight { Regular, Medium };

QAbstractButton *makeAuthTextButton(QWidget *parent);
// Colour, pixel size, weight and the padding around the text.
void styleAuthTextButton(QAbstractButton *button, const QColor &color, int pixelSize,
                         AuthTextWeight weight = AuthTextWeight::Regular, int padding = 4);

} // namespace nimbrel
