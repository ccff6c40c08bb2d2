#pragma once

// The small rules of the settings column, its profile card, the stickers page and the FAQ, as values:
//
//   card->setPhone(SettingsRootRules::cardPhone(user.phone, tr(u"no_phone_bound"_s)));
//   recents = StickerSettingsRules::tapped(recents, emoji);       // to the front, at most 20
//   const QList<FaqCategory> shown = FaqRules::filter(FaqRules::categories(), query);

#include "features/stickers/models/sticker.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

struct User;
struct DeviceCountState;
struct AppVersionState;
enum class ThemeMode;

class SettingsRootRules {
public:
    SettingsRootRules() = delete;

    // The card's phone line: the fallback without a number, fewer than 11 characters as they are,
    // otherwise the first 3 characters, "****" and the last 4 (no country prefix is added here).
    static QString cardPhone(const std::optional<QString> &phone, const QString &noPhone);
    // The nickname when there is one, else the username (even empty); `signedOut` without a user.
    static QString displayName(const std::optional<User> &user, const QString &signedOut);
    // The username; empty without a user.
    static QString handle(const std::optional<User> &user);
    // The palette's name colour of the nickname colour, else `primary`.
    static QColor nameColor(const std::optional<QString> &nicknameColor, const QColor &primary);
    // The devices tile's subtitle: "..." while the first count loads, the count (1 after a failure);
    // `lastShown` stays while a recount runs.
    static QString deviceSubtitle(const DeviceCountState &state, const QString &lastShown);
    // The footer: "app_name" and " v" + version once known, the name alone otherwise.
    static QString footerText(const AppVersionState &state);
    // The about sheet's line: "v" + version + "+" + build; "loading"; "st_version_unknown".
    static QString aboutVersionText(const AppVersionState &state);
    // "system_mode", "light_mode" or "dark_mode".
    static QString themeModeKey(ThemeMode mode);
};

class StickerSettingsRules {
public:
    StickerSettingsRules() = delete;

    static constexpr int kMaxRecentEmojis = 20;
    static constexpr int kStorePageSize = 30;
    static constexpr const char *kRecentEmojisKey = "recent_emojis";
    static constexpr const char *kSuggestionsKey = "emoji_suggestions";

    // The twelve emojis shown while nothing is stored.
    static QStringList defaultRecentEmojis();
    // The emoji moved (or put) to the front; the list cut to 20 when it grew longer.
    static QStringList tapped(QStringList recents, const QString &emoji);
    // `known` with each pack of `page` appended whose id is neither known nor earlier in `page`.
    static QList<StickerPack> merged(QList<StickerPack> known, const QList<StickerPack> &page);
    // The store packs still to offer: without those installed (by the installed list once it was
    // loaded, else by the store's own flag).
    static QList<StickerPack> visible(const QList<StickerPack> &store, bool loaded,
                                      const QList<StickerPack> &installed);
};

struct FaqItem {
    QString question;
    QString answer;
    friend bool operator==(const FaqItem &, const FaqItem &) = default;
};

enum class FaqIcon { Rocket, People, Chat, Compass, Shield, Gear };

struct FaqCategory {
    QString title;
    FaqIcon icon = FaqIcon::Rocket;
    QColor accent;
    QList<FaqItem> items;
    friend bool operator==(const FaqCategory &, const FaqCategory &) = default;
};

class FaqRules {
public:
    FaqRules() = delete;

    // The six categories and their 24 questions, in the current language.
    static QList<FaqCategory> categories();
    // The questions whose question or answer contains `query` (both lower-cased, the query as
    // typed); empty categories left out. An empty query keeps everything.
    static QList<FaqCategory> filter(const QList<FaqCategory> &categories, const QString &query);
};

} // namespace nimbrel
