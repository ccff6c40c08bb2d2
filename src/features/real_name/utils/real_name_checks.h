#pragma once

// The client-side checks of the verification form, in the order the form applies them.

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

inline constexpr int kIdCardNumberLength = 18;
inline constexpr int kPassportNumberMaxLength = 20;
inline constexpr int kRealNameMaxLength = 50;

// An 18-character resident identity card number whose last character is the check character of
// its first 17 digits (ISO 7064 MOD 11-2; "X" stands for 10). Upper case only.
bool isValidIdCardNumber(const QString &number);
// 5 to 20 capital letters and digits.
bool isValidPassportNumber(const QString &number);

// The form's values as the user typed them.
struct RealNameForm {
    QString idType; // "id_card" or "passport"
    QString name;
    QString number;
    QStringList photoUrls; // slot 0, slot 1
};

// The name trimmed; the number without spaces, in upper case.
QString normalizedName(const QString &typed);
QString normalizedNumber(const QString &typed);
// How many photos the document type needs: 2 for the identity card, 1 for the passport.
int photoCountOf(const QString &idType);

// The localisation key of the first check that fails, none when the form may be submitted.
std::optional<QString> firstFormProblem(const RealNameForm &form);

} // namespace nimbrel
