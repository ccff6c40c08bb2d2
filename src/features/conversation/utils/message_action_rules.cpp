/*
 * Decides which actions a message's menu offers and works out the refusals, names and position
 * those actions need. The functions keep no state and read no clock: the message's age and the
 * current time come in as arguments, so equal input gives equal output. The offered set and the
 * edit check are separate steps: edit is offered on every own message, and editRefusal then judges
 * its kind and age.
 */
#include "features/conversation/utils/message_action_rules.h"

#include "core/services/api/models/chat.h"
#include "features/chat/utils/message_kind.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace nimbrel {

bool isMediaKind(MessageItemType type)
{
    return type == MessageItemType::Image || type == MessageItemType::Video ||
           type == MessageItemType::File || type == MessageItemType::Voice;
}

MessageActionSet applicableActions(const MessageActionInputs &in)
{
    const MessageItem::Fields &m = *in.message;
    MessageActionSet set;
    set.edit = m.isMe;
    // Outside private chats the details are needed, so pinning is not offered while they load. The
    // role test relies on the order of the ChatRole values.
    const bool mayPin =
        in.chatType == ChatType::Private ||
        (in.details && (in.details->myRole >= wire::ChatRole::kAdmin || in.details->canPinMessages));
    // Pinning and recalling both need a message with a positive seq that is neither being sent nor
    // deleted.
    const bool settled = m.seq > 0 && m.status != MessageStatus::Sending && !m.isDeleted;
    set.togglePin = mayPin && settled;
    // The limit is inclusive: an age of exactly 120 s still allows a recall, one microsecond more
    // does not.
    set.recall = m.isMe && settled && m.status != MessageStatus::Failed && in.age <= kRecallWindow;
    set.saveAs = isMediaKind(m.type);
    set.showInFolder = set.saveAs;
    set.openFile = m.type == MessageItemType::File;
    return set;
}

std::optional<QString> editRefusal(const MessageItem &message, std::chrono::microseconds age)
{
    if (message->type != MessageItemType::Text) {
        return u"cd_only_text_editable"_s;
    }
    // The cast drops the part hour: 48 h 59 min counts as 48 and passes, 49 h is refused.
    const qint64 hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
    if (hours > kEditWindowHours) {
        return u"cd_edit_time_expired"_s;
    }
    return std::nullopt;
}

QString copyTextOf(const MessageItem &message)
{
    if (message->type == MessageItemType::File && message->fileName && !message->fileName->isEmpty()) {
        return *message->fileName;
    }
    return message->content;
}

QString proposedSaveName(const MessageItem &message, qint64 ms)
{
    const MessageKindInfo &info = messageKindInfo(message->type);
    if (info.savesUnderFileName && message->fileName && !message->fileName->isEmpty()) {
        return *message->fileName;
    }
    return QString::fromUtf16(info.savePrefix) + QString::number(ms) + QString::fromUtf16(info.saveExtension);
}

QString addressFileName(const QString &address)
{
    // Taking the path first leaves out a query or fragment. "/a/b.png" gives "b.png"; "/a/" ends
    // in an empty segment and gives "file".
    const QString path = QUrl(address).path();
    const QString segment = path.section(u'/', -1);
    return segment.isEmpty() ? u"file"_s : segment;
}

QPoint contextMenuOrigin(QSize window, QPoint pointer, int contentHeight)
{
    // In an 800 × 600 window, a pointer at (700, 500) with a content height of 100 uses height
    // 320. Then 700 + 220 exceeds 780, so left is 560, and 500 + 320 exceeds 580, so top is 260.
    const int height = std::max(kMenuHeight, contentHeight);
    int left = pointer.x();
    if (left + kMenuWidth > window.width() - kMenuMargin) {
        left = window.width() - kMenuWidth - kMenuMargin;
    }
    // The left and top limits are applied last, so they win when the window is too small for both
    // margins.
    left = std::max(left, kMenuMargin);
    int top = pointer.y();
    if (top + height > window.height() - kMenuMargin) {
        top = window.height() - height - kMenuMargin;
    }
    top = std::max(top, kMenuMargin);
    return {left, top};
}

} // namespace nimbrel
