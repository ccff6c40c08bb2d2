/*
 * Pure functions that turn a chat background or a colour into what the chat settings draw. The
 * background functions look at the colours it carries, while the contrast functions compare
 * relative luminance with one shared threshold.
 */
#include "features/settings/utils/chat_look_rules.h"

#include "core/theme/relative_luminance.h"

#include <QLinearGradient>

namespace nimbrel {
namespace {

constexpr double kLightThreshold = 0.5;
constexpr double kDarkTextureOpacity = 0.08;
constexpr double kLightTextureOpacity = 0.14;

} // namespace

std::optional<int> markedBackgroundTile(const ChatBackground &background)
{
    if (background.type == ChatBackgroundType::Solid && background.color) {
        for (int i = 0; i < kSolidTileCount; ++i) {
            if (background.color->rgba() == kChatBackgroundSolidColors[size_t(i)]) {
                return i;
            }
        }
        // A solid colour that matches no tile ends here and is not tried against the gradients.
        return std::nullopt;
    }
    if (background.type == ChatBackgroundType::Gradient && background.gradient &&
        !background.gradient->colors.isEmpty()) {
        const QList<QColor> &colors = background.gradient->colors;
        for (int i = 0; i < kGradientTileCount; ++i) {
            const QList<QColor> preset = ChatBackground::preset(i).colors;
            // Only the end colours are compared, so a gradient that differs from a preset in the
            // middle still marks its tile.
            if (colors.first().rgba() == preset.first().rgba() &&
                colors.last().rgba() == preset.last().rgba()) {
                // Gradient tiles follow the solid ones: preset 2 is tile 10 + 2 = 12.
                return kSolidTileCount + i;
            }
        }
    }
    return std::nullopt;
}

QBrush chatBackgroundSwatch(const ChatBackground &background, const QRectF &box)
{
    // The type is not consulted: a background carrying both a gradient and a colour shows the
    // gradient.
    if (background.gradient && !background.gradient->colors.isEmpty()) {
        return QBrush(background.gradient->toLinearGradient(box));
    }
    if (background.color) {
        return QBrush(*background.color);
    }
    return QBrush(QColor::fromRgba(kSwatchFallback));
}

TileTexture solidTileTexture(const QColor &color)
{
    // At exactly 0.5 the texture is black, while previewBubbleTextColor() gives white text there.
    if (relativeLuminance(color) < kLightThreshold) {
        return {QColor(Qt::white), kDarkTextureOpacity};
    }
    return {QColor(Qt::black), kLightTextureOpacity};
}

QColor previewBubbleTextColor(const QColor &bubble)
{
    return relativeLuminance(bubble) > kLightThreshold ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace nimbrel
