/*
 * Stores cache entries as rows of one SQLite table and answers lookups, changes and clean-up
 * through short-lived prepared statements. Opening checks the layout version first, and a file
 * that fails is deleted and built once more. Every query goes through the one connection that
 * opening sets up; without it the methods give nothing, zero or false. Only rows are handled here:
 * removing expired entries hands them back so that the caller can delete the picture files.
 */
#include "core/services/image_cache_index.h"

#include "core/utils/log.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr QStringView kImageCacheIndexLogArea = u"ImageCache";
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 2000;

// Runs at each open, so both statements tolerate what already exists. The index on touched serves
// the queries that sort by last use.
constexpr const char *kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries (
    key TEXT PRIMARY KEY NOT NULL,
    url TEXT NOT NULL,
    file_name TEXT NOT NULL,
    length INTEGER NOT NULL,
    touched INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS entries_touched ON entries (touched);
)sql";

// The order is shared: entry() reads these columns by position 0 to 4, and put() binds them as ?1
// to ?5. A change here must be made in both.
constexpr const char *kImageCacheIndexColumns = "key, url, file_name, length, touched";

// One prepared statement, finalised on every path out.
class Statement {
public:
    Statement(sqlite3 *db, const QByteArray &sql)
    {
        // With a null connection nothing is prepared and ok() is false, so callers need not check
        // for an open index themselves.
        if (db && sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
            log(kImageCacheIndexLogArea,
                u"cannot prepare a statement: "_s + QString::fromUtf8(sqlite3_errmsg(db)));
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
        // function returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }

    QString text(int column) const
    {
        // The text is fetched before its size, so the byte count is that of the UTF-8 form.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

    ImageCacheEntry entry() const { return {text(0), text(1), text(2), integer(3), integer(4)}; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Puts the column list between the two parts: "SELECT " and " FROM entries" give "SELECT key, url,
// file_name, length, touched FROM entries".
QByteArray sql(const char *before, const char *after = "")
{
    return QByteArray(before) + kImageCacheIndexColumns + after;
}

} // namespace

ImageCacheIndex::ImageCacheIndex(QString databasePath)
    : m_path(std::move(databasePath))
{
}

ImageCacheIndex::~ImageCacheIndex()
{
    close();
}

bool ImageCacheIndex::open()
{
    if (m_db) {
        return true;
    }
    if (openFile()) {
        return true;
    }
    log(kImageCacheIndexLogArea, u"the index could not be opened; starting a new one"_s);
    close();
    // The side files go too, since a log left from the old database must not be taken for the new
    // one's.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(m_path + QLatin1String(suffix));
    }
    return openFile();
}

bool ImageCacheIndex::openFile()
{
    const QByteArray path = QFile::encodeName(m_path);
    if (sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that has to be released.
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    std::optional<qint64> found;
    {
        // SQLite reads the file lazily, so a damaged one may show up only at this first query. The
        // inner block finalises the statement before the connection is closed or its journal mode
        // changed.
        Statement version(m_db, "PRAGMA user_version");
        if (version.ok() && version.step() == SQLITE_ROW) {
            found = version.integer(0);
        }
    }
    // A new database reports 0 and passes, as does 1; a 2 would be refused, and open() then starts
    // afresh.
    if (!found || (*found != 0 && *found != kSchemaVersion)) {
        close();
        return false;
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    // The version is written last, so it is never recorded for a schema that failed to be created.
    if (!exec("PRAGMA journal_mode = WAL") || !exec(kCreateSchema) || !exec(setVersion.constData())) {
        close();
        return false;
    }
    return true;
}

void ImageCacheIndex::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool ImageCacheIndex::exec(const char *statement) const
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, statement, nullptr, nullptr, &error) != SQLITE_OK) {
        log(kImageCacheIndexLogArea, u"index statement failed: "_s + QString::fromUtf8(error ? error : "?"));
        sqlite3_free(error);
        return false;
    }
    return true;
}

std::optional<ImageCacheEntry> ImageCacheIndex::find(const QString &key) const
{
    Statement select(m_db, sql("SELECT ", " FROM entries WHERE key = ?1"));
    if (!select.ok()) {
        return std::nullopt;
    }
    select.bind(1, key);
    if (select.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return select.entry();
}

bool ImageCacheIndex::put(const ImageCacheEntry &entry)
{
    // Replacing deletes the old row and inserts another, so the entry also gets a new rowid, the
    // tie-breaker in removeExpired().
    Statement insert(m_db, sql("INSERT OR REPLACE INTO entries (", ") VALUES (?1, ?2, ?3, ?4, ?5)"));
    if (!insert.ok()) {
        return false;
    }
    insert.bind(1, entry.key);
    insert.bind(2, entry.url);
    insert.bind(3, entry.fileName);
    insert.bind(4, entry.length);
    insert.bind(5, entry.touchedMs);
    return insert.step() == SQLITE_DONE;
}

bool ImageCacheIndex::touch(const QString &key, qint64 touchedMs)
{
    // An unknown key changes no row and still ends in SQLITE_DONE, so true does not prove that the
    // entry exists. The same holds for remove().
    Statement update(m_db, "UPDATE entries SET touched = ?2 WHERE key = ?1");
    if (!update.ok()) {
        return false;
    }
    update.bind(1, key);
    update.bind(2, touchedMs);
    return update.step() == SQLITE_DONE;
}

bool ImageCacheIndex::remove(const QString &key)
{
    Statement del(m_db, "DELETE FROM entries WHERE key = ?1");
    if (!del.ok()) {
        return false;
    }
    del.bind(1, key);
    return del.step() == SQLITE_DONE;
}

int ImageCacheIndex::count() const
{
    Statement select(m_db, "SELECT COUNT(*) FROM entries");
    return select.ok() && select.step() == SQLITE_ROW ? int(select.integer(0)) : 0;
}

QList<ImageCacheEntry> ImageCacheIndex::all() const
{
    QList<ImageCacheEntry> out;
    Statement select(m_db, sql("SELECT ", " FROM entries ORDER BY touched DESC"));
    while (select.ok() && select.step() == SQLITE_ROW) {
        out.append(select.entry());
    }
    return out;
}

QList<ImageCacheEntry> ImageCacheIndex::removeExpired(qint64 staleBeforeMs, int keepAtMost)
{
    QList<ImageCacheEntry> out;
    // Takes the write lock before reading, so no other connection can change the rows between the
    // selection and the deletions.
    if (!m_db || !exec("BEGIN IMMEDIATE")) {
        return out;
    }
    {
        // Newest first: everything from position keepAtMost on, and every stale entry before it.
        Statement select(m_db, sql("SELECT ", " FROM entries ORDER BY touched DESC, rowid DESC"));
        int position = 0;
        while (select.ok() && select.step() == SQLITE_ROW) {
            ImageCacheEntry entry = select.entry();
            // With keepAtMost 2, staleBeforeMs 100 and times 300, 200, 150 and 90, the last two
            // go; with keepAtMost 10 only 90 does. A time of exactly 100 is not stale.
            if (position >= keepAtMost || entry.touchedMs < staleBeforeMs) {
                out.append(std::move(entry));
            }
            ++position;
        }
    }
    for (const ImageCacheEntry &entry : std::as_const(out)) {
        // One failure undoes all deletions and gives an empty list, so the caller deletes no file
        // whose entry is still in the index.
        if (!remove(entry.key)) {
            exec("ROLLBACK");
            return {};
        }
    }
    if (!exec("COMMIT")) {
        // A COMMIT that fails can leave the transaction open, which would make the next BEGIN
        // fail.
        exec("ROLLBACK");
        return {};
    }
    return out;
}

// The deletion commits by itself before the checkpoint runs, so false can also mean that the rows
// are gone but the checkpoint failed.
bool ImageCacheIndex::removeAll()
{
    // An emptied cache gives the disk back: the log of the deletions is folded in and truncated.
    return m_db && exec("DELETE FROM entries") && exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

} // namespace nimbrel
