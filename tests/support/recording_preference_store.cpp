/*
 * Applies writes to the in-memory map and logs them for the test.
 */
#include "support/recording_preference_store.h"

namespace nimbrel::test {

QStringList RecordingPreferenceStore::writtenKeys() const
{
    QStringList keys;
    for (const Write &w : m_writes) {
        keys.append(w.key);
    }
    return keys;
}

bool RecordingPreferenceStore::write(const QString &key, const QVariant &value)
{
    // A refused write is neither stored nor logged.
    if (m_failing.contains(key)) {
        return false;
    }
    m_writes.append(Write{key, value});
    if (value.isValid()) {
        m_values.insert(key, value);
    } else {
        m_values.remove(key);
    }
    return true;
}

QCoro::Task<bool> RecordingPreferenceStore::clear()
{
    // Leaves the log and the failing keys alone, and is not logged itself.
    m_values.clear();
    co_return true;
}

} // namespace nimbrel::test
