#pragma once

// The colours of one bubble, derived from the user's two bubble colours: the text is black on a
// light bubble (relative luminance above 0.5) and white on a dark one, and the marks that would be
// blue or green on a light bubble turn white on a dark bubble of the user's own.
//
//   const BubblePalette palette = BubblePalette::of(outgoing, incoming, message->isMe);
//   painter.setPen(palette.textColor);

#include "core/theme/relative_luminance.h"

#include <QColor>
#include <QString>

namespace nimbrel {

struct BubblePalette {
    QColor bubbleColor;
    QColor textColor;
    QColor timeColor; // time, status marks and secondary texts
    // An own message on a dark outgoing colour: links, the read mark, the quote accent and the
    // call-back button are white.
    bool isDarkOutgoing = false;
    QColor linkColor;
    QColor readMarkColor;
    QColor quoteAccent;
    QColor callButtonColor;

    static BubblePalette of(const QColor &outgoing, const QColor &incoming, bool isMe);
};

// The name colour of a sender: the sender palette at the 30-bit text hash of the id
// (AvatarPalette::textHash) modulo 8.
QColor senderColor(const QString &senderId);

} // namespace nimbrel
