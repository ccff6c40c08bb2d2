#pragma once

// Lengths as a user counts them: one emoji, one accented letter, one Thai syllable cluster is one
// character, however many code units or code points it takes.
//
//   userPerceivedLength(u"👍🏽ok"_s);           // 3
//   leftUserPerceived(u"héllo"_s, 2);           // "hé"

#include <QString>

namespace nimbrel {

int userPerceivedLength(const QString &text);
// The first `count` user-perceived characters of the text.
QString leftUserPerceived(const QString &text, int count);

} // namespace nimbrel
