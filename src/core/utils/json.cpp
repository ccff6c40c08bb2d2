#include "core/utils/json.h"

#include "core/utils/json_limits.h"

#include <simdjson.h>

#include <cstring>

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

namespace {

// Fills `out` from simdjson's parsed document the way nlohmann's own parser builds it: integers
// without a sign are unsigned, keys keep the order of the text, and of a repeated key the last
// value wins in the place of the first.
void buildValue(simdjson::dom::element element, Json &out)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        const simdjson::dom::array items(element);
        out = Json::array();
        Json::array_t &array = out.get_ref<Json::array_t &>();
        array.reserve(items.size());
        for (simdjson::dom::element item : items) {
            buildValue(item, array.emplace_back());
        }
        return;
    }
    case Type::OBJECT: {
        const simdjson::dom::object fields(element);
        out = Json::object();
        Json::object_t &object = out.get_ref<Json::object_t &>();
        object.reserve(fields.size());
        for (simdjson::dom::key_value_pair field : fields) {
            Json *slot = nullptr;
            for (auto &[name, value] : object) {
                if (std::string_view(name) == field.key) {
                    slot = &value;
                    break;
                }
            }
            buildValue(field.value,
                       slot ? *slot : object.emplace_back(std::string(field.key), nullptr).second);
        }
        return;
    }
    case Type::INT64: {
        const int64_t value = int64_t(element);
        if (value >= 0) {
            out = uint64_t(value);
        } else {
            out = value;
        }
        return;
    }
    case Type::UINT64:
        out = uint64_t(element);
        return;
    case Type::DOUBLE:
        out = double(element);
        return;
    case Type::STRING:
        out = std::string(std::string_view(element));
        return;
    case Type::BOOL:
        out = bool(element);
        return;
    case Type::NULL_VALUE:
        out = nullptr;
        return;
    }
}

// Whether the text escapes a UTF-16 surrogate ("\ud83d"): nlohmann's parser alone decides how
// such escapes read, so that a lone surrogate fails the same way as before.
bool escapesSurrogate(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return false; // an empty view may have no data at all, which memchr must not be given
    }
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    while ((at = static_cast<const char *>(std::memchr(at, '\\', size_t(end - at))))) {
        if (end - at >= 4 && at[1] == 'u' && (at[2] == 'd' || at[2] == 'D')) {
            const char next = at[3];
            if ((next >= '8' && next <= '9') || (next >= 'a' && next <= 'f') ||
                (next >= 'A' && next <= 'F')) {
                return true;
            }
        }
        at += 2; // the escaped character never starts another escape
        if (at >= end) {
            break;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parseJson(QByteArrayView bytes)
{
    // Past the nesting limit nothing is built: a deep value would overflow the stack when it is
    // built, copied or destroyed.
    if (nestsTooDeep(bytes)) {
        return std::nullopt;
    }
    // The fast reader first; whatever it refuses (and texts with surrogate escapes) goes through
    // nlohmann's parser, so what parses and what fails stays as nlohmann has it. An empty text is
    // nlohmann's to refuse: the fast reader would copy from a view with no data.
    if (!bytes.isEmpty() && !escapesSurrogate(bytes)) {
        thread_local simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(bytes.data(), size_t(bytes.size())).get(root) == simdjson::SUCCESS) {
            std::optional<Json> value(std::in_place);
            buildValue(root, *value);
            return value;
        }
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

namespace {

constexpr int kJsonSecondsPerMinute = 60;
constexpr int kJsonMinutesPerHour = 60;
constexpr int kJsonMaxOffsetHours = 23;
constexpr int kJsonMaxOffsetMinutes = 59;
constexpr int kMillisDigits = 3;

// Reads "yyyy-MM-dd[(T| )HH:mm[:ss[(.|,)f...]]][ ][Z|z|(+|-)HH[[:]mm]]" from already trimmed text,
// for UTF-16 units and for UTF-8 bytes alike. ASCII digits only.
template <typename Char> class IsoTimeScanner {
public:
    IsoTimeScanner(const Char *begin, const Char *end)
        : m_at(begin)
        , m_end(end)
    {
    }

    std::optional<QDateTime> scan()
    {
        int year = 0;
        int month = 0;
        int day = 0;
        if (!number(4, year) || !take('-') || !number(2, month) || !take('-') || !number(2, day)) {
            return std::nullopt;
        }
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millis = 0;
        if (peek('T') || peek(' ')) {
            const Char *rewind = m_at;
            ++m_at;
            if (number(2, hour) && take(':') && number(2, minute)) {
                if (take(':')) {
                    if (!number(2, second)) {
                        return std::nullopt;
                    }
                    if (take('.') || take(',')) {
                        if (!fraction(millis)) {
                            return std::nullopt;
                        }
                    }
                }
            } else {
                // A lone space may still lead to the zone below.
                m_at = rewind;
                hour = minute = 0;
            }
        }
        while (m_at != m_end && isSpace(*m_at)) {
            ++m_at;
        }
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, millis);
        if (m_at == m_end) {
            if (!date.isValid() || !time.isValid()) {
                return std::nullopt;
            }
            // No offset: the sender meant local time.
            return QDateTime(date, time, Qt::LocalTime);
        }
        int offsetSeconds = 0;
        if (!take('Z') && !take('z')) {
            const bool negative = peek('-');
            if (!take('+') && !take('-')) {
                return std::nullopt;
            }
            int hours = 0;
            int minutes = 0;
            if (!number(2, hours)) {
                return std::nullopt;
            }
            if (m_at != m_end) {
                take(':');
                if (!number(2, minutes)) {
                    return std::nullopt;
                }
            }
            if (hours > kJsonMaxOffsetHours || minutes > kJsonMaxOffsetMinutes) {
                return std::nullopt;
            }
            offsetSeconds =
                (hours * kJsonMinutesPerHour + minutes) * kJsonSecondsPerMinute * (negative ? -1 : 1);
        }
        if (m_at != m_end || !date.isValid() || !time.isValid()) {
            return std::nullopt;
        }
        // A UTC instant: no time zone is consulted here.
        return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    }

private:
    static bool isSpace(Char c)
    {
        if constexpr (sizeof(Char) == 1) {
            return c == ' ' || (c >= '\t' && c <= '\r');
        } else {
            return QChar(c).isSpace();
        }
    }
    static bool isDigit(Char c) { return c >= '0' && c <= '9'; }

    bool peek(char c) const { return m_at != m_end && *m_at == Char(c); }
    bool take(char c)
    {
        if (!peek(c)) {
            return false;
        }
        ++m_at;
        return true;
    }
    bool number(int digits, int &out)
    {
        if (m_end - m_at < digits) {
            return false;
        }
        out = 0;
        for (int i = 0; i < digits; ++i, ++m_at) {
            if (!isDigit(*m_at)) {
                return false;
            }
            out = out * 10 + int(*m_at - '0');
        }
        return true;
    }
    // Any number of digits; beyond milliseconds they are cut.
    bool fraction(int &millis)
    {
        int digits = 0;
        millis = 0;
        for (; m_at != m_end && isDigit(*m_at); ++m_at, ++digits) {
            if (digits < kMillisDigits) {
                millis = millis * 10 + int(*m_at - '0');
            }
        }
        for (int i = digits; i < kMillisDigits; ++i) {
            millis *= 10;
        }
        return digits > 0;
    }

    const Char *m_at;
    const Char *m_end;
};

} // namespace

std::optional<QDateTime> parseIsoTime(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    return IsoTimeScanner<char16_t>(trimmed.utf16(), trimmed.utf16() + trimmed.size()).scan();
}

std::optional<QDateTime> parseIsoTime(std::string_view utf8)
{
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!utf8.empty() && isAsciiSpace(utf8.front())) {
        utf8.remove_prefix(1);
    }
    while (!utf8.empty() && isAsciiSpace(utf8.back())) {
        utf8.remove_suffix(1);
    }
    if (!utf8.empty() && (quint8(utf8.front()) >= 0x80 || quint8(utf8.back()) >= 0x80)) {
        // Wider white space than ASCII at an end: the text form knows all of it.
        return parseIsoTime(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    return IsoTimeScanner<char>(utf8.data(), utf8.data() + utf8.size()).scan();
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
    // A walk over the object's few keys, lengths first: Json::find would build a std::string of
    // the key for every lookup and compare the texts of every key before it.
    const std::string_view wanted(key);
    for (const auto &[name, value] : m_value.get_ref<const Json::object_t &>()) {
        if (std::string_view(name) == wanted) {
            return value.is_null() ? nullptr : &value;
        }
    }
    return nullptr;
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
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        failType(key, "a text");
        return std::nullopt;
    }
    std::optional<QDateTime> time = parseIsoTime(std::string_view(v->get_ref<const std::string &>()));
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
