#pragma once

// The wire's JSON layer. nlohmann::ordered_json keeps the key order of what we write (the server
// expects some bodies in a fixed order), tells integers from decimals (2 vs 2.0) and writes a
// decimal as a decimal (10.0 stays "10.0"). Everything that crosses the wire goes through Json;
// records are read with JsonReader, never with ad-hoc chains of conversions.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/utils/json_fwd.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace nimbrel {

// Parses bytes without throwing; none when the text is not JSON.
std::optional<Json> parseJson(QByteArrayView bytes);
// Compact UTF-8 text of a value (keys in insertion order).
QByteArray dumpJson(const Json &value);
QString dumpJsonText(const Json &value);

// ISO-8601 text to a UTC instant. Accepts "Z", "+hh:mm" and "+hhmm" offsets and any number of
// fractional digits (beyond milliseconds they are cut); a text without an offset is local time.
std::optional<QDateTime> parseIsoTime(QStringView text);
std::optional<QDateTime> parseIsoTime(std::string_view utf8);
// Local times as "2024-01-02T03:04:05.006", UTC times with a trailing "Z".
QString formatIsoTime(const QDateTime &time);

// Reads one JSON object as a record: a null value is the same as an absent key, a present value
// of the wrong JSON type fails the whole record (ok() turns false and stays false, the getters
// return their defaults). Integers and decimals are told apart: an integer field rejects 2.0,
// a decimal field accepts 2 and 2.0.
class JsonReader {
public:
    explicit JsonReader(const Json &value, QString context = {});
    // The reader keeps a reference to the value: a temporary would be gone before the first getter.
    JsonReader(Json &&value, QString context = {}) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Present and not null.
    bool has(const char *key) const;

    std::optional<QString> optString(const char *key);
    QString string(const char *key, const QString &fallback = {});

    std::optional<qint64> optInt(const char *key);
    qint64 integer(const char *key, qint64 fallback = 0);

    std::optional<double> optDouble(const char *key);
    double decimal(const char *key, double fallback = 0.0);

    std::optional<bool> optBool(const char *key);
    bool boolean(const char *key, bool fallback = false);

    // Ids the server may send as text or as numbers: the text form of any scalar value
    // (42 -> "42", 4.5 -> "4.5", true -> "true"). Objects and arrays fail the record.
    std::optional<QString> optIdText(const char *key);
    QString idText(const char *key, const QString &fallback = {});

    // ISO-8601 text as a UTC instant; a text that is not a time fails the record.
    std::optional<QDateTime> optTime(const char *key);

    // Nested values: nullptr when absent or null, failure when of another type.
    const Json *object(const char *key);
    const Json *array(const char *key);

    // A list of texts; any element that is not a text fails the record.
    std::optional<QStringList> optStringList(const char *key);

    // Marks the record as failed (for rules the getters cannot express).
    void fail(const QString &why);

private:
    const Json *find(const char *key) const;
    void failType(const char *key, const char *expected);

    const Json &m_value;
    QString m_context;
    QString m_error;
};

} // namespace nimbrel

// QString <-> JSON text, so records can write `body["text"] = someQString;`.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    template <typename BasicJson> static void to_json(BasicJson &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJson> static void from_json(const BasicJson &j, QString &s)
    {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
template <> struct adl_serializer<QStringList> {
    template <typename BasicJson> static void to_json(BasicJson &j, const QStringList &list)
    {
        j = BasicJson::array();
        for (const QString &s : list) {
            j.push_back(s.toStdString());
        }
    }
};
} // namespace nlohmann
