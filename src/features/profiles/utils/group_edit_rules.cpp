/*
 * Measures and cuts text by grapheme cluster, filters and judges usernames, and builds the update
 * request from the editor's values. The username check comes in two stages: an immediate verdict,
 * then the reserved-word lookup for names that got NeedsWait.
 */
#include "features/profiles/utils/group_edit_rules.h"

#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace nimbrel {

namespace {
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
} // namespace

int graphemeCount(const QString &text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0 and reports the end of each cluster, then -1: "abc" gives 1,
    // 2, 3, so the count is 3.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString leftGraphemes(const QString &text, int max)
{
    if (max <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < max) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            return text;
        }
        // Remembering the last cluster end means the cut cannot split a surrogate pair or a
        // combined emoji.
        end = next;
        ++count;
    }
    return text.left(end);
}

QString usernameCharacters(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // The loop sees UTF-16 units; both halves of a surrogate pair fail the test, so an emoji
    // disappears whole.
    for (const QChar c : text) {
        if (isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_') {
            kept.append(c);
        }
    }
    return kept;
}

UsernameCheck immediateUsernameCheck(const QString &text)
{
    if (text.isEmpty()) {
        return UsernameCheck::Empty;
    }
    // Length is judged before the first character: "1ab" is TooShort, "1abcd" is BadStart and
    // "abcde" is NeedsWait.
    if (graphemeCount(text) < kEditUsernameMinLength) {
        return UsernameCheck::TooShort;
    }
    if (!isAsciiLetter(text.front())) {
        return UsernameCheck::BadStart;
    }
    return UsernameCheck::NeedsWait;
}

bool isReservedUsername(const QString &text)
{
    static const QStringList reserved = {u"admin"_s, u"test"_s, u"official"_s, u"telegram"_s};
    // Only the whole word matches: "Admin" is reserved, "admin1" is not.
    return reserved.contains(text.toLower());
}

ChatUpdate chatUpdateOf(const GroupEditValues &values)
{
    ChatUpdate update;
    update.name = values.name.trimmed();
    update.description = values.description.trimmed();
    update.avatar = values.newAvatar;
    const QString username = values.username.trimmed();
    // An empty or blank field leaves the username unset in the request instead of sending an empty
    // string.
    if (!username.isEmpty()) {
        update.username = username;
    }
    update.isPublic = values.isPublic;
    update.joinApproval = values.joinApproval;
    update.canSendMessage = values.canSendMessage;
    update.canSendMedia = values.canSendMedia;
    update.canSendLinks = values.canSendLinks;
    update.canAddMembers = values.canAddMembers;
    update.canPinMessages = values.canPinMessages;
    if (values.isOwner) {
        update.allowViewProfile = values.allowViewProfile;
    }
    return update;
}

} // namespace nimbrel
