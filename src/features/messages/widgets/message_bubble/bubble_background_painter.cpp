/*
 * Paints the shadow first and the fill over it, both from one outline recipe so that their edges
 * match.
 */
#include "features/messages/widgets/message_bubble/bubble_background_painter.h"

#include "features/messages/widgets/message_bubble/bubble_path.h"
#include "features/messages/widgets/message_bubble/bubble_shadow.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {

// Black at 12 % under an outline lifted 1.5 px.
constexpr ShadowSpec kOutlineShadow{0.12, 3, {0, 0.75}};

} // namespace

void BubbleBackgroundPainter::paint(QPainter &painter, const QRectF &box) const
{
    // Names the outline by side and group position: one's own bubble that is first but not last
    // gives "tail:rf-".
    const QString shape = u"tail:%1%2%3"_s.arg(isMe ? u'r' : u'l')
                              .arg(isFirstInGroup ? u'f' : u'-')
                              .arg(isLastInGroup ? u't' : u'-');
    const auto outlineOf = [this](QSizeF size) {
        return buildBubblePath(size, isFirstInGroup, isLastInGroup, isMe);
    };
    // An opaque fill hides the shadow beneath it; any transparency would let it show through.
    paintShadow(painter, box, outlineOf, kOutlineShadow, shape,
                color.alpha() == 255 ? ShadowFill::Covered : ShadowFill::SeeThrough);
    const QPainterPath outline = outlineOf(box.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is built from the size alone, so the painter is moved to the box.
    painter.translate(box.topLeft());
    painter.fillPath(outline, color);
    painter.restore();
}

} // namespace nimbrel
