#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace nimbrel {

// One plain line per event, tagged with a bracketed area: log(u"API", u"GET /chat/list") writes
// "[API] GET /chat/list". Every line passes through redactSecrets() first, so a bearer token or a
// token query value that slips into a message never reaches the output.
void log(QStringView area, const QString &message);

// Removes credentials from a line: "Bearer <value>", "token=<value>" query values and the values of
// JSON keys that carry secrets ("token", "access_token", "refresh_token", "password", ...) and QR
// sign-in session ids, which sign in whoever holds them once confirmed.
QString redactSecrets(const QString &line);

// Receives every finished (redacted) line; tests install one to assert on what was logged.
using LogSink = std::function<void(const QString &line)>;

// Installs a sink in addition to the debug output for the lifetime of the guard.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink &) = delete;
    ScopedLogSink &operator=(const ScopedLogSink &) = delete;

private:
    LogSink m_previous;
};

} // namespace nimbrel
