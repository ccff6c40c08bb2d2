#pragma once

// The review of a group's or channel's waiting join requests. For now it is a page with a back
// button and its title; the list and its approve/reject actions come with the profiles.
//
//   navigator->pushPage(createPageRoute(new JoinRequestsPage(chatId, ChatType::Channel)));

#include "core/models/chat_type.h"

#include <QString>
#include <QWidget>

namespace nimbrel {

class JoinRequestsPage : public QWidget {
    Q_OBJECT
public:
    JoinRequestsPage(QString chatId, ChatType type, QWidget *parent = nullptr);

    const QString &chatId() const { return m_chatId; }
    bool isChannel() const { return m_type == ChatType::Channel; }

private:
    QString m_chatId;
    ChatType m_type;
};

} // namespace nimbrel
