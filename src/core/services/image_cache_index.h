#pragma once

// The index of one image cache: which key has which file, how large it is and when it was last
// used. One small SQLite database per cache; a database that cannot be opened (damaged, from an
// unknown layout) is deleted and made afresh, since the files it listed can always be fetched again.

#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

namespace nimbrel {

struct ImageCacheEntry {
    QString key;
    QString url;
    QString fileName;     // inside the cache's files folder
    qint64 length = 0;    // bytes
    qint64 touchedMs = 0; // last use, milliseconds since the Unix epoch

    bool operator==(const ImageCacheEntry &) const = default;
};

class ImageCacheIndex {
public:
    explicit ImageCacheIndex(QString databasePath);
    ~ImageCacheIndex();
    ImageCacheIndex(const ImageCacheIndex &) = delete;
    ImageCacheIndex &operator=(const ImageCacheIndex &) = delete;

    // Opens (or recreates) the database; false when even a fresh one cannot be made.
    bool open();
    bool isOpen() const { return m_db != nullptr; }

    std::optional<ImageCacheEntry> find(const QString &key) const;
    // Inserts the entry or replaces the one with the same key.
    bool put(const ImageCacheEntry &entry);
    bool touch(const QString &key, qint64 touchedMs);
    bool remove(const QString &key);
    int count() const;
    QList<ImageCacheEntry> all() const;
    // Removes, in one transaction, the entries last used before `staleBeforeMs` and, of the rest,
    // all but the `keepAtMost` most recently used; gives the removed entries.
    QList<ImageCacheEntry> removeExpired(qint64 staleBeforeMs, int keepAtMost);
    bool removeAll();

private:
    bool openFile();
    void close();
    bool exec(const char *sql) const;

    QString m_path;
    sqlite3 *m_db = nullptr;
};

} // namespace nimbrel
