/*
 * Keeps the preferences in one JSON object in memory, m_values, and mirrors it to a file. Reads
 * and stores go through ensureLoaded(), which fills m_values from the file on first use; the
 * getters then check the JSON type of the entry that lookup() finds. A change is made in m_values
 * first, and save() then writes out the whole object. Nothing here locks, and even const methods
 * may change m_values and m_loaded, so one object must not be used from two threads at once.
 */
#include "json_preference_store.h"

#include <core/utils/log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace nimbrel::host {
namespace {

constexpr auto kJsonPreferenceStoreArea = u"Preferences";
// Preferences are a few kilobytes; a file far past that is not read (it is set aside as unreadable).
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// No value plus a true flag: this tells a key holding another type apart from a missing key, for
// which the getters return {}.
template <typename T> PrefRead<T> wrongType()
{
    return PrefRead<T>{std::nullopt, true};
}

} // namespace

JsonPreferenceStore::JsonPreferenceStore(QString filePath)
    : PreferenceStore(Component::PreferenceStore)
    , m_filePath(std::move(filePath))
{
}

void JsonPreferenceStore::ensureLoaded() const
{
    if (m_loaded) {
        return;
    }
    // Set before the file is touched, so the file is looked at once per object, however the
    // reading ends.
    m_loaded = true;
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        log(kJsonPreferenceStoreArea,
            QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    std::optional<Json> parsed;
    // A file over 16,777,216 bytes leaves parsed empty and takes the same path as broken JSON. The
    // read has its own bound in case the file grows after this check.
    if (file.size() <= kMaxFileBytes) {
        parsed = parseJson(file.read(kMaxFileBytes + 1));
    }
    // Valid JSON such as [1, 2] is turned away too: lookups by key need an object at the top.
    if (!parsed || !parsed->is_object()) {
        // Keep the unreadable file for inspection and start empty rather than refusing to run.
        const QString aside = m_filePath + QStringLiteral(".corrupt");
        // QFile::rename does not replace an existing file, so an earlier set-aside copy has to go
        // first.
        QFile::remove(aside);
        file.close();
        QFile::rename(m_filePath, aside);
        log(kJsonPreferenceStoreArea, QStringLiteral("unreadable preference file moved to %1").arg(aside));
        return;
    }
    m_values = std::move(*parsed);
}

// Null means the key is absent; a key stored as JSON null still gives a pointer. The pointer leads
// into m_values, so it must not be kept across a change to the store.
const Json *JsonPreferenceStore::lookup(const QString &key) const
{
    ensureLoaded();
    const auto it = m_values.find(key.toStdString());
    return it == m_values.end() ? nullptr : &*it;
}

PrefRead<bool> JsonPreferenceStore::getBool(const QString &key) const
{
    const Json *v = lookup(key);
    if (!v)
        return {};
    if (!v->is_boolean())
        return wrongType<bool>();
    return {v->get<bool>()};
}

PrefRead<qint64> JsonPreferenceStore::getInt(const QString &key) const
{
    const Json *v = lookup(key);
    if (!v)
        return {};
    // 42 passes, but 42.0 is a float and counts as the wrong type; getDouble is as strict the
    // other way.
    if (!v->is_number_integer())
        return wrongType<qint64>();
    return {v->get<qint64>()};
}

PrefRead<double> JsonPreferenceStore::getDouble(const QString &key) const
{
    const Json *v = lookup(key);
    if (!v)
        return {};
    if (!v->is_number_float())
        return wrongType<double>();
    return {v->get<double>()};
}

PrefRead<QString> JsonPreferenceStore::getString(const QString &key) const
{
    const Json *v = lookup(key);
    if (!v)
        return {};
    if (!v->is_string())
        return wrongType<QString>();
    return {QString::fromStdString(v->get_ref<const std::string &>())};
}

PrefRead<QStringList> JsonPreferenceStore::getStringList(const QString &key) const
{
    const Json *v = lookup(key);
    if (!v)
        return {};
    if (!v->is_array())
        return wrongType<QStringList>();
    QStringList out;
    for (const Json &item : *v) {
        // One item of another type rejects the whole list: ["a", 1] gives the wrong type, not
        // ["a"].
        if (!item.is_string())
            return wrongType<QStringList>();
        out.append(QString::fromStdString(item.get_ref<const std::string &>()));
    }
    return {out};
}

bool JsonPreferenceStore::containsKey(const QString &key) const
{
    return lookup(key) != nullptr;
}

QStringList JsonPreferenceStore::keys() const
{
    ensureLoaded();
    QStringList out;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        out.append(QString::fromStdString(it.key()));
    }
    return out;
}

// Loading comes first because save() writes all of m_values: without it, storing one key would
// drop the others in the file. After a false result the new value is still in memory.
bool JsonPreferenceStore::put(const QString &key, Json value)
{
    ensureLoaded();
    m_values[key.toStdString()] = std::move(value);
    return save();
}

QCoro::Task<bool> JsonPreferenceStore::setBool(const QString &key, bool value)
{
    co_return put(key, value);
}

QCoro::Task<bool> JsonPreferenceStore::setInt(const QString &key, qint64 value)
{
    co_return put(key, value);
}

QCoro::Task<bool> JsonPreferenceStore::setDouble(const QString &key, double value)
{
    if (!std::isfinite(value)) {
        // JSON has no form for NaN or infinity; refuse rather than store something else.
        log(kJsonPreferenceStoreArea,
            QStringLiteral("refusing to store a non-finite number under %1").arg(key));
        co_return false;
    }
    co_return put(key, value);
}

QCoro::Task<bool> JsonPreferenceStore::setString(const QString &key, const QString &value)
{
    co_return put(key, value);
}

QCoro::Task<bool> JsonPreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    co_return put(key, value);
}

QCoro::Task<bool> JsonPreferenceStore::remove(const QString &key)
{
    ensureLoaded();
    // Removing an absent key counts as success and writes nothing.
    if (m_values.erase(key.toStdString()) == 0) {
        co_return true;
    }
    co_return save();
}

QCoro::Task<bool> JsonPreferenceStore::clear()
{
    ensureLoaded();
    m_values = Json::object();
    co_return save();
}

bool JsonPreferenceStore::save()
{
    // QSaveFile does not create missing folders. If this fails, the open below fails and reports
    // it.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        log(kJsonPreferenceStoreArea,
            QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
        return false;
    }
    // The result needs no check here: QSaveFile remembers a write error, and commit() then returns
    // false and leaves the old file in place.
    file.write(dumpJson(m_values));
    if (!file.commit()) {
        log(kJsonPreferenceStoreArea,
            QStringLiteral("cannot write %1: %2").arg(m_filePath, file.errorString()));
        return false;
    }
    return true;
}

} // namespace nimbrel::host
