#pragma once

#include <QString>

#include <optional>

namespace nimbrel {

// Where the server is. The API host is a build setting (NIMBREL_API_HOST in CMake) spoken to over
// https and wss; the environment variable NIMBREL_API_HOST overrides it at run time and may carry a
// scheme and a port ("http://127.0.0.1:43210"), which is how tests and the local server point the
// client at plain http and ws on loopback. The environment is read on every call, so a test that
// sets it before building its client is followed.
class ApiConfig {
public:
    ApiConfig() = delete;

    static constexpr const char *kApiHostVariable = "NIMBREL_API_HOST";

    // The server's origin: scheme, host and port when not the default one; no path, no trailing
    // "/" ("https://api.example.com").
    static QString apiOrigin();
    // The origin followed by "/api/v1"; every request path of the REST client is appended to it.
    static QString apiBaseUrl();
    // The WebSocket address: the origin with "http" turned into "ws" ("https" into "wss"), then
    // "/api/v1/ws"; the WebSocket link appends its query.
    static QString wsUrl();

    // The absolute address of a media reference the server gave:
    //  - none or empty: "";
    //  - "http://..." or "https://..." on "localhost" or "127.0.0.1": moved onto the API origin with
    //    its path and query (port, user and fragment dropped); on any other host: unchanged;
    //    an address that does not parse is returned unchanged, so one bad reference never fails
    //    the record that holds it;
    //  - anything else is a path on the API origin ("uploads/a.jpg" and "/uploads/a.jpg" both give
    //    origin + "/uploads/a.jpg").
    static QString getMediaUrl(const QString &reference);
    static QString getMediaUrl(const std::optional<QString> &reference);
};

} // namespace nimbrel
