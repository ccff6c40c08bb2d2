/*
 * Turns a new conversation list into the row signals that lead from the old order to the new one.
 * setChats() takes the end row out when the list becomes empty or stops being empty, lets
 * applyChanges() edit m_chats step by step, and resets the model when that refuses. List indexes
 * count from zero while model rows start at the top block, so the signals add kFirstChatRow to an
 * index.
 */
#include "features/chat_list/widgets/chat_rows_model.h"

#include <QSet>

namespace nimbrel {
namespace {

// The first model row of the conversations (row 0 is the top block).
constexpr int kFirstChatRow = 1;

qsizetype chatRowsModelIndexOfId(const QList<ChatItem> &rows, const QString &id, qsizetype from)
{
    for (qsizetype i = from; i < rows.size(); ++i) {
        if (rows.at(i).id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

ChatRowsModel::ChatRowsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChatRowsModel::rowCount(const QModelIndex &parent) const
{
    // m_hasTail is false only while setChats() has the end row out, which keeps the count in step
    // with the signals. Three conversations give five rows: 0 at the top, 1 to 3, and 4 at the
    // end.
    return parent.isValid() ? 0 : int(m_chats.size()) + (m_hasTail ? 2 : 1);
}

ChatRowsModel::Kind ChatRowsModel::kindAt(int row) const
{
    if (row <= 0) {
        return Kind::Top;
    }
    if (row <= m_chats.size()) {
        return Kind::Chat;
    }
    return m_chats.isEmpty() ? Kind::Empty : Kind::Footer;
}

int ChatRowsModel::rowOf(const QString &chatId) const
{
    const qsizetype at = chatRowsModelIndexOfId(m_chats, chatId, 0);
    return at < 0 ? -1 : int(at) + kFirstChatRow;
}

QVariant ChatRowsModel::data(const QModelIndex &index, int role) const
{
    // chatAt() takes the row as it comes, so the kind has to be tested before it is called.
    if (!index.isValid() || role != Qt::DisplayRole || kindAt(index.row()) != Kind::Chat) {
        return {};
    }
    return chatAt(index.row()).name;
}

bool ChatRowsModel::setChats(const QList<ChatItem> &chats)
{
    // The end row changes its kind (and height) between the empty state and the gap: it leaves
    // before the conversations change and comes back after, so the list measures it anew.
    const bool tailChanges = m_chats.isEmpty() != chats.isEmpty();
    if (tailChanges) {
        beginRemoveRows({}, tailRow(), tailRow());
        m_hasTail = false;
        endRemoveRows();
    }
    // A refusal comes before m_chats is touched, so the reset starts from the old list. It also
    // brings back an end row taken out above.
    const bool reset = !applyChanges(chats);
    if (reset) {
        beginResetModel();
        m_chats = chats;
        m_hasTail = true;
        endResetModel();
        return true;
    }
    if (tailChanges) {
        // tailRow() now counts the new list: going from none to three conversations, the end row
        // leaves at row 1 and returns at row 4.
        beginInsertRows({}, tailRow(), tailRow());
        m_hasTail = true;
        endInsertRows();
    }
    return false;
}

bool ChatRowsModel::applyChanges(const QList<ChatItem> &next)
{
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const ChatItem &row : next) {
        nextIds.insert(row.id);
    }
    if (nextIds.size() != next.size()) {
        return false; // an id twice: no order of moves describes it
    }
    // Count the moves first, so a shuffled order resets without a string of half-done moves.
    {
        // A rehearsal on the ids that stay, with the same upward moves as the real walk below;
        // removed and new ids cost nothing here.
        QList<QString> current;
        for (const ChatItem &row : std::as_const(m_chats)) {
            if (nextIds.contains(row.id)) {
                current.append(row.id);
            }
        }
        QSet<QString> known(current.cbegin(), current.cend());
        int moves = 0;
        qsizetype at = 0;
        for (const ChatItem &row : next) {
            if (!known.contains(row.id)) {
                continue;
            }
            if (current.at(at) != row.id) {
                // The eighth move still passes and the ninth refuses. A B C D to B C D A takes
                // three moves, because B, C and D each move up past A.
                if (++moves > kMaxMoves) {
                    return false;
                }
                current.removeOne(row.id);
                current.insert(at, row.id);
            }
            ++at;
        }
    }

    // Removals, from the end, in runs.
    for (qsizetype i = m_chats.size() - 1; i >= 0;) {
        if (nextIds.contains(m_chats.at(i).id)) {
            --i;
            continue;
        }
        // Going from A B C D E to A E, the run grows from D back to B and leaves as model rows 2
        // to 4 in one signal. Working from the end keeps the lower indexes valid.
        qsizetype first = i;
        while (first > 0 && !nextIds.contains(m_chats.at(first - 1).id)) {
            --first;
        }
        beginRemoveRows({}, int(first) + kFirstChatRow, int(i) + kFirstChatRow);
        m_chats.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Walk the new order: keep, move up or insert.
    QSet<QString> present;
    for (const ChatItem &row : std::as_const(m_chats)) {
        present.insert(row.id);
    }
    // Before each step the first i conversations already match the new order, so what is still out
    // of place lies further down.
    for (qsizetype i = 0; i < next.size();) {
        const ChatItem &wanted = next.at(i);
        if (i < m_chats.size() && m_chats.at(i).id == wanted.id) {
            m_chats[i] = wanted;
            ++i;
            continue;
        }
        if (present.contains(wanted.id)) {
            // The id is listed but not at i, so the search can start behind it. The move therefore
            // goes upwards, and the destination is simply the row it lands on.
            const qsizetype from = chatRowsModelIndexOfId(m_chats, wanted.id, i + 1);
            beginMoveRows({}, int(from) + kFirstChatRow, int(from) + kFirstChatRow, {},
                          int(i) + kFirstChatRow);
            m_chats.move(from, i);
            endMoveRows();
            m_chats[i] = wanted;
            ++i;
            continue;
        }
        // Neighbouring new ids go in as one insertion: with A B listed and A X Y B wanted, X and Y
        // arrive together as rows 2 and 3.
        qsizetype last = i;
        while (last + 1 < next.size() && !present.contains(next.at(last + 1).id)) {
            ++last;
        }
        beginInsertRows({}, int(i) + kFirstChatRow, int(last) + kFirstChatRow);
        for (qsizetype k = i; k <= last; ++k) {
            m_chats.insert(k, next.at(k));
            present.insert(next.at(k).id);
        }
        endInsertRows();
        i = last + 1;
    }
    return true;
}

} // namespace nimbrel
