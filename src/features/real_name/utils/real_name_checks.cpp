/*
 * Normalises what the user typed and checks it before submission. firstFormProblem() goes through
 * name, number and photos in that order and stops at the first failure, so one message is shown at
 * a time. An idType other than "passport" follows the identity card rules, here and in
 * photoCountOf().
 */
#include "features/real_name/utils/real_name_checks.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMinNameCodePoints = 2;
constexpr int kIdCardDigits = 17;
constexpr int kCheckModulus = 11;
constexpr std::array<int, kIdCardDigits> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr QStringView kCheckCharacters = u"10X98765432";

} // namespace

bool isValidIdCardNumber(const QString &number)
{
    static const QRegularExpression shape(u"^[0-9]{17}[0-9X]$"_s);
    if (!shape.match(number).hasMatch()) {
        return false;
    }
    int sum = 0;
    for (int i = 0; i < kIdCardDigits; ++i) {
        sum += (number.at(i).unicode() - u'0') * kWeights[std::size_t(i)];
    }
    // The remainder picks the check character by position. Digits 1 and then sixteen zeros give
    // sum 7, so "5"; sixteen zeros and then 1 give sum 2, so "X".
    return number.at(kIdCardDigits) == kCheckCharacters.at(sum % kCheckModulus);
}

bool isValidPassportNumber(const QString &number)
{
    static const QRegularExpression pattern(u"^[A-Z0-9]{5,20}$"_s);
    return pattern.match(number).hasMatch();
}

QString normalizedName(const QString &typed)
{
    return typed.trimmed();
}

QString normalizedNumber(const QString &typed)
{
    QString out = typed;
    out.remove(u' ');
    // Upper case lets a typed "x" pass as the check character.
    return out.toUpper();
}

int photoCountOf(const QString &idType)
{
    return idType == u"passport"_s ? 1 : 2;
}

std::optional<QString> firstFormProblem(const RealNameForm &form)
{
    // Counts code points, so one character stored as a surrogate pair counts as 1, not 2.
    if (normalizedName(form.name).toUcs4().size() < kMinNameCodePoints) {
        return u"rn_invalid_name"_s;
    }
    const QString number = normalizedNumber(form.number);
    if (form.idType == u"passport"_s) {
        if (!isValidPassportNumber(number)) {
            return u"rn_invalid_passport"_s;
        }
    } else if (!isValidIdCardNumber(number)) {
        return u"rn_invalid_id_card"_s;
    }
    for (int i = 0; i < photoCountOf(form.idType); ++i) {
        // A list shorter than the needed count is treated like an empty address; for a passport
        // the second slot is not looked at.
        if (i >= form.photoUrls.size() || form.photoUrls.at(i).isEmpty()) {
            return u"rn_need_photos"_s;
        }
    }
    return std::nullopt;
}

} // namespace nimbrel
