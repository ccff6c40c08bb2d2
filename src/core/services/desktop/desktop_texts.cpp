#include "core/services/desktop/desktop_texts.h"

namespace nimbrel {

QString desktopText(const QString &key, const TextArgs &args)
{
    // Until the localisation tables are in, a key stands for its text.
    QString text = key;
    for (const auto &[name, value] : args) {
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    }
    return text;
}

} // namespace nimbrel
