/*
 * Lays out a caption and paints it with the time row in its bottom-right corner. Measuring and
 * painting use the same inner width, so a box of the measured height fits the lines.
 */
#include "features/messages/widgets/album_bubble/media_caption.h"

#include "core/theme/text_style.h"
#include "features/messages/widgets/message_bubble/bubble_meta.h"

#include <QPainter>

namespace nimbrel {

namespace {

constexpr double kMediaCaptionSidePad = 10;
constexpr double kTopPad = 7;
constexpr double kMediaCaptionBottomPad = 6;
constexpr double kMediaCaptionLineHeight = 1.3;

} // namespace

MediaCaption::MediaCaption(Inputs inputs)
    : m_inputs(std::move(inputs))
{
    // The gap is fixed here: an edited message with a status keeps 54 + 36 = 90 px free after its
    // last character.
    m_text.setText(m_inputs.caption, pixelFont(kFontSize), kFontSize * kMediaCaptionLineHeight,
                   BubbleTextLayout::Links::Plain, {},
                   trailingGap(m_inputs.status.has_value(), m_inputs.editedLabel.has_value()));
}

double MediaCaption::trailingGap(bool hasStatus, bool edited)
{
    return (hasStatus ? kGapWithStatus : kGapWithoutStatus) + (edited ? kEditedGap : 0);
}

double MediaCaption::heightForWidth(double width)
{
    return kTopPad + m_text.layout(std::max(1.0, width - 2 * kMediaCaptionSidePad)).height() +
           kMediaCaptionBottomPad;
}

void MediaCaption::paint(QPainter &painter, const QRectF &box, int spinnerAngle)
{
    // Laid out again because the last measurement may have used another width. The floor of 1
    // covers boxes narrower than both pads.
    m_text.layout(std::max(1.0, box.width() - 2 * kMediaCaptionSidePad));
    m_text.paint(painter, box.topLeft() + QPointF(kMediaCaptionSidePad, kTopPad), m_inputs.textColor);
    const BubbleMeta meta{m_inputs.editedLabel.value_or(QString()), m_inputs.time, m_inputs.status,
                          m_inputs.metaColor, m_inputs.readColor};
    // Ends 10 px from the right edge and 4 px above the bottom.
    meta.paint(painter, box.bottomRight() - QPointF(kMediaCaptionSidePad, kMediaCaptionBottomPad - 2),
               spinnerAngle);
}

} // namespace nimbrel
