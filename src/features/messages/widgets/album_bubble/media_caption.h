#pragma once

// The caption block under a picture, a video or an album: the caption at 17 px with room kept after
// its last character for the row of the edited label, the time and the delivery mark, which sits at
// the block's bottom-right corner. The block takes the whole width it is given.
//
//   MediaCaption caption({.caption = text, .textColor = ..., .metaColor = ..., .time = bubbleTime(item)});
//   const double height = caption.heightForWidth(pictureWidth);
//   caption.paint(painter, QRectF(0, pictureHeight, pictureWidth, height));

#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/bubble_text_layout.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

namespace nimbrel {

class MediaCaption {
public:
    static constexpr double kFontSize = 17;
    static constexpr double kGapWithoutStatus = 34;
    static constexpr double kGapWithStatus = 54;
    static constexpr double kEditedGap = 36;

    struct Inputs {
        QString caption;
        QColor textColor;
        QColor metaColor;
        QString time;
        std::optional<MessageStatus> status; // the user's own message
        QColor readColor;
        std::optional<QString> editedLabel;
    };

    explicit MediaCaption(Inputs inputs);

    const Inputs &inputs() const { return m_inputs; }
    // The room kept after the caption's last character.
    static double trailingGap(bool hasStatus, bool edited);

    double heightForWidth(double width);
    void paint(QPainter &painter, const QRectF &box, int spinnerAngle = 0);

private:
    Inputs m_inputs;
    BubbleTextLayout m_text;
};

} // namespace nimbrel
