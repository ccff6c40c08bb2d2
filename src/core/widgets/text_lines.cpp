/*
 * Breaks a text into lines with QTextLayout and elides whatever is left into the last line
 * allowed.
 */
#include "core/widgets/text_lines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace nimbrel {

QStringList wrapTextLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 3 this is met once two lines are stored: the whole rest of the text, not
        // just this line, goes in elided, or uncut if it fits.
        if (lines.size() == maxLines - 1) {
            lines.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                                        Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace nimbrel
