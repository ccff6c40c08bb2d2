#pragma once

// The envelope every REST reply becomes: {code, message, data}. Code 0 is success, -1 a failure
// found on this side (transport, unreadable reply, disposed client); any other code is the server's
// business code or, for a failing HTTP status, that status.
//
//   ApiResponse<Json> raw = co_await api.get(u"/user/me"_s);           // "data" as JSON
//   ApiResponse<User> user = co_await api.get<User>(u"/user/me"_s, {}, &User::fromJson);
//   if (!user.isSuccess()) { showToast(user.message.value_or(QString())); co_return; }
//
// A payload reader turns the JSON of "data" into the payload; it answers none when the JSON does
// not hold a valid payload, which makes the whole reply unreadable (code -1).

#include "core/utils/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace nimbrel {

template <typename T> using PayloadReader = std::function<std::optional<T>(const Json &data)>;

template <typename T> struct ApiResponse {
    qint64 code = 0;
    std::optional<QString> message;
    std::optional<T> data;

    bool isSuccess() const { return code == 0; }

    // An envelope without data (failures found on this side carry code -1).
    static ApiResponse failure(qint64 code, QString message)
    {
        return {code, std::move(message), std::nullopt};
    }

    // The same code and message with another payload type and no data.
    template <typename U> ApiResponse<U> withoutData() const { return {code, message, std::nullopt}; }
};

// The envelope of a reply body that is a JSON object: "code" (integer, 0 when absent), "message"
// (text, "" when absent) and "data" taken unchanged (none when absent or null). A present "code"
// that is not an integer or "message" that is not text makes it unreadable: none, with the reason in
// `error`.
std::optional<ApiResponse<Json>> envelopeFromJson(const Json &body, QString *error = nullptr);

// Reads the JSON payload of an envelope with a reader: data present is passed to it; a reader
// answering none makes the reply unreadable (none).
template <typename T>
std::optional<ApiResponse<T>> readPayload(const ApiResponse<Json> &envelope, const PayloadReader<T> &reader)
{
    ApiResponse<T> out{envelope.code, envelope.message, std::nullopt};
    if (envelope.data) {
        out.data = reader(*envelope.data);
        if (!out.data) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace nimbrel
