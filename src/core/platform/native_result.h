#pragma once

#include <QString>

namespace nimbrel {

// The outcome of a native call that can fail: success (also the default), or a failure with a text
// for the log.
class NativeResult {
public:
    NativeResult() = default;
    static NativeResult success() { return NativeResult(); }
    static NativeResult failure(QString error)
    {
        NativeResult r;
        r.m_error = error.isEmpty() ? QStringLiteral("unknown error") : std::move(error);
        r.m_ok = false;
        return r;
    }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString &error() const { return m_error; }

private:
    bool m_ok = true;
    QString m_error;
};

} // namespace nimbrel
