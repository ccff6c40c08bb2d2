/*
 * Walks grapheme boundaries to count or cut a text, so a cut never splits a character the user
 * sees as one.
 */
#include "features/contacts/utils/text_length.h"

#include <QTextBoundaryFinder>

namespace nimbrel {

int userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0, so each boundary reached closes one character; an empty text gives
    // 0.
    while (graphemes.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString leftUserPerceived(const QString &text, int count)
{
    if (count <= 0) {
        return {};
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        // The text has fewer characters than asked for: all of it is returned.
        if (next == -1) {
            return text;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace nimbrel
