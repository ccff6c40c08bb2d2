#include "features/messages/widgets/message_bubble/bubble_palette.h"

#include "core/avatar/avatar_palette.h"

#include <array>

namespace nimbrel {

namespace {

constexpr double kLightBubbleLuminance = 0.5;
constexpr QRgb kOwnLightTime = 0xFF5D9B5D;
constexpr QRgb kOtherLightTime = 0xFF888888;
constexpr double kDarkTimeOpacity = 0.6;
constexpr QRgb kLinkBlue = 0xFF007AFF;
constexpr QRgb kReadGreen = 0xFF4FAE4E;
constexpr QRgb kOwnQuoteAccent = 0xFF3E9C6E;
constexpr QRgb kOtherQuoteAccent = 0xFF007AFF;
constexpr QRgb kCallButtonBlue = 0xFF007AFF;

constexpr std::array<QRgb, 8> kSenderPalette = {0xFF4CAF50, 0xFF2196F3, 0xFFFF9800, 0xFFE91E63,
                                                0xFF9C27B0, 0xFF00BCD4, 0xFFFF5722, 0xFF795548};

} // namespace

BubblePalette BubblePalette::of(const QColor &outgoing, const QColor &incoming, bool isMe)
{
    BubblePalette p;
    p.bubbleColor = isMe ? outgoing : incoming;
    const bool light = relativeLuminance(p.bubbleColor) > kLightBubbleLuminance;
    p.textColor = light ? QColor(Qt::black) : QColor(Qt::white);
    if (light) {
        p.timeColor = QColor::fromRgb(isMe ? kOwnLightTime : kOtherLightTime);
    } else {
        p.timeColor = QColor(Qt::white);
        p.timeColor.setAlphaF(float(kDarkTimeOpacity));
    }
    p.isDarkOutgoing = isMe && relativeLuminance(outgoing) <= kLightBubbleLuminance;
    const QColor white(Qt::white);
    p.linkColor = p.isDarkOutgoing ? white : QColor::fromRgb(kLinkBlue);
    p.readMarkColor = p.isDarkOutgoing ? white : QColor::fromRgb(kReadGreen);
    p.quoteAccent = p.isDarkOutgoing ? white : QColor::fromRgb(isMe ? kOwnQuoteAccent : kOtherQuoteAccent);
    p.callButtonColor = p.isDarkOutgoing ? white : QColor::fromRgb(kCallButtonBlue);
    return p;
}

QColor senderColor(const QString &senderId)
{
    return QColor::fromRgb(kSenderPalette[AvatarPalette::textHash(senderId) % kSenderPalette.size()]);
}

} // namespace nimbrel
