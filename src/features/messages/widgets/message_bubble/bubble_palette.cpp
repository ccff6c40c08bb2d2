/*
 * Picks a bubble's colours from the luminance of its fill and from whose message it is, and a
 * sender's name colour from a hash of the id. Text and time follow the fill being shown; links,
 * marks and accents turn white only for the user's own message on a dark fill.
 */
#include "features/messages/widgets/message_bubble/bubble_palette.h"

#include "core/avatar/avatar_palette.h"
#include "core/theme/app_theme.h"
#include "features/messages/widgets/message_colors.h"

namespace nimbrel {

namespace {

constexpr double kLightBubbleLuminance = 0.5;
constexpr double kBubblePaletteDarkTimeOpacity = 0.6;

} // namespace

BubblePalette BubblePalette::of(const QColor &outgoing, const QColor &incoming, bool isMe)
{
    BubblePalette p;
    p.bubbleColor = isMe ? outgoing : incoming;
    // A luminance of exactly 0.5 counts as dark, and the test for a dark outgoing bubble below
    // must agree.
    const bool light = relativeLuminance(p.bubbleColor) > kLightBubbleLuminance;
    p.textColor = light ? QColor(Qt::black) : QColor(Qt::white);
    if (light) {
        p.timeColor = QColor::fromRgb(isMe ? message_colors::kOwnLightTime : message_colors::kOtherLightTime);
    } else {
        p.timeColor = QColor(Qt::white);
        p.timeColor.setAlphaF(float(kBubblePaletteDarkTimeOpacity));
    }
    p.isDarkOutgoing = isMe && relativeLuminance(outgoing) <= kLightBubbleLuminance;
    const QColor white(Qt::white);
    p.linkColor = p.isDarkOutgoing ? white : QColor::fromRgb(kBrandColor);
    p.readMarkColor = p.isDarkOutgoing ? white : QColor::fromRgb(message_colors::kReadMark);
    p.quoteAccent =
        p.isDarkOutgoing ? white : QColor::fromRgb(isMe ? message_colors::kOwnQuoteAccent : kBrandColor);
    p.callButtonColor = p.isDarkOutgoing ? white : QColor::fromRgb(kBrandColor);
    return p;
}

QColor senderColor(const QString &senderId)
{
    // Equal ids give equal colours, and the remainder keeps the index inside the palette.
    return QColor::fromRgb(message_colors::kSenderPalette[AvatarPalette::textHash(senderId) %
                                                          message_colors::kSenderPalette.size()]);
}

} // namespace nimbrel
