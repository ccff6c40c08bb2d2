/*
 * Measures and paints the row of edited label, time and delivery mark. Painting starts the
 * measured width left of the given corner and walks right, so both methods must add the same
 * advances and gaps: changing one alone moves the row off its corner. The mark goes through a
 * static painter that needs no row.
 */
#include "features/messages/widgets/message_bubble/bubble_meta.h"

#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/progress_spinner.h"
#include "features/messages/widgets/message_bubble/bubble_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace nimbrel {

namespace {

constexpr double kBubbleMetaSpinnerStroke = 1.5;
constexpr double kEditedGap = 4;

} // namespace

double BubbleMeta::width() const
{
    const QFontMetricsF metrics(pixelFont(BubbleMeta::kTimeSize));
    double w = 0;
    if (!editedLabel.isEmpty()) {
        // A label with nothing after it gets no gap.
        w += metrics.horizontalAdvance(editedLabel) + (time.isEmpty() && !status ? 0 : kEditedGap);
    }
    w += metrics.horizontalAdvance(time);
    if (status) {
        // The mark adds 3 + 16 = 19 px after a time, and 16 px without one.
        w += (time.isEmpty() ? 0 : kMarkGap) + kMarkSize;
    }
    return std::ceil(w);
}

void BubbleMeta::paint(QPainter &painter, QPointF bottomRight, int spinnerAngle) const
{
    const QFont font = pixelFont(BubbleMeta::kTimeSize);
    const QFontMetricsF metrics(font);
    double x = bottomRight.x() - width();
    const double top = bottomRight.y() - kHeight;
    // Centres the font's ascent plus descent in the row: with ascent 10 and descent 3 the baseline
    // is 11.5 px down, leaving 1.5 px above and below.
    const double baseline = top + (kHeight + metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setFont(font);
    if (!editedLabel.isEmpty()) {
        QColor edited = color;
        // Scales the alpha the colour already has: a time colour at 0.6 gives a label at 0.48.
        edited.setAlphaF(float(color.alphaF() * kEditedOpacity));
        painter.setPen(edited);
        painter.drawText(QPointF(x, baseline), editedLabel);
        x += metrics.horizontalAdvance(editedLabel) + (time.isEmpty() && !status ? 0 : kEditedGap);
    }
    if (!time.isEmpty()) {
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), time);
        x += metrics.horizontalAdvance(time) + (status ? kMarkGap : 0);
    }
    if (status) {
        paintStatus(painter, QRectF(x, top, kMarkSize, kMarkSize), *status, color, readColor, spinnerAngle);
    }
    painter.restore();
}

void BubbleMeta::paintStatus(QPainter &painter, const QRectF &box, MessageStatus status, const QColor &color,
                             const QColor &readColor, int spinnerAngle)
{
    switch (status) {
    case MessageStatus::Sending: {
        // The 14 px spinner is centred in the 16 px box, 1 px in from each side.
        const QRectF spinner(box.center() - QPointF(kSpinnerSize / 2, kSpinnerSize / 2),
                             QSizeF(kSpinnerSize, kSpinnerSize));
        ProgressSpinner::paint(painter, spinner, color, kBubbleMetaSpinnerStroke, spinnerAngle);
        break;
    }
    case MessageStatus::Sent:
        paintBubbleGlyph(painter, BubbleGlyph::Check, box, color);
        break;
    case MessageStatus::Delivered:
        paintBubbleGlyph(painter, BubbleGlyph::DoubleCheck, box, color);
        break;
    case MessageStatus::Read:
        paintBubbleGlyph(painter, BubbleGlyph::DoubleCheck, box, readColor);
        break;
    case MessageStatus::Failed:
        paintBubbleGlyph(painter, BubbleGlyph::Error, box, AppTheme::current().colors.error);
        break;
    }
}

} // namespace nimbrel
