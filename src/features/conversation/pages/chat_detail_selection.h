#pragma once

// Selection mode of the conversation screen, for ChatDetailPage: while it lasts, the selection bar
// (cancel, the count, forward, delete) takes the input area's place; forwarding picks a target in the
// forward sheet and sends the selected messages newest first, one after another; deleting asks first,
// ends the mode, then deletes the messages one after another. The page owns one:
//
//   m_selection = new ChatDetailSelection(*this, bottomLayout);
//   m_selection->sync();                         // after the mode or the selection changed

#include <QCoroTask>

#include "features/chat/providers/message_item.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QBoxLayout;

namespace nimbrel {

class ChatDetailPage;
class SelectionBar;

class ChatDetailSelection : public QObject {
    Q_OBJECT
public:
    ChatDetailSelection(ChatDetailPage &page, QBoxLayout *bottom);

    SelectionBar *bar() const { return m_bar; }
    // Shows the bar (and hides the input area) while the mode is on; the count follows the selection.
    void sync();

    QCoro::Task<> deleteSelectedMessages();
    QCoro::Task<> forwardSelectedMessages();
    QCoro::Task<> forwardMessages(QList<MessageItem> messages);

private:
    QPointer<ChatDetailPage> m_page;
    SelectionBar *m_bar;
    // Input-area widgets hidden while the bar shows.
    QList<QPointer<QWidget>> m_hidden;
};

} // namespace nimbrel
