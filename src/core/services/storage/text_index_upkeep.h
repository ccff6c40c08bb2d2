#pragma once

// Keeps a table's text indexes (text_index.h) in step with every write of its records. Each
// record's text gets a row number of its own in each index, handed out in the order texts come;
// a write step collects the rows it forgets and gives, and writes them at its end:
//
//   TextWrites texts;
//   upkeep.unindex(writer, key, texts);        // the stored record's rows, if any
//   ... write or delete the record ...
//   upkeep.index(writer, key, bytes, texts);   // a put only
//   upkeep.write(writer, texts);

#include "core/services/storage/store_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3_stmt;

namespace nimbrel::storage {

struct CollectionSchema;
struct Connection;

// The statements that keep one text index in step with its table.
struct TextIndex {
    QString property;
    int offset = 0;                  // the text's slot
    sqlite3_stmt *insert = nullptr;  // row, folded text
    sqlite3_stmt *forget = nullptr;  // row, folded text as indexed
    sqlite3_stmt *docOf = nullptr;   // key -> row
    sqlite3_stmt *setDoc = nullptr;  // key, row
    sqlite3_stmt *dropDoc = nullptr; // key
    // The row the next indexed text gets: rows only grow, so FTS5 always appends.
    mutable qint64 nextDoc = 1;
};

// A text index row to write: the row, and the folded text it is given or was given.
struct PendingText {
    const TextIndex *index = nullptr;
    qint64 doc = 0;
    std::optional<QByteArray> text;
};

struct TextWrites {
    QList<PendingText> forget;
    QList<PendingText> insert;
    // Where each row given in this step stands in `insert`, by index and row.
    QHash<std::pair<const TextIndex *, qint64>, qsizetype> inserted;
};

// The text indexes of one table. Its statements are prepared on the writing connection and live
// until finalize(); the indexes must not move once prepared (pending rows point at them).
class TextIndexUpkeep {
public:
    StoreStatus prepare(Connection &writer, const CollectionSchema &schema);
    void finalize();
    bool isEmpty() const { return m_indexes.isEmpty(); }

    // Takes the stored record with the key, if there is one, out of the indexes (the index rows
    // themselves at write()); a write that replaces or deletes the record follows.
    StoreStatus unindex(Connection &writer, qint64 key, TextWrites &writes) const;
    // Gives the record with the key a new row in each index (written at write()).
    StoreStatus index(Connection &writer, qint64 key, QByteArrayView bytes, TextWrites &writes) const;
    // The index rows of one write step, forgotten ones first, each in row order.
    StoreStatus write(Connection &writer, TextWrites &writes) const;
    // Empties every index of the table.
    StoreStatus clear(Connection &writer) const;

private:
    const CollectionSchema *m_schema = nullptr;
    QList<TextIndex> m_indexes;
    sqlite3_stmt *m_recordBytes = nullptr; // the stored bytes of a key
};

} // namespace nimbrel::storage
