#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace nimbrel {

// The sections of the emoji picker, in order, each with the key of its label and the symbol shown
// for it in the category bar.
class EmojiCategory {
public:
    enum Value { faces, gestures, animals, food, activities, nature, symbols };
    static constexpr int kCount = 7;

    constexpr EmojiCategory(Value value = faces)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // "sv_emoji_" followed by the section's name.
    QString labelKey() const;
    QString symbol() const;
    // The emoji of the section, in order; those drawn as emoji only with U+FE0F carry it.
    QStringList emojis() const;

    static constexpr std::array<EmojiCategory, kCount> values()
    {
        return {faces, gestures, animals, food, activities, nature, symbols};
    }

private:
    Value m_value;
};

} // namespace nimbrel
