#include "core/utils/pinyin.h"

#include "core/utils/log.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <memory>

namespace nimbrel {
namespace {

constexpr char16_t kFirstHan = 0x4E00;
constexpr char16_t kLastHan = 0x9FA5;
constexpr std::size_t kHanCount = kLastHan - kFirstHan + 1;

// Readings of the Han range, filled on first use of each character. An entry is written once, under
// the lock, and never changes afterwards.
class PinyinTable {
public:
    QString reading(char16_t c)
    {
        const std::size_t index = c - kFirstHan;
        QMutexLocker lock(&m_mutex);
        if (!m_known[index]) {
            m_readings[index] = transliterate(c);
            m_known[index] = true;
        }
        return m_readings[index];
    }

private:
    QString transliterate(char16_t c)
    {
        if (!m_transliterator && !m_failed) {
            UErrorCode status = U_ZERO_ERROR;
            m_transliterator.reset(icu::Transliterator::createInstance(
                icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII; Lower"), UTRANS_FORWARD, status));
            if (U_FAILURE(status) || !m_transliterator) {
                m_transliterator.reset();
                m_failed = true;
                log(u"Pinyin", QStringLiteral("no Han-Latin transliterator: %1")
                                   .arg(QString::fromLatin1(u_errorName(status))));
            }
        }
        if (!m_transliterator) {
            return {};
        }
        icu::UnicodeString text(static_cast<UChar>(c));
        m_transliterator->transliterate(text);
        QString out;
        out.reserve(text.length());
        for (int32_t i = 0; i < text.length(); ++i) {
            const char16_t u = text.charAt(i);
            // Only the letters of the syllable: a character the transliterator cannot read comes
            // back as itself, and some readings carry a separator.
            if (u >= u'a' && u <= u'z') {
                out.append(QChar(u));
            }
        }
        return out;
    }

    QMutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    bool m_failed = false;
    std::array<bool, kHanCount> m_known{};
    std::array<QString, kHanCount> m_readings;
};

PinyinTable &table()
{
    static auto *instance = new PinyinTable;
    return *instance;
}

} // namespace

QString pinyinOf(char16_t c)
{
    if (!isHanCharacter(c)) {
        return {};
    }
    return table().reading(c);
}

QString fullPinyin(QStringView text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const QString reading = pinyinOf(c);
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
        const char16_t c = ch.unicode();
        const QString reading = pinyinOf(c);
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
