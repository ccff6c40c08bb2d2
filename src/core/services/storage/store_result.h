#pragma once

#include <QString>

#include <utility>

namespace nimbrel::storage {

// Why a store operation failed, where callers act differently on the reason.
enum class StoreErrorKind {
    None,
    Failed,               // the engine or a record reported an error (see the message)
    Closed,               // the instance was closed, or never opened
    LockedByOtherProcess, // another running process holds the store's lock file
    NestedTransaction,    // a write transaction was started inside another
    Damaged,              // the store's file is damaged (SQLite: malformed, or not a database)
    Full,                 // the disk (or the store's size limit) is full: nothing more can be written
};

// The outcome of a store operation that yields no value. Failures never escape as exceptions.
class StoreStatus {
public:
    StoreStatus() = default;

    static StoreStatus failure(QString message, StoreErrorKind kind = StoreErrorKind::Failed)
    {
        StoreStatus status;
        status.m_kind = kind;
        status.m_error = std::move(message);
        return status;
    }

    bool ok() const { return m_kind == StoreErrorKind::None; }
    StoreErrorKind kind() const { return m_kind; }
    const QString &error() const { return m_error; }

private:
    StoreErrorKind m_kind = StoreErrorKind::None;
    QString m_error;
};

// A failure its caller need not log: a full disk is logged (and told to the user) by the store
// once, not again by every write that meets it.
inline bool isToldByTheStore(const StoreStatus &status)
{
    return status.kind() == StoreErrorKind::Full;
}

// The outcome of a store operation that yields a value; the value is default-constructed when the
// operation failed.
template <typename T> class StoreResult {
public:
    StoreResult() = default;
    StoreResult(T value)
        : m_value(std::move(value))
    {
    }
    StoreResult(StoreStatus status)
        : m_status(std::move(status))
    {
    }

    bool ok() const { return m_status.ok(); }
    const StoreStatus &status() const { return m_status; }
    const QString &error() const { return m_status.error(); }
    StoreErrorKind kind() const { return m_status.kind(); }

    const T &value() const & { return m_value; }
    T &value() & { return m_value; }
    // By value, so that `for (const auto &r : (co_await q.findAll()).value())` does not dangle.
    T value() && { return std::move(m_value); }

private:
    StoreStatus m_status;
    T m_value{};
};

} // namespace nimbrel::storage
