#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QString>

#include <QMetaType>
#include <optional>

namespace nimbrel {

class PreferenceStore;

// Kinds of conversation background, stored by name ("solid", "gradient", "image", "pattern").
enum class ChatBackgroundType { Solid, Gradient, Image, Pattern };

QString chatBackgroundTypeName(ChatBackgroundType type);
std::optional<ChatBackgroundType> chatBackgroundTypeFromName(const QString &name);

// A linear gradient from the top-left corner to the bottom-right corner of the painted box through
// its colours, evenly spaced.
struct ChatGradient {
    QList<QColor> colors;

    QLinearGradient toLinearGradient(const QRectF &box) const;
    friend bool operator==(const ChatGradient &, const ChatGradient &) = default;
};

// The conversation background the user chose, for all conversations. Immutable; replaced whole.
struct ChatBackground {
    static constexpr QRgb kDefaultColor = 0xFFEDEDED;
    static constexpr int kPresetCount = 6;
    // The preset restored when a gradient is stored without an index.
    static constexpr int kDefaultPresetIndex = 3;

    // Preference keys.
    static constexpr auto kTypeKey = "chat_bg_type";
    static constexpr auto kColorKey = "chat_bg_color";
    static constexpr auto kGradientIndexKey = "chat_bg_gradient_index";
    static constexpr auto kImageKey = "chat_bg_image"; // only read

    ChatBackgroundType type = ChatBackgroundType::Solid;
    std::optional<QColor> color;          // set for Solid
    std::optional<ChatGradient> gradient; // set for Gradient
    std::optional<QString> imagePath;     // set for Image: a web address or an application asset

    // Solid 0xFFEDEDED.
    static ChatBackground defaultValue();
    static ChatBackground solid(const QColor &color);
    static ChatBackground fromGradient(const ChatGradient &gradient);
    static ChatBackground image(const QString &path);

    // The preset gradient of `index`, clamped to 0..5.
    static ChatGradient preset(int index);
    static QList<ChatGradient> presets();

    // The background stored in `store`, or none when no type is stored (the caller keeps its value).
    // Unknown types read as a gradient; a stored index is clamped; a solid type without a colour, an
    // image type without a path and the pattern type read as the default.
    static std::optional<ChatBackground> restore(const PreferenceStore &store);

    friend bool operator==(const ChatBackground &, const ChatBackground &) = default;
};

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::ChatBackground)
