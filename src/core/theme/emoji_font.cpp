/*
 * Finds an installed colour emoji family and places it second in a font's family list, for a
 * single font or for the application's default.
 */
#include "core/theme/emoji_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace nimbrel {

QString colourEmojiFamily()
{
    // Looked up once per process, in the listed order of preference; fonts installed later go
    // unnoticed.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &candidate :
             {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji"), QStringLiteral("JoyPixels")}) {
            if (installed.contains(candidate)) {
                return candidate;
            }
        }
        return QString();
    }();
    return family;
}

QFont withColourEmoji(const QFont &font)
{
    const QString emoji = colourEmojiFamily();
    const QString own = QFontInfo(font).family();
    // A font that already resolves to the emoji family needs no second entry.
    if (emoji.isEmpty() || own == emoji) {
        return font;
    }
    QFont f = font;
    f.setFamilies({own, emoji});
    return f;
}

void installColourEmojiFallback()
{
    QApplication::setFont(withColourEmoji(QApplication::font()));
}

} // namespace nimbrel
