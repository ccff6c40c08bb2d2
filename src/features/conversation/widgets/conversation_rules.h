#pragma once

// What the conversation screen shows around its messages, decided from the details, the mute status
// and the clock, with no widget involved (the header, bars and pinned bar draw what these answer):
//
//   const BottomChoice bottom = chooseBottomArea({.type = ChatType::Group, .details = state,
//                                                 .signedIn = true, .mute = muteState, .now = clock.now()});
//   if (bottom.kind == BottomKind::Composer) { ... } else { bar->setText(tr(bottom.textKey, bottom.args)); }

#include "core/i18n/app_localizations.h"
#include "core/models/chat_type.h"
#include "core/services/api/models/chat.h"
#include "core/services/api/models/chat_member.h"
#include "features/chat/providers/chat_detail_provider.h"
#include "features/chat/providers/message_item.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <QMetaType>
#include <optional>

namespace nimbrel {

// ---- bottom area ---------------------------------------------------------------------------------

enum class BottomKind { Composer, MutedBar, DissolvedBar, JoinButton, PendingRequestBar };

struct BottomChoice {
    BottomKind kind = BottomKind::Composer;
    QString textKey;             // the bar's text; empty for the composer
    std::optional<qint64> count; // {count} of the text
    bool isChannel = false;      // the join button's kind

    QString text() const;
    bool operator==(const BottomChoice &) const = default;
};

struct BottomInputs {
    ChatType type = ChatType::Private;
    // The details as the screen sees them: loading only before the first load; later loads keep the
    // previous value.
    ChatDetailState details;
    bool signedIn = true;
    FetchedValue<std::optional<wire::MuteStatus>> mute;
    QDateTime now;
};

BottomChoice chooseBottomArea(const BottomInputs &in);
// The muted bar of a mute ending at `end`, or the composer when it has ended.
BottomChoice mutedUntil(const QDateTime &end, const QDateTime &now);

// ---- header --------------------------------------------------------------------------------------

// Whether the conversation is official: by the peer in a one-to-one conversation once the details say
// who it is, by the conversation's id otherwise.
bool isOfficialConversation(ChatType type, const QString &chatId, const ChatDetailState &details,
                            const QSet<QString> &officialUsers, const QSet<QString> &officialChats);

// A member count as the channel subtitle writes it: the number below 10000, else "cd_count_compact"
// in ten-thousands (Chinese) or thousands with one decimal.
QString compactCount(qint64 count, const QString &languageCode);

// One piece of the subtitle: plain grey text or the accent-coloured part.
struct SubtitleRun {
    QString text;
    bool highlight = false;
    bool operator==(const SubtitleRun &) const = default;
};

QList<SubtitleRun> subtitleRuns(ChatType type, const ChatDetailState &details, int typingCount,
                                const QString &languageCode);

// ---- pinned messages ----------------------------------------------------------------------------

// The position the bar shows for a stored index (−1: the last), without changing the stored one.
int pinnedShownIndex(int currentIndex, int count);
// The index the bar moves on to after a click: the previous message, wrapping to the last.
int pinnedPreviousIndex(int shownIndex, int count);
// How many indicator segments there are and which is lit.
struct PinnedIndicator {
    int segments = 1;
    int active = 0;
    bool operator==(const PinnedIndicator &) const = default;
};
PinnedIndicator pinnedIndicator(int count, int shownIndex);
// The bar's label: "cd_pinned_message", with "  #n" from two messages on.
QString pinnedLabel(int count, int shownIndex);
// The one-line preview of a pinned message.
QString pinnedPreview(const MessageItem &message);

} // namespace nimbrel

Q_DECLARE_METATYPE(nimbrel::BottomKind)
