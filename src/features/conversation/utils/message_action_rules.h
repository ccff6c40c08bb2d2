#pragma once

// What the user may do to one message of the open conversation, decided once when its menu opens,
// and the small pure rules the actions follow:
//
//   const MessageActionSet set = applicableActions({.message = item, .chatType = type,
//                                                   .details = details, .age = age});
//   if (set.recall) { ... }
//   const QPoint at = contextMenuOrigin(window->size(), pointer);

#include "core/models/chat_type.h"
#include "features/chat/providers/message_item.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace nimbrel {

namespace wire {
struct Chat;
} // namespace wire

inline constexpr std::chrono::seconds kRecallWindow{120};
inline constexpr qint64 kEditWindowHours = 48;

struct MessageActionInputs {
    MessageItem message;
    ChatType chatType = ChatType::Private;
    // The loaded details; none while they are still loading.
    const wire::Chat *details = nullptr;
    // From the message's time to now.
    std::chrono::microseconds age{0};
};

// The actions offered besides those always offered (reaction, reply, copy, forward, select, delete).
struct MessageActionSet {
    bool edit = false;
    bool togglePin = false;
    bool recall = false;
    bool saveAs = false;
    bool showInFolder = false;
    bool openFile = false;

    bool operator==(const MessageActionSet &) const = default;
};

MessageActionSet applicableActions(const MessageActionInputs &in);

// The message carries an attachment of its own (image, video, file or voice).
bool isMediaKind(MessageItemType type);

// Why an edit cannot start ("cd_only_text_editable", "cd_edit_time_expired"); none when it can.
std::optional<QString> editRefusal(const MessageItem &message, std::chrono::microseconds age);

// The text "copy" puts on the clipboard: a file's name, else the message's text.
QString copyTextOf(const MessageItem &message);

// The file name the save dialog proposes, with `ms` the current time in milliseconds.
QString proposedSaveName(const MessageItem &message, qint64 ms);

// The last path segment of an attachment address ("file" when it has none).
QString addressFileName(const QString &address);

// The top-left corner of the message menu for a pointer at `pointer` in a window of `window`: the
// menu is taken to be kMenuWidth × kMenuHeight and kept kMenuMargin from the right and bottom edges,
// and never above or left of kMenuMargin. A menu whose entries make it taller than kMenuHeight
// (`contentHeight`) is kept inside by its real height, so its last entries never end up below the
// window.
inline constexpr int kMenuWidth = 220;
inline constexpr int kMenuHeight = 320;
inline constexpr int kMenuMargin = 20;
QPoint contextMenuOrigin(QSize window, QPoint pointer, int contentHeight = kMenuHeight);

} // namespace nimbrel
