/*
 * Builds conversation backgrounds and reads the stored one back. Each factory sets the type and
 * the one optional field that belongs to it, leaving the others empty, so comparing two
 * backgrounds compares only what their kind uses. restore() turns the stored name into a type and
 * takes the case whose data is present; what no case accepts ends at the default.
 */
#include "core/theme/chat_background.h"

#include "core/platform/preference_store.h"

#include <algorithm>

namespace nimbrel {
namespace {

// Four colours for each preset, as 0xAARRGGBB. The stored gradient index is a row number here, so
// reordering rows changes the background of users who chose one.
constexpr QRgb kPresets[ChatBackground::kPresetCount][4] = {
    {0xFFDBDDBB, 0xFF88B884, 0xFF6BA587, 0xFFD5D88D}, {0xFFFEC496, 0xFFDD6CB9, 0xFF962FBF, 0xFF4F5BD5},
    {0xFF94DAE9, 0xFFA3D4CF, 0xFF83BACD, 0xFFC4E1D9}, {0xFFEEF1BD, 0xFFFCC89B, 0xFFF9AAA9, 0xFFFC8A8A},
    {0xFFE4B1D3, 0xFFC6A4E0, 0xFFA6B0E9, 0xFF9FD3E8}, {0xFFF5D9A6, 0xFFF0B79A, 0xFFE89BAE, 0xFFD79BC9},
};

QString chatBackgroundKey(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

QString chatBackgroundTypeName(ChatBackgroundType type)
{
    switch (type) {
    case ChatBackgroundType::Gradient:
        return QStringLiteral("gradient");
    case ChatBackgroundType::Image:
        return QStringLiteral("image");
    case ChatBackgroundType::Pattern:
        return QStringLiteral("pattern");
    // Solid shares the final return, which also covers a value outside the enum.
    case ChatBackgroundType::Solid:
        break;
    }
    return QStringLiteral("solid");
}

// Compares against chatBackgroundTypeName(), so each spelling is kept in one place; case matters.
// A new type must join this list too, or restore() would read its name as a gradient.
std::optional<ChatBackgroundType> chatBackgroundTypeFromName(const QString &name)
{
    for (const auto type : {ChatBackgroundType::Solid, ChatBackgroundType::Gradient,
                            ChatBackgroundType::Image, ChatBackgroundType::Pattern}) {
        if (chatBackgroundTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

QLinearGradient ChatGradient::toLinearGradient(const QRectF &box) const
{
    QLinearGradient g(box.topLeft(), box.bottomRight());
    const qsizetype n = colors.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A single colour goes at 0, since n - 1 would divide by zero. Four colours land at 0,
        // 1/3, 2/3 and 1; an empty list adds no stops.
        g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), colors[i]);
    }
    return g;
}

ChatBackground ChatBackground::defaultValue()
{
    return solid(QColor::fromRgba(kDefaultColor));
}

ChatBackground ChatBackground::solid(const QColor &color)
{
    ChatBackground b;
    b.type = ChatBackgroundType::Solid;
    b.color = color;
    return b;
}

ChatBackground ChatBackground::fromGradient(const ChatGradient &gradient)
{
    ChatBackground b;
    b.type = ChatBackgroundType::Gradient;
    b.gradient = gradient;
    return b;
}

ChatBackground ChatBackground::image(const QString &path)
{
    ChatBackground b;
    b.type = ChatBackgroundType::Image;
    b.imagePath = path;
    return b;
}

ChatGradient ChatBackground::preset(int index)
{
    // Out-of-range indexes take the nearest row: -1 gives row 0 and 9 gives row 5.
    const int i = std::clamp(index, 0, kPresetCount - 1);
    ChatGradient g;
    for (const QRgb c : kPresets[i]) {
        g.colors.append(QColor::fromRgba(c));
    }
    return g;
}

QList<ChatGradient> ChatBackground::presets()
{
    QList<ChatGradient> out;
    for (int i = 0; i < kPresetCount; ++i) {
        out.append(preset(i));
    }
    return out;
}

std::optional<ChatBackground> ChatBackground::restore(const PreferenceStore &store)
{
    const PrefRead<QString> typeName = store.getString(chatBackgroundKey(kTypeKey));
    const PrefRead<qint64> color = store.getInt(chatBackgroundKey(kColorKey));
    const PrefRead<QString> image = store.getString(chatBackgroundKey(kImageKey));
    const qint64 index = store.getInt(chatBackgroundKey(kGradientIndexKey)).valueOr(kDefaultPresetIndex);

    if (!typeName.has()) {
        return std::nullopt;
    }
    const ChatBackgroundType type =
        chatBackgroundTypeFromName(*typeName.value).value_or(ChatBackgroundType::Gradient);

    if (type == ChatBackgroundType::Solid && color.has()) {
        // The stored value is 32-bit ARGB, alpha in the top byte.
        return solid(QColor::fromRgba(QRgb(quint32(*color.value))));
    }
    // An empty path names no picture: it reads as if none were stored.
    if (type == ChatBackgroundType::Image && image.has() && !image.value->isEmpty()) {
        // Qualified because the local variable image hides the factory of the same name.
        return ChatBackground::image(*image.value);
    }
    if (type == ChatBackgroundType::Gradient) {
        // Clamped while still 64-bit: 4294967297 gives row 5 here, but narrowing it to int first
        // would make it 1.
        return fromGradient(preset(int(std::clamp<qint64>(index, 0, kPresetCount - 1))));
    }
    return defaultValue();
}

} // namespace nimbrel
