#pragma once

// The rows of the conversation list screen as a list model: the search and announcements block
// first, then one row per conversation (pinned, then the others), then the end of the list (a small
// gap, or the empty state while there is no conversation). A new row list is applied as the removals,
// insertions and moves that turn the old id order into the new one, so the list keeps its place and
// the rows that stay keep their widgets; an order too shuffled for a few moves is reset instead.
//
//   ChatRowsModel model;
//   model.setChats(state.allChats());          // rows of the conversations, in order
//   model.kindAt(row);                         // Top, Chat, Footer or Empty

#include "features/chat/providers/chat_item.h"

#include <QAbstractListModel>
#include <QList>

namespace nimbrel {

class ChatRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Top, Chat, Footer, Empty };
    // Beyond this many moves the model resets instead.
    static constexpr int kMaxMoves = 8;

    explicit ChatRowsModel(QObject *parent = nullptr);

    // True when the model was reset rather than changed row by row.
    bool setChats(const QList<ChatItem> &chats);
    const QList<ChatItem> &chats() const { return m_chats; }

    Kind kindAt(int row) const;
    // The conversation of a row of kind Chat.
    const ChatItem &chatAt(int row) const { return m_chats.at(row - 1); }
    // The model row of a conversation; -1 when it is not listed.
    int rowOf(const QString &chatId) const;
    int tailRow() const { return int(m_chats.size()) + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    bool applyChanges(const QList<ChatItem> &next);

    QList<ChatItem> m_chats;
    bool m_hasTail = true;
};

} // namespace nimbrel
