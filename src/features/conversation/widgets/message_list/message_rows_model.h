#pragma once

// The rows of a conversation's message list as a list model for the bottom-up lazy list: row 0 is
// the space kept clear under the newest message (the bottom area floats over it), rows 1..n are the
// messages newest first, and the last row is the space above the oldest one.
//
//   MessageRowsModel model;
//   model.setMessages(state);                  // each new list of the message state
//   model.setBottomInset(bottomAreaHeight + 12);
//   const int row = model.rowOfIndex(model.indexOfId(id));
//
// A new list is applied as removals, insertions and changes by entry key (see entryKey()): a new
// message or an older page inserts rows and leaves the built rows alone, a confirmed local copy keeps
// its row. The model is never reset once it has rows.

#include "features/chat/providers/message_item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace nimbrel {

class MessageRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { BottomSpace, Message, TopSpace };
    // The space above the oldest message, pixels.
    static constexpr int kTopInset = 12;

    explicit MessageRowsModel(QObject *parent = nullptr);

    void setMessages(const QList<MessageItem> &messages);
    const QList<MessageItem> &messages() const { return m_items; }
    int messageCount() const { return int(m_items.size()); }

    // Every row binds again (selection mode came or went: the rows change their kind).
    void refreshAll();

    void setBottomInset(int pixels);
    int bottomInset() const { return m_bottomInset; }

    Kind kindAt(int row) const;
    // Message index (0 = newest) of a row of kind Message, and back.
    static int indexOfRow(int row) { return row - 1; }
    static int rowOfIndex(int index) { return index + 1; }
    const MessageItem &messageAt(int index) const { return m_items.at(index); }
    // The neighbours of a message: the older one (index + 1) and the newer one (index - 1).
    const MessageItem *olderThan(int index) const;
    const MessageItem *newerThan(int index) const;
    bool isFirstInGroup(int index) const;
    bool isLastInGroup(int index) const;
    bool hasDateDivider(int index) const;
    // The index of the message with this id, -1 when it is not loaded.
    int indexOfId(const QString &id) const;
    // The loaded message with this id (the quoted message of a reply), kept up to date with the rows.
    std::optional<MessageItem> findById(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void insertItems(int at, const QList<MessageItem> &items);
    QSet<QString> mergeMiddle(int at, const QList<MessageItem> &oldMid, const QList<MessageItem> &newMid,
                              qsizetype suffix);
    void removeItems(int at, int count);
    void emitChanged(const QList<int> &indexes);

    void indexItem(const MessageItem &item);
    void unindexItem(const MessageItem &item);

    QList<MessageItem> m_items;
    QHash<QString, MessageItem> m_byId;
    int m_bottomInset = 12;
};

} // namespace nimbrel
