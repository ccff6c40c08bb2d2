#pragma once

// Helpers shared by the readers of the wire records (messages, conversations, members, search and
// shared media). Every record has
//
//   static std::optional<Record> fromJson(const Json &object, QString *error = nullptr);
//
// which gives none (and the reason in `error`) when a present value has the wrong JSON type; the
// helpers below read nested records and lists of them with the same rule, so one bad element fails
// the record that holds it.

#include "core/utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace nimbrel::wire {

// Ends a record's read: reports the reader's error and gives the record only when it read cleanly.
template <typename T> std::optional<T> finish(const JsonReader &reader, T record, QString *error)
{
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return record;
}

// Reads a JSON list whose elements are objects of T, in order; none when the value is not a list
// or an element cannot be read.
template <typename T> std::optional<QList<T>> readList(const Json &value, QString *error = nullptr)
{
    if (!value.is_array()) {
        if (error) {
            *error = QStringLiteral("not a list");
        }
        return std::nullopt;
    }
    QList<T> out{};
    out.reserve(qsizetype(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
        QString why;
        std::optional<T> item = T::fromJson(value[i], &why);
        if (!item) {
            if (error) {
                *error = QStringLiteral("[%1]: %2").arg(i).arg(why);
            }
            return std::nullopt;
        }
        out.append(std::move(*item));
    }
    return out;
}

// The record under `key`: none when absent or null; a value that is not a readable object fails
// the reader.
template <typename T> std::optional<T> nested(JsonReader &reader, const char *key)
{
    const Json *value = reader.object(key);
    if (!value) {
        return std::nullopt;
    }
    QString why{};
    std::optional<T> record = T::fromJson(*value, &why);
    if (!record) {
        reader.fail(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), why));
    }
    return record;
}

// The list of records under `key`: none when absent or null; anything but a list of readable
// objects fails the reader.
template <typename T> std::optional<QList<T>> nestedList(JsonReader &reader, const char *key)
{
    const Json *value = reader.array(key);
    if (!value) {
        return std::nullopt;
    }
    QString why{};
    std::optional<QList<T>> list = readList<T>(*value, &why);
    if (!list) {
        reader.fail(QStringLiteral("\"%1\"%2").arg(QLatin1String(key), why));
    }
    return list;
}

// The text form of any value under `key`: a text as it is, any other value (a number, a boolean, an
// object, a list) as its compact JSON text, so the id 42 reads as "42". None when absent or null;
// never fails the record.
std::optional<QString> optAnyText(const Json &object, const char *key);
QString anyText(const Json &object, const char *key);

// A time that defaults to the moment of reading (the clock in effect) when absent.
QDateTime timeOrNow(JsonReader &reader, const char *key);

// An avatar or picture reference as the server sent it, made absolute on the API host when it is
// a non-empty text; an empty text stays empty and none stays none.
std::optional<QString> mediaReference(const std::optional<QString> &reference);

// Any JSON number, decimals truncated towards zero (and held inside 64 bits); 0 when absent or null;
// none for a value of another type.
std::optional<qint64> truncatedInt(const Json &object, const char *key);

// True only for a present JSON true; any other value (absent, text, number) is false and never
// fails the record.
bool isTrue(const Json &object, const char *key);

} // namespace nimbrel::wire
