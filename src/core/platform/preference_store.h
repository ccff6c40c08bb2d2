#pragma once

#include "core/platform/native_service.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace nimbrel {

// The result of a typed read: a value, none (never written), or a failure when the key holds a
// value of another type. Callers treat a failure as they treat any failed load (usually: default).
template <typename T> struct PrefRead {
    std::optional<T> value;
    bool wrongType = false;

    bool has() const { return value.has_value(); }
    T valueOr(T fallback) const { return value.value_or(std::move(fallback)); }
};

// Key-value settings of the device's user (not of the signed-in account). Integers and doubles are
// 64-bit, texts Unicode, lists are lists of texts. Values written are read back unchanged, in the
// same run and after a restart. Writes are asynchronous for the caller; the Linux store has the
// value on disk before the returned task finishes.
class PreferenceStore : public NativeService {
    Q_OBJECT
public:
    static constexpr Component kComponent = Component::PreferenceStore;
    using NativeService::NativeService;

    virtual PrefRead<bool> getBool(const QString &key) const = 0;
    virtual PrefRead<qint64> getInt(const QString &key) const = 0;
    virtual PrefRead<double> getDouble(const QString &key) const = 0;
    virtual PrefRead<QString> getString(const QString &key) const = 0;
    virtual PrefRead<QStringList> getStringList(const QString &key) const = 0;

    virtual bool containsKey(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    virtual QCoro::Task<bool> setBool(const QString &key, bool value) = 0;
    virtual QCoro::Task<bool> setInt(const QString &key, qint64 value) = 0;
    virtual QCoro::Task<bool> setDouble(const QString &key, double value) = 0;
    virtual QCoro::Task<bool> setString(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<bool> setStringList(const QString &key, const QStringList &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
    // Removes every key (account deletion only).
    virtual QCoro::Task<bool> clear() = 0;
};

} // namespace nimbrel
