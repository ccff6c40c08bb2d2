#pragma once

// The rules of the group and channel settings editor: lengths in user-perceived characters, what the
// username field lets in, the username's checks, and the request a save sends. Plain functions of
// the values they are given, so the editor and its tests share one reading.

#include "core/services/api/chat_service.h"

#include <QString>

#include <optional>

namespace nimbrel {

inline constexpr int kEditNameMaxLength = 32;
inline constexpr int kEditDescriptionMaxLength = 255;
inline constexpr int kEditUsernameMaxLength = 32;
inline constexpr int kEditUsernameMinLength = 5;

// The number of user-perceived characters (grapheme clusters): an emoji sequence counts one.
int graphemeCount(const QString &text);
// The text cut after `max` user-perceived characters.
QString leftGraphemes(const QString &text, int max);

// What typing or pasting may put into the username field: letters a-z and A-Z, digits and "_".
QString usernameCharacters(const QString &text);

// The username's verdict at once, before any wait.
enum class UsernameCheck {
    Empty,     // nothing to check: valid, no error
    TooShort,  // "gc_username_min_5"
    BadStart,  // "gc_username_start_letter"
    NeedsWait, // checked for a reserved word after the wait
};
UsernameCheck immediateUsernameCheck(const QString &text);
// A word nobody may take, whatever its case ("admin", "test", "official", "telegram").
bool isReservedUsername(const QString &text);

// What the editor holds when the user saves.
struct GroupEditValues {
    QString name;
    QString description;
    QString username;
    std::optional<QString> newAvatar; // none: unchanged; empty: removed
    bool isPublic = false;
    bool joinApproval = false;
    bool canSendMessage = true;
    bool canSendMedia = true;
    bool canSendLinks = true;
    bool canAddMembers = false;
    bool canPinMessages = false;
    bool allowViewProfile = true;
    bool isOwner = false;
};
// The request of a save: trimmed texts, no username when empty, the avatar only when changed, the
// profile switch only from the owner.
ChatUpdate chatUpdateOf(const GroupEditValues &values);

} // namespace nimbrel
