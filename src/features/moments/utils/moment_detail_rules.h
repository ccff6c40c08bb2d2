#pragma once

// The small rules of a moment's page and card: the short form of a count, where a chosen emoji goes
// in a text field, and the location of a profile opened from a moment.
//
//   label->setText(formatMomentCount(moment.likeCount));          // "1.3k", "1.2万"
//   const EmojiInsertion done = insertEmoji(text, start, end, u"😀"_s);
//   router->push(momentProfileLocation(m.userId, m.userName, m.userAvatar));

#include "core/i18n/app_language.h"

#include <QString>

#include <optional>

namespace nimbrel {

// A count of 1 or more as the moments screens show it: plain below 1000, else thousands with one
// decimal and "k"; in the Chinese interfaces, counts above 9999 in ten thousands ("mo_count_wan").
// The decimal is the nearest tenth, an exact half going up.
QString formatMomentCount(qint64 count, AppLanguage language);
// In the current interface language.
QString formatMomentCount(qint64 count);

struct EmojiInsertion {
    QString text;
    int caret = 0; // in UTF-16 units

    bool operator==(const EmojiInsertion &) const = default;
};

// `emoji` in place of the selection [start, end) of `text`; with no valid selection (a negative
// end), at the end of the text. The caret goes right after the emoji.
EmojiInsertion insertEmoji(const QString &text, int start, int end, const QString &emoji);

// "/user/<id>?name=<name>[&avatar=<avatar>]": the id as one percent-encoded path segment, the name
// and the avatar percent-encoded as URI components; the avatar key only when there is an avatar,
// even an empty one.
QString momentProfileLocation(const QString &userId, const QString &name,
                              const std::optional<QString> &avatar);
// "/user/<id>", the id as one percent-encoded path segment.
QString momentUserPath(const QString &userId);

} // namespace nimbrel
