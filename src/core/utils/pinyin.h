#pragma once

// Chinese-to-pinyin for name matching and the contact index:
//
//   fullPinyin(u"张三 Lee");      // "zhangsan Lee"
//   shortPinyin(u"张三 Lee");     // "zs Lee"
//   pinyinInitial(u'张');         // u'Z'; 0 when the character has no reading
//
// Each Han character takes its first reading, without tone marks; every other character is kept as
// it is. The readings are a table the build writes from ICU. Safe from any thread.

#include <QChar>
#include <QString>
#include <QStringView>

namespace nimbrel {

// Whether `c` lies in the common CJK range U+4E00..U+9FA5 (the characters that carry a reading).
constexpr bool isHanCharacter(char16_t c)
{
    return c >= 0x4E00 && c <= 0x9FA5;
}

// The toneless lower-case reading of one Han character ("zhang"); empty when there is none or `c`
// is not a Han character.
QString pinyinOf(char16_t c);

// Syllables joined without a separator; characters without a reading are kept unchanged.
QString fullPinyin(QStringView text);

// The first letter of each Han character's syllable; every other character unchanged.
QString shortPinyin(QStringView text);

// The upper-case first letter of `c`'s reading; 0 when `c` is not a Han character or has no reading.
char16_t pinyinInitial(char16_t c);

} // namespace nimbrel
