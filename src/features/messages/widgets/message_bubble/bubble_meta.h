#pragma once

// The row at a bubble's bottom-right: the edited label, the time and, for the user's own message,
// the delivery mark 3 px after the time.
//
//   const BubbleMeta meta{editedLabel, bubbleTime(item), item->status, palette.timeColor, readColor};
//   meta.paint(painter, box.bottomRight() - QPointF(8, 6), spinnerAngle);

#include "features/chat/providers/message_item.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace nimbrel {

struct BubbleMeta {
    static constexpr double kHeight = 16;      // the row, as tall as a delivery mark
    static constexpr double kTimeSize = 11;    // pixels
    static constexpr double kMarkSize = 16;    // pixels
    static constexpr double kSpinnerSize = 14; // pixels
    static constexpr double kMarkGap = 3;
    static constexpr double kEditedOpacity = 0.8;

    QString editedLabel;                 // empty: not edited
    QString time;                        // empty: not confirmed yet
    std::optional<MessageStatus> status; // own messages only
    QColor color;
    QColor readColor; // the double check of a read message

    double width() const;
    // Draws the row with its bottom-right corner at `bottomRight`; the spinner of a message being
    // sent turns by `spinnerAngle` degrees.
    void paint(QPainter &painter, QPointF bottomRight, int spinnerAngle = 0) const;

    // The delivery mark alone, in the box of a mark.
    static void paintStatus(QPainter &painter, const QRectF &box, MessageStatus status, const QColor &color,
                            const QColor &readColor, int spinnerAngle);
};

} // namespace nimbrel
