/*
 * Filters what is typed into the profile fields, masks phone numbers for display and converts
 * small server values to and from text. The two phone functions differ in the length from which
 * they mask and share masked(); the colour text is read by parseNicknameColor() and written by
 * nicknameColorText(). Input that does not fit yields a fallback or a clamped value instead of an
 * error.
 */
#include "features/settings/utils/profile_rules.h"

#include "core/avatar/avatar_palette.h"
#include "core/services/api/user.h"
#include "core/utils/json.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMaskMinLengthProfile = 11;
constexpr int kMaskMinLengthBinding = 7;
constexpr int kShownLeading = 3;
constexpr int kShownTrailing = 4;
const QString kCountryPrefix = u"+86 "_s;
const QString kMask = u"****"_s;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isUsernameChar(QChar c)
{
    // Spelled out as ranges because QChar::isLetter would also accept letters of other scripts.
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

// Needs at least 3 + 4 = 7 characters, or head and tail would overlap; both callers check a
// minimum length first. "13812345678" becomes "+86 138****5678".
QString masked(const QString &phone)
{
    const QString middle = phone.left(kShownLeading) + kMask + phone.right(kShownTrailing);
    // A number written with its own country code keeps it and gets no second one.
    return phone.startsWith(u'+') ? middle : kCountryPrefix + middle;
}

int readIndex(QStringView rest)
{
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    // Clamped before the cast, so a huge number cannot wrap around in int. Text that is no number,
    // or overflows 64 bits, reads 0.
    return ok ? int(std::clamp<qint64>(value, -1, 1000)) : 0;
}

} // namespace

QString ProfileRules::filterUsername(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (isUsernameChar(c)) {
            out.append(c);
        }
    }
    // The cut comes after the filter, so dropped characters do not count towards the 20.
    return out.left(kMaxUsernameLength);
}

QString ProfileRules::keepDigits(const QString &text, int maxDigits)
{
    QString out;
    for (const QChar c : text) {
        if (isAsciiDigit(c)) {
            out.append(c);
        }
    }
    return out.left(maxDigits);
}

QString ProfileRules::formatPhone(const std::optional<QString> &phone, const QString &noPhone)
{
    if (!phone || phone->isEmpty()) {
        return noPhone;
    }
    return phone->size() < kMaskMinLengthProfile ? *phone : masked(*phone);
}

QString ProfileRules::maskPhone(const QString &phone)
{
    return phone.size() < kMaskMinLengthBinding ? phone : masked(phone);
}

bool ProfileRules::isMobileNumber(const QString &number)
{
    // ASCII digits only: \d would also take the digits of other scripts.
    static const QRegularExpression pattern(u"^1[3-9][0-9]{9}$"_s);
    return pattern.match(number).hasMatch();
}

int ProfileRules::cooldownSeconds(const std::optional<Json> &data)
{
    if (data && data->is_object()) {
        const auto it = data->find("cooldown");
        if (it != data->end() && it->is_number_integer()) {
            // The bounds keep the value within int and at most one day: 90000 becomes 86400. A
            // cooldown sent as text or as a fraction does not get here and yields the default.
            return int(std::clamp<qint64>(it->get<qint64>(), -1, 24 * 3600));
        }
    }
    return kDefaultCooldownSeconds;
}

ProfileRules::ColorChoice ProfileRules::parseNicknameColor(const std::optional<QString> &text)
{
    ColorChoice choice;
    if (!text || text->isEmpty()) {
        return choice;
    }
    const QStringList parts = text->split(u',');
    for (const QString &part : parts) {
        // The prefix must open the part, so " name:3" with a space after the comma is ignored.
        if (part.startsWith(u"bg:")) {
            choice.background = readIndex(QStringView(part).mid(3));
        } else if (part.startsWith(u"name:")) {
            choice.name = readIndex(QStringView(part).mid(5));
        }
    }
    // Palette indexes run from 0 to count - 1: "bg:999,name:x" selects the last background pair
    // and name colour 0.
    choice.background = std::clamp(choice.background, 0, AvatarPalette::kBackgroundPairCount - 1);
    choice.name = std::clamp(choice.name, 0, AvatarPalette::kNameColorCount - 1);
    return choice;
}

QString ProfileRules::nicknameColorText(int background, int name)
{
    return u"bg:%1,name:%2"_s.arg(background).arg(name);
}

QString ProfileRules::qrText(const std::optional<User> &user)
{
    QString who;
    QString handle;
    if (user) {
        who = user->uuid.isEmpty() ? user->id : user->uuid;
        handle = user->username;
    }
    return u"nimbrel://user/"_s + who + u"?u="_s + handle;
}

} // namespace nimbrel
