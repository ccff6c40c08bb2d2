// The preference file: any content loads (an unreadable file is set aside) and every kind of read
// answers without crashing.

#include "fuzz_common.h"

#include <json_preference_store.h>

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    nimbrel::fuzz::setUp();
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    nimbrel::host::JsonPreferenceStore store(path);
    for (const QString &key :
         {QStringLiteral("a"), QStringLiteral("theme_mode"), QStringLiteral("recent_emojis"),
          QStringLiteral("cached_current_user"), QString()}) {
        (void)store.getBool(key);
        (void)store.getInt(key);
        (void)store.getDouble(key);
        (void)store.getString(key);
        (void)store.getStringList(key);
        (void)store.containsKey(key);
    }
    return 0;
}
