#pragma once

#include <core/platform/preference_store.h>
#include <core/utils/json.h>

namespace nimbrel::host {

// The preference store as one JSON object in a file, each value in its JSON type (true, 42, 4.5,
// "text", ["a","b"]). Loaded at the first read; every write replaces the file atomically
// (written beside it, then renamed), so an interrupted write leaves the previous file intact.
class JsonPreferenceStore final : public PreferenceStore {
    Q_OBJECT
public:
    explicit JsonPreferenceStore(QString filePath);

    PrefRead<bool> getBool(const QString &key) const override;
    PrefRead<qint64> getInt(const QString &key) const override;
    PrefRead<double> getDouble(const QString &key) const override;
    PrefRead<QString> getString(const QString &key) const override;
    PrefRead<QStringList> getStringList(const QString &key) const override;
    bool containsKey(const QString &key) const override;
    QStringList keys() const override;

    QCoro::Task<bool> setBool(const QString &key, bool value) override;
    QCoro::Task<bool> setInt(const QString &key, qint64 value) override;
    QCoro::Task<bool> setDouble(const QString &key, double value) override;
    QCoro::Task<bool> setString(const QString &key, const QString &value) override;
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value) override;
    QCoro::Task<bool> remove(const QString &key) override;
    QCoro::Task<bool> clear() override;

    const QString &filePath() const { return m_filePath; }

private:
    const Json *lookup(const QString &key) const;
    bool put(const QString &key, Json value);
    bool save();
    void ensureLoaded() const;

    QString m_filePath;
    mutable bool m_loaded = false;
    mutable Json m_values = Json::object();
};

} // namespace nimbrel::host
