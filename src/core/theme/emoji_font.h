#pragma once

#include <QFont>

namespace nimbrel {

// The installed colour emoji font, or an empty string when there is none.
QString colourEmojiFamily();

// `font` with the colour emoji font as the fallback right after its own family. The family is
// resolved first: behind a generic alias such as "Sans Serif" the colour font would also give the
// spaces, three times as wide.
QFont withColourEmoji(const QFont &font);

// Makes the application's font draw emoji in colour wherever text is drawn; a monochrome symbol
// font would otherwise come first in the system's fallback order. Nothing changes when no colour
// emoji font is installed.
void installColourEmojiFallback();

} // namespace nimbrel
