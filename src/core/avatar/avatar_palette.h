#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace nimbrel {

// Two colours of a gradient, in drawing order (top first, or light first).
struct ColorPair {
    QColor first;
    QColor second;
    friend bool operator==(const ColorPair &, const ColorPair &) = default;
};

// The colours of an identity: from an id (or uuid resolved through AvatarIdentity) and an optional
// nickname-colour string ("bg:" with a background pair 0..7, "name:" with a name colour 0..11,
// entries separated by commas). The same id and string give the same colours everywhere.
class AvatarPalette {
public:
    AvatarPalette() = delete;

    static constexpr QRgb kEmptyIdColor = 0xFF0088FF;
    static constexpr int kIdColorCount = 8;
    static constexpr int kBackgroundPairCount = 8;
    static constexpr int kNameColorCount = 12;

    // The 30-bit text hash over UTF-16 code units (never 0).
    static quint32 textHash(QStringView text);

    // The id colour of the hash modulo 8; 0xFF0088FF for the empty id.
    static QColor colorForId(const QString &id);
    // The placeholder gradient, light first: the base colour (the chosen pair's second colour, else
    // the id colour) mixed 56 % towards white, then the base colour.
    static ColorPair backgroundGradient(const QString &id, const std::optional<QString> &nicknameColor);
    // A conversation header: the chosen pair, else the id colour lightened 28 % and darkened 12 %.
    static ColorPair chatHeaderBackground(const QString &id, const std::optional<QString> &nicknameColor);
    // A profile header: the chosen pair, else pair 0.
    static ColorPair profileBackground(const std::optional<QString> &nicknameColor);
    // The chosen name colour, none without a "name:" entry.
    static std::optional<QColor> nameColor(const std::optional<QString> &nicknameColor);

    // The index of the first "bg:" / "name:" entry, none when absent or not a whole number.
    static std::optional<qint64> bgIndex(const std::optional<QString> &nicknameColor);
    static std::optional<qint64> nameIndex(const std::optional<QString> &nicknameColor);

    static ColorPair backgroundPair(qint64 index); // clamped to 0..7
    static QColor nameColorAt(qint64 index);       // clamped to 0..11
    static QColor mix(const QColor &from, const QColor &to, double t);

private:
    static std::optional<qint64> parseIndex(const std::optional<QString> &text, QStringView prefix);
};

} // namespace nimbrel
