#include "core/utils/json.h"

#include "core/utils/json_limits.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace nimbrel {
namespace {

// Whether the text nests arrays and objects deeper than the limit; counted in one pass without
// recursion. Brackets inside strings do not count, with the same string rules as the parser.
bool nestsTooDeep(QByteArrayView bytes)
{
    int depth = 0;
    bool inString = false;
    const char *const end = bytes.data() + bytes.size();
    for (const char *p = bytes.data(); p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') {
                ++p;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxJsonDepth) {
                return true;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parseJson(QByteArrayView bytes)
{
    if (nestsTooDeep(bytes)) {
        return std::nullopt;
    }
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

QByteArray dumpJson(const Json &value)
{
    // Replace invalid UTF-8 instead of throwing: a dump never fails.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString dumpJsonText(const Json &value)
{
    return QString::fromUtf8(dumpJson(value));
}

std::optional<QDateTime> parseIsoTime(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed().toString());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int ms = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
        ms = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(date, time, Qt::LocalTime);
    }
    int offsetSeconds = 0;
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toLocalTime();
}

QString formatIsoTime(const QDateTime &time)
{
    if (time.timeSpec() == Qt::UTC) {
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    }
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// --- JsonReader --------------------------------------------------------------------------------

JsonReader::JsonReader(const Json &value, QString context)
    : m_value(value)
    , m_context(std::move(context))
{
    if (!m_value.is_object()) {
        fail(QStringLiteral("not an object"));
    }
}

const Json *JsonReader::find(const char *key) const
{
    if (!m_value.is_object()) {
        return nullptr;
    }
    const auto it = m_value.find(key);
    if (it == m_value.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool JsonReader::has(const char *key) const
{
    return find(key) != nullptr;
}

void JsonReader::fail(const QString &why)
{
    if (m_error.isEmpty()) {
        m_error = m_context.isEmpty() ? why : m_context + QStringLiteral(": ") + why;
    }
}

void JsonReader::failType(const char *key, const char *expected)
{
    fail(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> JsonReader::optString(const char *key)
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        failType(key, "a text");
        return std::nullopt;
    }
    return QString::fromStdString(v->get_ref<const std::string &>());
}

QString JsonReader::string(const char *key, const QString &fallback)
{
    return optString(key).value_or(fallback);
}

std::optional<qint64> JsonReader::optInt(const char *key)
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        return v->get<qint64>();
    }
    failType(key, "an integer");
    return std::nullopt;
}

qint64 JsonReader::integer(const char *key, qint64 fallback)
{
    return optInt(key).value_or(fallback);
}

std::optional<double> JsonReader::optDouble(const char *key)
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number()) {
        return v->get<double>();
    }
    failType(key, "a number");
    return std::nullopt;
}

double JsonReader::decimal(const char *key, double fallback)
{
    return optDouble(key).value_or(fallback);
}

std::optional<bool> JsonReader::optBool(const char *key)
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        failType(key, "a boolean");
        return std::nullopt;
    }
    return v->get<bool>();
}

bool JsonReader::boolean(const char *key, bool fallback)
{
    return optBool(key).value_or(fallback);
}

std::optional<QString> JsonReader::optIdText(const char *key)
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (v->is_string()) {
        return QString::fromStdString(v->get_ref<const std::string &>());
    }
    if (v->is_primitive()) {
        return QString::fromStdString(v->dump());
    }
    failType(key, "an id");
    return std::nullopt;
}

QString JsonReader::idText(const char *key, const QString &fallback)
{
    return optIdText(key).value_or(fallback);
}

std::optional<QDateTime> JsonReader::optTime(const char *key)
{
    const std::optional<QString> text = optString(key);
    if (!text) {
        return std::nullopt;
    }
    std::optional<QDateTime> time = parseIsoTime(*text);
    if (!time) {
        failType(key, "an ISO-8601 time");
    }
    return time;
}

const Json *JsonReader::object(const char *key)
{
    const Json *v = find(key);
    if (v && !v->is_object()) {
        failType(key, "an object");
        return nullptr;
    }
    return v;
}

const Json *JsonReader::array(const char *key)
{
    const Json *v = find(key);
    if (v && !v->is_array()) {
        failType(key, "a list");
        return nullptr;
    }
    return v;
}

std::optional<QStringList> JsonReader::optStringList(const char *key)
{
    const Json *list = array(key);
    if (!list) {
        return std::nullopt;
    }
    QStringList out;
    out.reserve(qsizetype(list->size()));
    for (const Json &item : *list) {
        if (!item.is_string()) {
            failType(key, "a list of texts");
            return std::nullopt;
        }
        out.append(QString::fromStdString(item.get_ref<const std::string &>()));
    }
    return out;
}

} // namespace nimbrel
