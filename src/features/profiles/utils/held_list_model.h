#pragma once

// A list model over a list its owner holds and changes, for a LazyListView whose delegate reads the
// rows from that list itself: the model only tells the view how many rows there are and when they
// changed.
//
//   m_model = new HeldListModel<wire::JoinRequest>(&m_requests, this);
//   m_requests = fresh;
//   m_model->reload();

#include <QAbstractListModel>
#include <QList>

namespace nimbrel {

template <class T> class HeldListModel : public QAbstractListModel {
public:
    HeldListModel(const QList<T> *rows, QObject *parent)
        : QAbstractListModel(parent)
        , m_rows(rows)
    {
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows->size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.row() >= 0 && index.row() < m_rows->size()
                   ? QVariant(index.row())
                   : QVariant();
    }
    // The whole list changed.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    // One row changed.
    void changed(int row) { Q_EMIT dataChanged(index(row), index(row)); }

private:
    const QList<T> *m_rows;
};

} // namespace nimbrel
