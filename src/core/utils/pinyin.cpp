/*
 * Looks up a character's reading in two steps, from its offset in the Han range to a syllable
 * number and from there to a shared string. The text functions work on top of pinyinOf(), taking
 * an empty reading to mean that the character stays as it is.
 */
#include "core/utils/pinyin.h"

#include <array>
#include <iterator>

namespace nimbrel {
namespace {

// kPinyinFirst, kPinyinSyllables and kPinyinReadingOf, written by the build from ICU.
#include "pinyin_table.inc"

constexpr std::size_t kSyllableCount = std::size(kPinyinSyllables);
// One entry for each character isHanCharacter() accepts, 20902 in all; these bounds must change
// together with that range, since pinyinOf() indexes without a further check.
static_assert(std::size(kPinyinReadingOf) == 0x9FA5 - 0x4E00 + 1);

// The syllables as shared strings, made once: a reading handed out is a reference, not a copy.
const std::array<QString, kSyllableCount> &syllables()
{
    static const std::array<QString, kSyllableCount> table = [] {
        std::array<QString, kSyllableCount> t;
        for (std::size_t i = 0; i < kSyllableCount; ++i) {
            t[i] = QString::fromLatin1(kPinyinSyllables[i]);
        }
        return t;
    }();
    return table;
}

} // namespace

QString pinyinOf(char16_t c)
{
    if (!isHanCharacter(c)) {
        return {};
    }
    return syllables()[kPinyinReadingOf[c - kPinyinFirst]];
}

QString fullPinyin(QStringView text)
{
    QString out;
    out.reserve(text.size() * 3);
    // Goes by UTF-16 unit; surrogates lie outside the Han range, so pairs pass through intact.
    for (const QChar ch : text) {
        const QString reading = pinyinOf(ch.unicode());
        if (reading.isEmpty()) {
            out.append(ch);
        } else {
            out.append(reading);
        }
    }
    return out;
}

QString shortPinyin(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const QString reading = pinyinOf(ch.unicode());
        // The empty test comes first because front() needs a non-empty string.
        out.append(reading.isEmpty() ? ch : reading.front());
    }
    return out;
}

char16_t pinyinInitial(char16_t c)
{
    const QString reading = pinyinOf(c);
    return reading.isEmpty() ? char16_t(0) : reading.front().toUpper().unicode();
}

} // namespace nimbrel
