/*
 * Strips direction controls from names and, for use inside a sentence, wraps the result in an
 * isolate.
 */
#include "core/utils/bidi_text.h"

namespace nimbrel {
namespace {

constexpr QChar kFirstStrongIsolate = QChar(0x2068);
constexpr QChar kPopDirectionalIsolate = QChar(0x2069);

bool isDirectionControl(char16_t c)
{
    // These code points each fit one UTF-16 unit, so testing unit by unit cannot split a surrogate
    // pair.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

} // namespace

QString neutralizedName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (!isDirectionControl(c.unicode())) {
            out.append(c);
        }
    }
    return out;
}

QString isolatedName(const QString &name)
{
    // Stripping comes first: a terminator inside the name would otherwise close the isolate early.
    return kFirstStrongIsolate + neutralizedName(name) + kPopDirectionalIsolate;
}

} // namespace nimbrel
