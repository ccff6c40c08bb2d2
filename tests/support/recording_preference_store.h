/*
 * Keeps preferences in a map for tests and logs what is written. The typed setters and remove() go
 * through write(), which refuses the keys named in failWritesOf(), logs the rest and updates the
 * map. The typed getters go through read(), which checks the stored type. Seeding and clear()
 * bypass the log.
 */
#pragma once

#include <core/platform/preference_store.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QVariant>

namespace nimbrel::test {

// A preference store in memory that records every write, in order, and can refuse the writes of
// chosen keys. Writes finish at once.
class RecordingPreferenceStore final : public PreferenceStore {
public:
    // A removal is logged too, with an invalid QVariant as its value.
    struct Write {
        QString key;
        QVariant value;
    };

    RecordingPreferenceStore()
        : PreferenceStore(Component::PreferenceStore)
    {
    }

    // Seeds a value without recording it as a write.
    void seed(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    QVariant value(const QString &key) const { return m_values.value(key); }
    // Stays in force for the life of the store; seed() and clear() ignore it.
    void failWritesOf(const QString &key) { m_failing.insert(key); }

    const QList<Write> &writes() const { return m_writes; }
    QStringList writtenKeys() const;
    void clearWrites() { m_writes.clear(); }

    PrefRead<bool> getBool(const QString &key) const override { return read<bool>(key, QMetaType::Bool); }
    PrefRead<qint64> getInt(const QString &key) const override
    {
        return read<qint64>(key, QMetaType::LongLong);
    }
    PrefRead<double> getDouble(const QString &key) const override
    {
        return read<double>(key, QMetaType::Double);
    }
    PrefRead<QString> getString(const QString &key) const override
    {
        return read<QString>(key, QMetaType::QString);
    }
    PrefRead<QStringList> getStringList(const QString &key) const override
    {
        return read<QStringList>(key, QMetaType::QStringList);
    }
    bool containsKey(const QString &key) const override { return m_values.contains(key); }
    // QMap keeps its keys sorted, so they come back in key order, not in order of writing.
    QStringList keys() const override { return m_values.keys(); }

    // A QCoro task starts running when called, so the write is done even before the caller awaits
    // it.
    QCoro::Task<bool> setBool(const QString &key, bool value) override { co_return write(key, value); }
    QCoro::Task<bool> setInt(const QString &key, qint64 value) override { co_return write(key, value); }
    QCoro::Task<bool> setDouble(const QString &key, double value) override { co_return write(key, value); }
    QCoro::Task<bool> setString(const QString &key, const QString &value) override
    {
        co_return write(key, value);
    }
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value) override
    {
        co_return write(key, value);
    }
    // An invalid QVariant tells write() to remove the key.
    QCoro::Task<bool> remove(const QString &key) override { co_return write(key, QVariant()); }
    QCoro::Task<bool> clear() override;

private:
    template <typename T> PrefRead<T> read(const QString &key, QMetaType::Type type) const
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.cend()) {
            return {};
        }
        // The stored type must match exactly, with no conversion: seeding a plain int 5 and
        // reading it with getInt(), which expects LongLong, yields no value and the flag set,
        // whereas an absent key gives a default PrefRead.
        if (it->metaType().id() != type) {
            return PrefRead<T>{std::nullopt, true};
        }
        return {it->value<T>()};
    }
    bool write(const QString &key, const QVariant &value);

    QMap<QString, QVariant> m_values;
    QList<Write> m_writes;
    QSet<QString> m_failing;
};

} // namespace nimbrel::test
