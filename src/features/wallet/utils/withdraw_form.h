#pragma once

// The payee form of a withdrawal method, which the server sends as a JSON text of its own, and the
// method as the withdraw page uses it:
//
//   const WithdrawMethodConfig method = WithdrawMethodConfig::from(record);   // record: WithdrawMethod
//   for (const FormFieldConfig &field : method.fields) { ... one input per field ... }
//   const QString formData = withdrawFormData(method.fields, values);        // {"key":"typed",...}
//
// A definition that cannot be read in full gives no fields at all: the method stays selectable and
// asks for no payee details.

#include "core/utils/decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

struct WithdrawMethod;

enum class FormFieldType { text, phone, number, idCard, bankCard, select };

// The kind named by the definition's exact word ("Phone" is not "phone"); any other word is text.
FormFieldType formFieldTypeFromWord(const QString &word);

struct FormFieldConfig {
    QString key{};
    QString label{};
    std::optional<QString> hint{};
    FormFieldType type = FormFieldType::text;
    bool required = true;
    std::optional<QStringList> options{};
    std::optional<qint64> maxLength{};

    bool operator==(const FormFieldConfig &) const = default;
};

// The fields of a definition text, in order; empty when the text is not a JSON array of objects
// whose members have their kinds ("required" a flag, "options" texts, "maxLength" an integer).
QList<FormFieldConfig> parseFormFields(const QString &definition);

// What a text input of `field` keeps of `text`: only the characters its kind allows (a phone number
// at most 11 of them), then at most "maxLength" characters.
QString filterFieldText(const FormFieldConfig &field, const QString &text);

// The longest leading part of `text` that reads as an amount: digits, at most one point and at most
// two digits after it ("12.345" -> "12.34", "1,000" -> "1", "a1" -> "").
QString leadingAmountText(const QString &text);

// A limit written as a whole number, to the nearest.
QString wholeAmountText(const Decimal &amount);

struct WithdrawMethodConfig {
    QString id{};
    QString name{};
    QString icon{};
    QList<FormFieldConfig> fields{};
    Decimal minAmount{};
    Decimal maxAmount{};
    Decimal fee{};
    bool enabled = false;

    static WithdrawMethodConfig from(const WithdrawMethod &method);
    // "wa_fee_percent" with the fee, or "wa_no_fee", in the current language.
    QString feeText() const;
    // The id as the request sends it; 0 when it does not read.
    qint64 numericId() const;

    bool operator==(const WithdrawMethodConfig &) const = default;
};

// The fee as the fee line writes it: always with a fraction (1 -> "1.0", 0.5 -> "0.5").
QString feeNumberText(const Decimal &fee);

// The submitted form: every field's key, in the fields' order (a shared key once, at its first
// place), mapped to its value as typed ("" when there is none); compact JSON text.
QString withdrawFormData(const QList<FormFieldConfig> &fields, const QHash<QString, QString> &values);

} // namespace nimbrel
