#pragma once

// The small rules of the profile screens, as values:
//
//   label->setText(ProfileRules::formatPhone(user.phone, tr(u"no_phone_bound"_s)));
//   const ProfileRules::ColorChoice choice = ProfileRules::parseNicknameColor(user.nicknameColor);
//   api.put(u"/user/me"_s, {{"nickname_color", ProfileRules::nicknameColorText(bg, name)}});

#include "core/utils/json_fwd.h"

#include <QString>

#include <optional>

namespace nimbrel {

struct User;

class ProfileRules {
public:
    ProfileRules() = delete;

    static constexpr int kMaxUsernameLength = 20;
    static constexpr int kMaxNameLength = 20;
    static constexpr int kPhoneDigits = 11;
    static constexpr int kCodeDigits = 6;
    static constexpr int kDefaultCooldownSeconds = 60;

    // The username field keeps letters a-z and A-Z, digits and the underscore, cut at 20.
    static QString filterUsername(const QString &text);
    // A digit-only field keeps the ASCII digits, cut at `maxDigits`.
    static QString keepDigits(const QString &text, int maxDigits);

    // The profile's phone line: the fallback without a number, a number of fewer than 11 characters
    // as it is, a longer one as "+86 " + first 3 + "****" + last 4. A number that already carries its
    // "+" country prefix is never given a second one.
    static QString formatPhone(const std::optional<QString> &phone, const QString &noPhone);
    // The binding page's current number: the same from 7 characters on, shorter ones as they are.
    static QString maskPhone(const QString &phone);
    // A mainland mobile number: 1, a digit 3-9, nine more ASCII digits.
    static bool isMobileNumber(const QString &number);

    // The code cooldown of a "/user/phone/code" reply's data: its integer "cooldown", else 60 s.
    static int cooldownSeconds(const std::optional<Json> &data);

    // The profile colours a "nickname_color" text selects: every "bg:" and "name:" part read in
    // order (a later one wins; a non-number reads 0), then clamped to the palette's tables.
    struct ColorChoice {
        int background = 0;
        int name = 0;
        friend bool operator==(const ColorChoice &, const ColorChoice &) = default;
    };
    static ColorChoice parseNicknameColor(const std::optional<QString> &text);
    static QString nicknameColorText(int background, int name);

    // The text of the user's own QR code: "nimbrel://user/" + uuid (else id) + "?u=" + username.
    static QString qrText(const std::optional<User> &user);
};

} // namespace nimbrel
