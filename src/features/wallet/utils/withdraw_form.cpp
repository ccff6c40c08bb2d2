/*
 * Reads a withdrawal method's form definition into field configurations, filters what is typed
 * into them, and writes the values back as the JSON text of the request.
 * WithdrawMethodConfig::from joins the parsed fields with the method's limits and fee. Parsing is
 * all or nothing, while typed text is trimmed to what fits instead of being refused.
 */
#include "features/wallet/utils/withdraw_form.h"

#include "core/i18n/app_localizations.h"
#include "core/utils/json.h"
#include "features/wallet/models/withdraw_method.h"
#include "features/wallet/utils/amount_keys.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kPhoneDigits = 11;

// Digits are compared as ASCII ranges because QChar::isDigit also accepts the digits of other
// scripts. An identity number may also hold X in either case.
bool allowedIn(FormFieldType type, QChar c)
{
    switch (type) {
    case FormFieldType::phone:
    case FormFieldType::number:
    case FormFieldType::bankCard:
        return c >= u'0' && c <= u'9';
    case FormFieldType::idCard:
        return (c >= u'0' && c <= u'9') || c == u'X' || c == u'x';
    case FormFieldType::text:
    case FormFieldType::select:
        return true;
    }
    return true;
}

std::optional<FormFieldConfig> readField(const Json &element)
{
    if (!element.is_object()) {
        return std::nullopt;
    }
    // The reads run through without a check in between; r.ok() is asked once at the end and
    // decides whether the field counts.
    JsonReader r(element, u"form field"_s);
    FormFieldConfig field;
    field.key = r.string("key");
    field.label = r.string("label");
    field.hint = r.optString("hint");
    field.type = formFieldTypeFromWord(r.string("type", u"text"_s));
    field.required = r.boolean("required", true);
    field.options = r.optStringList("options");
    field.maxLength = r.optInt("maxLength");
    if (!r.ok()) {
        return std::nullopt;
    }
    return field;
}

} // namespace

FormFieldType formFieldTypeFromWord(const QString &word)
{
    if (word == u"phone") {
        return FormFieldType::phone;
    }
    if (word == u"number") {
        return FormFieldType::number;
    }
    if (word == u"bankCard") {
        return FormFieldType::bankCard;
    }
    if (word == u"idCard") {
        return FormFieldType::idCard;
    }
    if (word == u"select") {
        return FormFieldType::select;
    }
    return FormFieldType::text;
}

QList<FormFieldConfig> parseFormFields(const QString &definition)
{
    const std::optional<Json> parsed = parseJson(definition.toUtf8());
    if (!parsed || !parsed->is_array()) {
        return {};
    }
    QList<FormFieldConfig> fields;
    for (const Json &element : *parsed) {
        std::optional<FormFieldConfig> field = readField(element);
        // One unreadable element drops the fields already collected, so a form never appears with
        // some of its inputs missing.
        if (!field) {
            return {};
        }
        fields.append(std::move(*field));
    }
    return fields;
}

QString filterFieldText(const FormFieldConfig &field, const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // Characters are filtered before the length cuts so that dropped ones do not use up the limit:
    // "1-2-3" in a number field with maxLength 3 keeps "123", where cutting first would leave
    // "12".
    for (const QChar c : text) {
        if (allowedIn(field.type, c)) {
            kept.append(c);
        }
    }
    if (field.type == FormFieldType::phone) {
        kept.truncate(kPhoneDigits);
    }
    // A negative maxLength counts as no limit; 0 keeps nothing.
    if (field.maxLength && *field.maxLength >= 0 && kept.size() > *field.maxLength) {
        kept.truncate(qsizetype(*field.maxLength));
    }
    return kept;
}

QString leadingAmountText(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 0x80) {
        ++end;
    }
    // The point is kept even with no digit after it, so "12." survives while the user is still
    // typing; ".5" also passes. The whole part has no length cap here.
    if (end < text.size() && text[end] == u'.') {
        ++end;
        for (int decimals = 0;
             decimals < kAmountDecimals && end < text.size() && text[end] >= u'0' && text[end] <= u'9';
             ++decimals) {
            ++end;
        }
    }
    return text.left(end);
}

QString wholeAmountText(const Decimal &amount)
{
    return amount.toFixed(0);
}

QString feeNumberText(const Decimal &fee)
{
    const QString plain = fee.toString();
    // Scale 0 means no fraction was written, so ".0" is added.
    return fee.scale() == 0 ? plain + u".0"_s : plain;
}

WithdrawMethodConfig WithdrawMethodConfig::from(const WithdrawMethod &method)
{
    WithdrawMethodConfig config;
    config.id = QString::number(method.id);
    config.name = method.name;
    // Without an icon of its own the method uses its name in lower case as the icon word.
    config.icon = method.icon.value_or(method.name.toLower());
    config.fields = parseFormFields(method.fields);
    config.minAmount = method.minAmount;
    config.maxAmount = method.maxAmount;
    config.fee = method.fee;
    config.enabled = method.status == 1;
    return config;
}

QString WithdrawMethodConfig::feeText() const
{
    if (fee > Decimal{}) {
        return tr(u"wa_fee_percent"_s, {{u"fee"_s, feeNumberText(fee)}});
    }
    return tr(u"wa_no_fee"_s);
}

// Reverses the number-to-text step in from(); a default-made config has an empty id and gives 0.
qint64 WithdrawMethodConfig::numericId() const
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    return ok ? value : 0;
}

QString withdrawFormData(const QList<FormFieldConfig> &fields, const QHash<QString, QString> &values)
{
    Json form = Json::object();
    for (const FormFieldConfig &field : fields) {
        const std::string key = field.key.toStdString();
        // Values are looked up by key, so fields sharing a key would write the same value twice;
        // entries of values that match no field are not sent.
        if (!form.contains(key)) {
            form[key] = values.value(field.key);
        }
    }
    return dumpJsonText(form);
}

} // namespace nimbrel
