/*
 * Works out the texts, colours and lists that the settings' pages show, without keeping any
 * changeable state. The root functions choose between a value and its fallback from optional users
 * and loading states. The sticker functions take lists and return new ones, matching packs by id.
 * The FAQ functions build the translated categories from a fixed table, and the search narrows
 * such a list without altering it.
 */
#include "features/settings/utils/settings_root_rules.h"

#include "core/avatar/avatar_palette.h"
#include "core/i18n/app_localizations.h"
#include "core/services/api/user.h"
#include "core/theme/theme_mode.h"
#include "features/settings/providers/app_version_provider.h"
#include "features/settings/providers/device_count_provider.h"
#include "features/settings/utils/settings_colors.h"

#include <QSet>

#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

// The shortest length that is masked. It must stay at or above head plus tail, 3 + 4 = 7, or the
// two shown parts would overlap.
constexpr int kMaskFrom = 11;
constexpr int kMaskHead = 3;
constexpr int kMaskTail = 4;

} // namespace

QString SettingsRootRules::cardPhone(const std::optional<QString> &phone, const QString &noPhone)
{
    if (!phone || phone->isEmpty()) {
        return noPhone;
    }
    if (phone->size() < kMaskFrom) {
        return *phone;
    }
    // No country prefix is added here: "13812345678" becomes "138****5678".
    return phone->left(kMaskHead) + u"****"_s + phone->right(kMaskTail);
}

QString SettingsRootRules::displayName(const std::optional<User> &user, const QString &signedOut)
{
    if (!user) {
        return signedOut;
    }
    // An empty nickname counts as none, so the user name stands in.
    return user->nickname.isEmpty() ? user->username : user->nickname;
}

QString SettingsRootRules::handle(const std::optional<User> &user)
{
    return user ? user->username : QString();
}

QColor SettingsRootRules::nameColor(const std::optional<QString> &nicknameColor, const QColor &primary)
{
    // The primary colour stands in when the palette yields no colour for the text.
    return AvatarPalette::nameColor(nicknameColor).value_or(primary);
}

QString SettingsRootRules::deviceSubtitle(const DeviceCountState &state, const QString &lastShown)
{
    // While a new count loads, the text shown before stays in place; the dots appear only when
    // there is none yet.
    if (state.isLoading()) {
        return lastShown.isEmpty() ? u"..."_s : lastShown;
    }
    return nimbrel::tr(u"device_count"_s, {{u"count", state.shownCount()}});
}

QString SettingsRootRules::footerText(const AppVersionState &state)
{
    const QString name = nimbrel::tr(u"app_name"_s);
    // Both the phase and the value are checked, because the value is optional and must not be
    // dereferenced when empty. Otherwise the name stands alone.
    if (state.phase == AppVersionState::Phase::Ready && state.value) {
        return name + u" v"_s + state.value->version;
    }
    return name;
}

QString SettingsRootRules::aboutVersionText(const AppVersionState &state)
{
    switch (state.phase) {
    case AppVersionState::Phase::Loading:
        return nimbrel::tr(u"loading"_s);
    case AppVersionState::Phase::Ready:
        if (state.value) {
            // Version and build number joined, for example "v1.4.0+27".
            return u"v"_s + state.value->version + u"+"_s + state.value->buildNumber;
        }
        // Ready without a value ends in the same unknown text as Failed.
        break;
    case AppVersionState::Phase::Failed:
        break;
    }
    return nimbrel::tr(u"st_version_unknown"_s);
}

// Returns the message key, not the translated text, so the caller has to pass it through tr().
QString SettingsRootRules::themeModeKey(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Dark:
        return u"dark_mode"_s;
    case ThemeMode::Light:
        return u"light_mode"_s;
    case ThemeMode::System:
        break;
    }
    return u"system_mode"_s;
}

QStringList StickerSettingsRules::defaultRecentEmojis()
{
    // The heart is written as escapes because U+FE0F, the selector asking for the coloured emoji
    // form, cannot be seen in the source.
    return {u"👋"_s, u"😂"_s, u"\u2764\uFE0F"_s, u"😎"_s, u"🤔"_s, u"👍"_s, u"🔥"_s, u"🎉"_s, u"😍"_s, u"✨"_s,
            u"👏"_s, u"🙏"_s};
}

QStringList StickerSettingsRules::tapped(QStringList recents, const QString &emoji)
{
    // Removing before prepending moves a known emoji to the front instead of listing it twice:
    // tapping C in A, B, C gives C, A, B. One removal is enough as long as the list holds no
    // duplicates.
    recents.removeOne(emoji);
    recents.prepend(emoji);
    // A new emoji can push the list one over the limit, and the cut then drops the oldest at the
    // end.
    if (recents.size() > kMaxRecentEmojis) {
        recents = recents.mid(0, kMaxRecentEmojis);
    }
    return recents;
}

// Appends a further page to the packs already known. Known packs keep their place and their data:
// a pack that comes again is skipped, not updated.
QList<StickerPack> StickerSettingsRules::merged(QList<StickerPack> known, const QList<StickerPack> &page)
{
    QSet<qint64> seen;
    for (const StickerPack &pack : known) {
        seen.insert(pack.id);
    }
    for (const StickerPack &pack : page) {
        if (!seen.contains(pack.id)) {
            // Recorded at once, so an id repeated within the page is also added just once.
            seen.insert(pack.id);
            known.append(pack);
        }
    }
    return known;
}

QList<StickerPack> StickerSettingsRules::visible(const QList<StickerPack> &store, bool loaded,
                                                 const QList<StickerPack> &installed)
{
    QSet<qint64> installedIds;
    for (const StickerPack &pack : installed) {
        installedIds.insert(pack.id);
    }
    QList<StickerPack> shown;
    for (const StickerPack &pack : store) {
        // Once `loaded` is set, the list of installed packs decides; until then the pack's own
        // flag does. The two may differ, so a pack with its flag set is shown again if the loaded
        // list lacks it.
        const bool hidden = loaded ? installedIds.contains(pack.id) : pack.installed;
        if (!hidden) {
            shown.append(pack);
        }
    }
    return shown;
}

// The table is built on the first call, but the translation runs on every call. A caller that
// keeps the result has to call again after a change of language.
QList<FaqCategory> FaqRules::categories()
{
    struct Spec {
        // Plain pointers are enough, since the string literals they point to live as long as the
        // program.
        const char16_t *title;
        FaqIcon icon;
        QRgb accent;
        QList<std::pair<const char16_t *, const char16_t *>> questions; // question key, answer key
    };
    static const QList<Spec> specs = {
        {u"st_faq_cat_getting_started",
         FaqIcon::Rocket,
         settings_colors::kFaqBlue,
         {{u"st_faq_q_register", u"st_faq_a_register"},
          {u"st_faq_q_add_contact", u"st_faq_a_add_contact"},
          {u"st_faq_q_create_group", u"st_faq_a_create_group"},
          {u"st_faq_q_create_channel", u"st_faq_a_create_channel"}}},
        {u"st_faq_cat_contacts",
         FaqIcon::People,
         settings_colors::kFaqGreen,
         {{u"st_faq_q_empty_contacts", u"st_faq_a_empty_contacts"},
          {u"st_faq_q_online_status", u"st_faq_a_online_status"},
          {u"st_faq_q_contact_remark", u"st_faq_a_contact_remark"}}},
        {u"st_faq_cat_chat",
         FaqIcon::Chat,
         settings_colors::kFaqOrange,
         {{u"st_faq_q_send_failed", u"st_faq_a_send_failed"},
          {u"st_faq_q_recall", u"st_faq_a_recall"},
          {u"st_faq_q_send_media", u"st_faq_a_send_media"},
          {u"st_faq_q_edit_delete", u"st_faq_a_edit_delete"},
          {u"st_faq_q_clear_history", u"st_faq_a_clear_history"}}},
        {u"st_faq_cat_moments",
         FaqIcon::Compass,
         settings_colors::kFaqPurple,
         {{u"st_faq_q_post", u"st_faq_a_post"},
          {u"st_faq_q_like_comment", u"st_faq_a_like_comment"},
          {u"st_faq_q_block_moment", u"st_faq_a_block_moment"},
          {u"st_faq_q_report", u"st_faq_a_report"}}},
        {u"st_faq_cat_privacy",
         FaqIcon::Shield,
         settings_colors::kFaqRed,
         {{u"st_faq_q_chat_safe", u"st_faq_a_chat_safe"},
          {u"st_faq_q_block_user", u"st_faq_a_block_user"},
          {u"st_faq_q_devices", u"st_faq_a_devices"},
          {u"st_faq_q_delete_account", u"st_faq_a_delete_account"}}},
        {u"st_faq_cat_account",
         FaqIcon::Gear,
         settings_colors::kFaqBlueGrey,
         {{u"st_faq_q_edit_profile", u"st_faq_a_edit_profile"},
          {u"st_faq_q_change_password", u"st_faq_a_change_password"},
          {u"st_faq_q_chat_bg_font", u"st_faq_a_chat_bg_font"},
          {u"st_faq_q_notifications", u"st_faq_a_notifications"}}},
    };
    QList<FaqCategory> categories;
    for (const Spec &spec : specs) {
        FaqCategory category{.title = nimbrel::tr(QString::fromUtf16(spec.title)),
                             .icon = spec.icon,
                             .accent = QColor::fromRgba(spec.accent),
                             .items = {}};
        // The table's order is the display order, for categories as well as for questions.
        for (const auto &[question, answer] : spec.questions) {
            category.items.append({.question = nimbrel::tr(QString::fromUtf16(question)),
                                   .answer = nimbrel::tr(QString::fromUtf16(answer))});
        }
        categories.append(category);
    }
    return categories;
}

// Keeps the entries whose question or answer contains the query in any letter case. The category
// title is not searched, so a query matching just a title finds nothing.
QList<FaqCategory> FaqRules::filter(const QList<FaqCategory> &categories, const QString &query)
{
    if (query.isEmpty()) {
        // Without a query the list comes back as it is, including any category without items,
        // which the search below would drop.
        return categories;
    }
    // Both sides are lower-cased, so "QR" finds "qr". Spaces in the query count as part of the
    // text.
    const QString needle = query.toLower();
    QList<FaqCategory> kept;
    for (const FaqCategory &category : categories) {
        // The copy keeps title, icon and accent; its items are emptied and refilled with the
        // matches in their old order.
        FaqCategory shown = category;
        shown.items.clear();
        for (const FaqItem &item : category.items) {
            if (item.question.toLower().contains(needle) || item.answer.toLower().contains(needle)) {
                shown.items.append(item);
            }
        }
        // A category without a match is left out, so no heading stands above an empty list.
        if (!shown.items.isEmpty()) {
            kept.append(shown);
        }
    }
    return kept;
}

} // namespace nimbrel
