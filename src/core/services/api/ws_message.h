#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace nimbrel {

// One frame of the realtime link: {"type", "seq"?, "data"?}. Every frame the client sends carries a
// "seq"; a frame without data (a ping) has no "data" key.
struct WSMessage {
    QString type;
    std::optional<qint64> seq;
    std::optional<Json> data; // a JSON object when present

    // "type", then "seq" when present, then "data" when present.
    Json toJson() const;
    // The wire text of toJson().
    QString toJsonString() const;

    // Decodes an incoming text frame: a JSON object whose "type" is text (missing counts as empty
    // text) and whose "seq", when present, is an integer. None, with `error` set, otherwise.
    static std::optional<Json> decodeFrame(const QString &text, QString *error = nullptr);

    bool operator==(const WSMessage &) const = default;
};

} // namespace nimbrel
