/*
 * Declares text lookup by key together with the small value types that carry placeholder
 * arguments. An argument of a supported type becomes text as soon as a TrValue is built from it;
 * TrArg pairs that text with a name, and fmt() hands the list on to be filled in after the key has
 * been resolved. A lookup object is bound to one language for its lifetime, whereas the free
 * functions read the process-wide language at the time of the call. One macro list produces both
 * the declarations and the definitions of the named getters, so the two stay in step.
 */
#pragma once

// Every text the user sees is looked up by key in the interface language:
//
//   AppLocalizations l10n(language);            // a screen, for the language it watches
//   label->setText(l10n.get(u"no_chats"_s));
//   l10n.fmt(u"gc_member_count"_s, {{u"count", members}});
//
//   tr(u"session_expired"_s);                   // services and state: the current language
//   nimbrel::tr(u"ch_minutes_ago"_s, {{u"n", 5}});   // inside a QObject, QObject::tr hides tr
//
// Fallback: the language, then English (not for traditional Chinese), then simplified Chinese,
// then the key itself.

#include "core/i18n/app_language.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <optional>

namespace nimbrel {

// The text form of a placeholder's value. Decimals are written in plain form and always with a
// fractional part (1.0 gives "1.0"); callers that want another form format the number first.
class TrValue {
public:
    // The constructors are deliberately usable as implicit conversions: an argument list such as
    // {{u"count", members}} needs the value to turn into a TrValue by itself, and marking them
    // explicit would stop such calls from compiling. The text is taken as it is, braces included,
    // and an empty string simply makes its placeholder disappear from the result.
    TrValue(const QString &text)
        : m_text(text)
    {
    }
    // Copies the characters, so the buffer behind the view has to live only until the constructor
    // returns. This suits a slice of a longer string, which has a length but no terminator: a view
    // of the first two characters of "abcd" gives "ab".
    TrValue(QStringView text)
        : m_text(text.toString())
    {
    }
    // Needed for plain u"..." literals. Without this overload a literal would decay to a pointer,
    // and the built-in conversion from pointer to bool would win over the user-defined one to
    // QStringView, so the placeholder would read "true". The text is read up to its terminating
    // zero; for characters without one, pass a QStringView with a length.
    TrValue(const char16_t *text)
        : m_text(QString::fromUtf16(text))
    {
    }
    // The integral template below also accepts bool, but a non-template function is preferred when
    // both match equally well, so true is written as the word "true" and not as "1". The words are
    // the same in every interface language; a caller that wants a translated yes or no looks that
    // text up and passes it as a string.
    TrValue(bool value)
        : m_text(value ? QStringLiteral("true") : QStringLiteral("false"))
    {
    }
    // One template takes the integer types exactly as they come, from int to the 64-bit size of a
    // list. With just the bool and double overloads an int would be ambiguous, since both
    // conversions rank the same. Digits are written without grouping or regard to the locale:
    // 1234567 gives "1234567" and -5 gives "-5". Character types count as integers too, so 'A'
    // gives "65"; pass a string to show the letter.
    template <std::integral T>
    TrValue(T value)
        : m_text(QString::number(value))
    {
    }
    // A float argument also lands here, since promotion to double ranks above conversion to bool.
    // It is widened first and then written with the digits the double needs, so 0.1f gives
    // "0.10000000149011612" while 0.1 gives "0.1". Large values are spelled out: 1e21 becomes a 1
    // with twenty-one zeros and ".0". For a fixed number of decimals, format the number and pass
    // the string.
    TrValue(double value);

    // Returns a reference into this object, so it must not be kept beyond the object's life. TrArg
    // reads it from its by-value parameter and copies the string into its own member, which is why
    // a temporary TrValue is enough there.
    const QString &text() const { return m_text; }

private:
    // Holds the finished text and nothing of the original type or number. The conversion happens
    // once, at construction, so using the same value in several texts gives the same spelling in
    // each, and later code cannot reformat it as a number.
    QString m_text;
};

// One placeholder argument: every "{name}" in the text is replaced by the value.
struct TrArg {
    // Left non-explicit so that the inner braces of {{u"n", 5}} can build a TrArg inside the list.
    // The 5 first becomes a TrValue and then the string "5". Both strings are copied, so the
    // argument stays valid after the name's buffer and the temporary value are gone. In the
    // initializers the name outside the parentheses is the member and the one inside is the
    // parameter, which hides it.
    TrArg(QStringView name, TrValue value)
        : name(name.toString())
        , value(value.text())
    {
    }
    // Written without braces; fillPlaceholders() adds them when it searches. The comparison is
    // exact and case-sensitive: "count" fills "{count}" but neither "{Count}" nor "{ count }". A
    // name passed with its own braces would be searched for as "{{count}}" and miss the usual
    // form.
    QString name;
    // Already text, so the filling step needs to know nothing about types. It replaces each
    // occurrence of the placeholder: with n = 5, "{n} of {n}" becomes "5 of 5". Text that comes
    // from a user may itself contain a placeholder form; put such an argument last if later
    // arguments must not fill it.
    QString value;
};

// Placeholder arguments, applied in the order given (a value that contains "{x}" is filled by a
// later argument named x).
using TrArgs = QList<TrArg>;

// Fills the placeholders of a text: plain replacement, no escaping; a placeholder without an argument
// stays as written and an argument without a placeholder is ignored.
QString fillPlaceholders(QString text, const TrArgs &args);

// NIMBREL_I18N_NAMED_KEYS(X) calls X(getterName, "key") for each main-table key with a named getter.
#define NIMBREL_I18N_NAMED_KEYS(X)                                                                           \
    X(about, "about")                                                                                        \
    X(activeSessions, "active_sessions")                                                                     \
    X(agreeTermsPrefix, "agree_terms_prefix")                                                                \
    X(alertTone, "alert_tone")                                                                               \
    X(allDevicesTerminated, "all_devices_terminated")                                                        \
    X(anyoneCanJoin, "anyone_can_join")                                                                      \
    X(anyoneCanSubscribe, "anyone_can_subscribe")                                                            \
    X(appName, "app_name")                                                                                   \
    X(appearance, "appearance")                                                                              \
    X(autoDownloadHint, "auto_download_hint")                                                                \
    X(autoDownloadMedia, "auto_download_media")                                                              \
    X(autoSaveToGallery, "auto_save_to_gallery")                                                             \
    X(bind, "bind")                                                                                          \
    X(bio, "bio")                                                                                            \
    X(bioHint, "bio_hint")                                                                                   \
    X(cache, "cache")                                                                                        \
    X(calculating, "calculating")                                                                            \
    X(cancel, "cancel")                                                                                      \
    X(change, "change")                                                                                      \
    X(channelDescriptionOptional, "channel_description_optional")                                            \
    X(channelMessages, "channel_messages")                                                                   \
    X(channelName, "channel_name")                                                                           \
    X(chatSettings, "chat_settings")                                                                         \
    X(clearAllCache, "clear_all_cache")                                                                      \
    X(clearCache, "clear_cache")                                                                             \
    X(clickToAddFriends, "click_to_add_friends")                                                             \
    X(confirmClearCache, "confirm_clear_cache")                                                              \
    X(confirmLogout, "confirm_logout")                                                                       \
    X(confirmResetNotifications, "confirm_reset_notifications")                                              \
    X(confirmResetStats, "confirm_reset_stats")                                                              \
    X(confirmTerminateAll, "confirm_terminate_all")                                                          \
    X(confirmTerminateDevice, "confirm_terminate_device")                                                    \
    X(create, "create")                                                                                      \
    X(createChannel, "create_channel")                                                                       \
    X(createChannelFailed, "create_channel_failed")                                                          \
    X(createGroup, "create_group")                                                                           \
    X(createGroupFailed, "create_group_failed")                                                              \
    X(cropChannelAvatar, "crop_channel_avatar")                                                              \
    X(cropGroupAvatar, "crop_group_avatar")                                                                  \
    X(currentDevice, "current_device")                                                                       \
    X(darkMode, "dark_mode")                                                                                 \
    X(dataAndStorage, "data_and_storage")                                                                    \
    X(dataStorage, "data_storage")                                                                           \
    X(dataUsage, "data_usage")                                                                               \
    X(deselectAll, "deselect_all")                                                                           \
    X(devices, "devices")                                                                                    \
    X(devicesCount, "devices_count")                                                                         \
    X(done, "done")                                                                                          \
    X(editProfile, "edit_profile")                                                                           \
    X(enterYourName, "enter_your_name")                                                                      \
    X(faq, "faq")                                                                                            \
    X(faqTitle, "faq_title")                                                                                 \
    X(files, "files")                                                                                        \
    X(groupMessages, "group_messages")                                                                       \
    X(groupName, "group_name")                                                                               \
    X(helpful, "helpful")                                                                                    \
    X(images, "images")                                                                                      \
    X(inAppNotifications, "in_app_notifications")                                                            \
    X(inAppSound, "in_app_sound")                                                                            \
    X(inAppVibration, "in_app_vibration")                                                                    \
    X(inviteOnly, "invite_only")                                                                             \
    X(inviteOnlySubscribe, "invite_only_subscribe")                                                          \
    X(languageText, "language")                                                                              \
    X(lastReset, "last_reset")                                                                               \
    X(lightMode, "light_mode")                                                                               \
    X(likesCommentsReplies, "likes_comments_replies")                                                        \
    X(linkNewDevice, "link_new_device")                                                                      \
    X(loggingOut, "logging_out")                                                                             \
    X(login, "login")                                                                                        \
    X(loginToAccount, "login_to_account")                                                                    \
    X(loginToOtherDevice, "login_to_other_device")                                                           \
    X(logout, "logout")                                                                                      \
    X(logoutHint, "logout_hint")                                                                             \
    X(manageStorageSpace, "manage_storage_space")                                                            \
    X(markAsRead, "mark_as_read")                                                                            \
    X(messageNotifications, "message_notifications")                                                         \
    X(momentNotifications, "moment_notifications")                                                           \
    X(momentSound, "moment_sound")                                                                           \
    X(name, "name")                                                                                          \
    X(network, "network")                                                                                    \
    X(networkUsageStats, "network_usage_stats")                                                              \
    X(neverReset, "never_reset")                                                                             \
    X(noChats, "no_chats")                                                                                   \
    X(noContacts, "no_contacts")                                                                             \
    X(noContactsFound, "no_contacts_found")                                                                  \
    X(noContactsYet, "no_contacts_yet")                                                                      \
    X(noOtherDevices, "no_other_devices")                                                                    \
    X(noPhoneBound, "no_phone_bound")                                                                        \
    X(noQuestionsFound, "no_questions_found")                                                                \
    X(notHelpful, "not_helpful")                                                                             \
    X(notificationContent, "notification_content")                                                           \
    X(notificationSettings, "notification_settings")                                                         \
    X(notificationSound, "notification_sound")                                                               \
    X(notificationsAndSounds, "notifications_and_sounds")                                                    \
    X(operationFailed, "operation_failed")                                                                   \
    X(otherFiles, "other_files")                                                                             \
    X(passwordLabel, "password_label")                                                                       \
    X(pleaseAgreeTerms, "please_agree_terms")                                                                \
    X(pleaseEnterPassword, "please_enter_password")                                                          \
    X(pleaseEnterUsername, "please_enter_username")                                                          \
    X(privacy, "privacy")                                                                                    \
    X(privateChannel, "private_channel")                                                                     \
    X(privateGroup, "private_group")                                                                         \
    X(privateMessages, "private_messages")                                                                   \
    X(publicChannel, "public_channel")                                                                       \
    X(publicGroup, "public_group")                                                                           \
    X(qrCode, "qr_code")                                                                                     \
    X(received, "received")                                                                                  \
    X(receivedData, "received_data")                                                                         \
    X(recentlyOnline, "recently_online")                                                                     \
    X(recentlyUsed, "recently_used")                                                                         \
    X(refreshing, "refreshing")                                                                              \
    X(registerNow, "register_now")                                                                           \
    X(reset, "reset")                                                                                        \
    X(resetAllNotificationSettings, "reset_all_notification_settings")                                       \
    X(resetDataStats, "reset_data_stats")                                                                    \
    X(resetNetworkUsage, "reset_network_usage")                                                              \
    X(resetToDefault, "reset_to_default")                                                                    \
    X(save, "save")                                                                                          \
    X(saveSettings, "save_settings")                                                                         \
    X(saveToGallery, "save_to_gallery")                                                                      \
    X(scanQrCode, "scan_qr_code")                                                                            \
    X(scanQrCodeHint, "scan_qr_code_hint")                                                                   \
    X(search, "search")                                                                                      \
    X(searchQuestion, "search_question")                                                                     \
    X(selectAlertTone, "select_alert_tone")                                                                  \
    X(selectAll, "select_all")                                                                               \
    X(selectMembers, "select_members")                                                                       \
    X(selectedCount, "selected_count")                                                                       \
    X(sent, "sent")                                                                                          \
    X(sentData, "sent_data")                                                                                 \
    X(setNewPhoto, "set_new_photo")                                                                          \
    X(showMessageInNotification, "show_message_in_notification")                                             \
    X(showMessagePreview, "show_message_preview")                                                            \
    X(soundAndVibration, "sound_and_vibration")                                                              \
    X(statsReset, "stats_reset")                                                                             \
    X(stickersEmoji, "stickers_emoji")                                                                       \
    X(storage, "storage")                                                                                    \
    X(suspiciousDeviceHint, "suspicious_device_hint")                                                        \
    X(systemMode, "system_mode")                                                                             \
    X(tabChat, "tab_chat")                                                                                   \
    X(tabContacts, "tab_contacts")                                                                           \
    X(tabMe, "tab_me")                                                                                       \
    X(tabSquare, "tab_square")                                                                               \
    X(tapToPreview, "tap_to_preview")                                                                        \
    X(terminate, "terminate")                                                                                \
    X(terminateAll, "terminate_all")                                                                         \
    X(terminateAllOtherDevices, "terminate_all_other_devices")                                               \
    X(terminateDeviceSession, "terminate_device_session")                                                    \
    X(thankYouFeedback, "thank_you_feedback")                                                                \
    X(total, "total")                                                                                        \
    X(unblock, "unblock")                                                                                    \
    X(usedStorageSpace, "used_storage_space")                                                                \
    X(username, "username")                                                                                  \
    X(usernameCopied, "username_copied")                                                                     \
    X(usernameHint, "username_hint")                                                                         \
    X(usernameLabel, "username_label")                                                                       \
    X(vibration, "vibration")                                                                                \
    X(videos, "videos")                                                                                      \
    X(wasThisHelpful, "was_this_helpful")                                                                    \
    X(whenRoaming, "when_roaming")                                                                           \
    X(whenUsingMobile, "when_using_mobile")                                                                  \
    X(whenUsingWifi, "when_using_wifi")                                                                      \
    X(yourColor, "your_color")

// Looks texts up in one language. Holds nothing but the language, so it is made freely.
class AppLocalizations {
public:
    // Copies the language, so the object does not follow a later setCurrent(): one made for en
    // keeps returning English texts after the interface switches to th. A screen therefore makes a
    // new one when its language changes. Construction touches no table; these are first consulted
    // by the lookup itself. The constructor is explicit so that a bare language is not taken for a
    // lookup object by accident.
    explicit AppLocalizations(AppLanguage language)
        : m_language(language)
    {
    }

    // The language asked for, not the one a text was finally found in. With th, a key that only
    // the English table holds comes back in English while this still reports th, so it cannot be
    // used to tell whether a fallback took place.
    AppLanguage language() const { return m_language; }

    // The text of a key, with fallback; a key that no table holds gives the key itself.
    QString get(const QString &key) const;
    // get(key) with its placeholders filled from `args`, in their order.
    QString fmt(const QString &key, const TrArgs &args) const;

    // The text of one key in one language's tables, without fallback (none for an unknown code).
    static std::optional<QString> lookup(QStringView code, const QString &key);

    // The process-wide interface language: simplified Chinese until the language state first changes.
    static AppLanguage current();
    // Only the language state sets it (and tests).
    static void setCurrent(AppLanguage language);

// Ignores the key, because a declaration needs only the getter's name; the defining macro in the
// source file uses both. It is undefined again right after use so that it does not spread to files
// that include this header, while the key list stays defined because the source file expands it a
// second time. A new entry in the list thus gains its declaration and its body together.
#define NIMBREL_I18N_DECLARE_GETTER(name, key) QString name() const;
    // Getter names share the class scope with the members above, which is why the key "language"
    // has the getter languageText(): a second language() differing only in return type would not
    // compile. The name current is taken in the same way by the static function. Repeating a
    // getter name is an error too, whereas two names for one key are allowed. The getters take no
    // arguments and leave placeholders unfilled, so a text that has some goes through fmt() with
    // its key.
    NIMBREL_I18N_NAMED_KEYS(NIMBREL_I18N_DECLARE_GETTER)
#undef NIMBREL_I18N_DECLARE_GETTER

private:
    // Set by the constructor and not altered by any member function, so repeated lookups on one
    // object use the same fallback order. Copying the object copies just this value, and there is
    // no table pointer that could go stale.
    AppLanguage m_language;
};

// The text of a key in the current language; with arguments, its placeholders filled.
QString tr(const QString &key);
// The language is read once per call, so the result is a finished string that does not change
// afterwards: a label filled before a language switch keeps the old text until it is set again. If
// no table holds the key, the key itself goes through the filling step and, having no
// placeholders, comes back as it was. With n = 5, a text "{n} min" gives "5 min".
QString tr(const QString &key, const TrArgs &args);

} // namespace nimbrel
