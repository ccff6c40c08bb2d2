/*
 * Turns an id and an optional colour string into fixed colours without keeping any state beyond
 * constant tables and one compiled pattern. The string is parsed for a prefixed index, and the
 * index picks a table entry; when there is none, the id is hashed into the id colours or a default
 * applies. Gradients are then derived by mixing the picked colour with white or black.
 */
#include "core/avatar/avatar_palette.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace nimbrel {
namespace {

// The hash picks a position here, so reordering or resizing the table gives existing ids other
// colours.
constexpr QRgb kIdColors[AvatarPalette::kIdColorCount] = {
    0xFFFF383C, 0xFFFF8D28, 0xFF34C759, 0xFF0088FF, 0xFF6155F5, 0xFFFF2D55, 0xFF00C0E8, 0xFF00C8B3,
};

constexpr QRgb kBackgroundPairs[AvatarPalette::kBackgroundPairCount][2] = {
    {0xFF5B9EE1, 0xFF2575BC}, {0xFF43C6AC, 0xFF1D976C}, {0xFFFFB347, 0xFFFF8008}, {0xFFFF6B6B, 0xFFEE0979},
    {0xFFA18CD1, 0xFF6A3093}, {0xFF4ECDC4, 0xFF009688}, {0xFFFF9A9E, 0xFFF77FBE}, {0xFF8E9AAF, 0xFF5C6B7A},
};

constexpr QRgb kNameColors[AvatarPalette::kNameColorCount] = {
    0xFF3390EC, 0xFF4FAE4E, 0xFFF5A623, 0xFFE05656, 0xFF9B7CE0, 0xFF50B6C5,
    0xFFFF7EB3, 0xFF7D8B99, 0xFF2BB6A3, 0xFF7E57C2, 0xFFEC8B5E, 0xFF5C6BC0,
};

constexpr double kPlaceholderLighten = 0.56;
constexpr double kHeaderLighten = 0.28;
constexpr double kHeaderDarken = 0.12;
constexpr quint32 kHashMask = (1u << 30) - 1;

} // namespace

quint32 AvatarPalette::textHash(QStringView text)
{
    quint32 h = 0;
    // The mixing relies on unsigned wrap-around modulo 2^32; with a signed type the overflow would
    // be undefined.
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= kHashMask;
    return h == 0 ? 1 : h;
}

QColor AvatarPalette::colorForId(const QString &id)
{
    if (id.isEmpty()) {
        return QColor::fromRgba(kEmptyIdColor);
    }
    return QColor::fromRgba(kIdColors[textHash(id) % kIdColorCount]);
}

QColor AvatarPalette::mix(const QColor &from, const QColor &to, double t)
{
    // Rounds to the nearest step: 0xFF0088FF mixed 0.56 towards white has red 0 + 255 * 0.56 =
    // 142.8, so 143, and green 136 + 119 * 0.56 = 202.64, so 203. The clamp keeps a t outside 0..1
    // within a valid channel.
    auto channel = [t](int a, int b) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

ColorPair AvatarPalette::backgroundPair(qint64 index)
{
    const auto &pair = kBackgroundPairs[std::clamp<qint64>(index, 0, kBackgroundPairCount - 1)];
    return {QColor::fromRgba(pair[0]), QColor::fromRgba(pair[1])};
}

QColor AvatarPalette::nameColorAt(qint64 index)
{
    return QColor::fromRgba(kNameColors[std::clamp<qint64>(index, 0, kNameColorCount - 1)]);
}

ColorPair AvatarPalette::backgroundGradient(const QString &id, const std::optional<QString> &nicknameColor)
{
    const std::optional<qint64> bg = bgIndex(nicknameColor);
    // Any index that parses counts as chosen, even out of range: "bg:-4" takes pair 0 and "bg:99"
    // pair 7, not the id colour.
    const QColor base = bg ? backgroundPair(*bg).second : colorForId(id);
    return {mix(base, Qt::white, kPlaceholderLighten), base};
}

ColorPair AvatarPalette::chatHeaderBackground(const QString &id, const std::optional<QString> &nicknameColor)
{
    if (const std::optional<qint64> bg = bgIndex(nicknameColor)) {
        return backgroundPair(*bg);
    }
    const QColor c = colorForId(id);
    return {mix(c, Qt::white, kHeaderLighten), mix(c, Qt::black, kHeaderDarken)};
}

ColorPair AvatarPalette::profileBackground(const std::optional<QString> &nicknameColor)
{
    return backgroundPair(bgIndex(nicknameColor).value_or(0));
}

std::optional<QColor> AvatarPalette::nameColor(const std::optional<QString> &nicknameColor)
{
    if (const std::optional<qint64> index = nameIndex(nicknameColor)) {
        return nameColorAt(*index);
    }
    return std::nullopt;
}

std::optional<qint64> AvatarPalette::bgIndex(const std::optional<QString> &nicknameColor)
{
    return parseIndex(nicknameColor, u"bg:");
}

std::optional<qint64> AvatarPalette::nameIndex(const std::optional<QString> &nicknameColor)
{
    return parseIndex(nicknameColor, u"name:");
}

std::optional<qint64> AvatarPalette::parseIndex(const std::optional<QString> &text, QStringView prefix)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression wholeNumber(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QStringList pieces = text->split(u',', Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        // The match is exact and from the first character, so in "bg:2, name:5" the second piece,
        // which begins with a space, is passed over. Spaces after the colon are trimmed.
        if (!piece.startsWith(prefix)) {
            continue;
        }
        // Only the first entry with the prefix counts, whether it parses or not.
        const QString number = piece.mid(prefix.size()).trimmed();
        if (!wholeNumber.match(number).hasMatch()) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 value = number.toLongLong(&ok);
        // The pattern admits numbers too long for 64 bits; ok is false for them and they count as
        // no index.
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace nimbrel
