#pragma once

#include <QFont>

namespace nimbrel {

// The application font at a pixel size and weight, for the texts the chat screens paint themselves.
inline QFont pageFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace nimbrel
