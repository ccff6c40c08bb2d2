/*
 * Checks how the local database comes back from damage: a broken store is cleared and replaced by
 * an empty, usable one, while a healthy or locked one keeps its data. Before each test a fresh
 * directory and log sink are made; the test then plants data or damage, opens the store through
 * openLocalDbWithRecovery(), and judges the result, the log lines and the messages read back. An
 * empty log is the proof that no recovery ran. The open store is process-wide state behind
 * localDb(), so tests close it before reopening, and cleanup() closes what remains.
 */
#include "support/test_main.h"

#include <core/services/storage/local_db.h>
#include <core/services/storage/sqlite_store.h>
#include <core/services/storage/store_damage.h>
#include <core/utils/log.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace nimbrel::storage;

namespace {

const QString kRetrySuffix = u", retrying after clearing DB"_s;

// Runs the event loop until the coroutine finishes, so other pending events are handled during the
// wait too.
template <typename T> T recoveryWait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

MessageModel recoveryMessage(const QString &id)
{
    MessageModel m;
    m.id = id;
    m.chatId = u"c1"_s;
    m.content = u"hello"_s;
    m.senderId = u"u1"_s;
    m.senderName = u"Ann"_s;
    return m;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A fixed pattern, so a file can later be compared with a second call of the same size. It starts
// 7, 138, 18 (269 % 251), unlike the text "SQLite format 3" that opens a real database, and
// repeats after 251 bytes.
QByteArray garbage(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        out[i] = char((i * 131 + 7) % 251);
    }
    return out;
}

QStringList messageIds()
{
    QStringList ids;
    for (const MessageModel &m : recoveryWait(localDb()->messageModels().findAll()).value()) {
        ids.append(m.id);
    }
    return ids;
}

// A store of `count` messages with long texts, closed (so everything is in the database file).
void fillStore(const QString &directory, int count)
{
    QVERIFY(recoveryWait(openLocalDbWithRecovery(directory)).ok());
    const auto putAll = [count](WriteTxn &txn) {
        for (int i = 0; i < count; ++i) {
            MessageModel m = recoveryMessage(u"m%1"_s.arg(i));
            // The letter cycles from a to z, so message 27 is a thousand times b. The length
            // spreads the store over many pages, which gives overwritePages() a middle to hit.
            m.content = QString(1000, QChar(u'a' + i % 26));
            txn.messageModels().put(m);
        }
    };
    QVERIFY(recoveryWait(localDb()->writeTxn(putAll)).ok());
    QCOMPARE(messageIds().size(), count);
    QVERIFY(recoveryWait(localDb()->close()));
}

// Pages count from zero: with firstPage 50 and pages 4, bytes 204800 to 221183 are replaced. The
// size check keeps the write inside the file.
void overwritePages(const QString &path, qint64 firstPage, int pages)
{
    constexpr qint64 kPageSize = 4096;
    QFile file(path);
    // ReadWrite keeps the rest of the file; WriteOnly alone would truncate it and leave no store
    // to damage.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY2(file.size() > (firstPage + pages) * kPageSize, qPrintable(QString::number(file.size())));
    QVERIFY(file.seek(firstPage * kPageSize));
    file.write(garbage(int(pages * kPageSize)));
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void healthyStoreOpensWithoutRecovery();
    void corruptFileRecoversToAnEmptyUsableStore();
    void recoveryDeletesOnlyTheStoreFiles();
    void storeHeldByAnotherProcessIsKept();
    void failedSecondOpenIsReported();
    void damagedPagesInTheMiddleAreRecovered();
    void damageMetWhileOpenIsRecoveredAtOnce();
    void damageLeftByAnEarlierRunIsRecoveredAtStart();

private:
    QString path(const QString &file) const { return m_dir->filePath(file); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_log;
    // Declared after m_log and so destroyed before it, as the callback appends to that list.
    std::unique_ptr<nimbrel::ScopedLogSink> m_sink;
};

// Assigning m_dir deletes the previous test's directory, whose store cleanup() has closed by then.
void TestRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_log.clear();
    m_sink = std::make_unique<nimbrel::ScopedLogSink>([this](const QString &line) { m_log.append(line); });
}

// Qt Test calls this after a failed test too, so a store left open by an early return does not
// reach the next one. The sink goes first, which keeps lines logged while closing out of m_log.
void TestRecovery::cleanup()
{
    m_sink.reset();
    if (LocalDatabase *open = LocalDatabase::instance()) {
        recoveryWait(open->close());
    }
}

// Covers a first open that creates the store in an empty directory and a reopen with data; neither
// may log anything.
void TestRecovery::healthyStoreOpensWithoutRecovery()
{
    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QVERIFY(recoveryWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(recoveryMessage(u"m1"_s));
            })).ok());
    QVERIFY(recoveryWait(localDb()->close()));
    QVERIFY(!localDb());

    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QCOMPARE(messageIds(), QStringList{u"m1"_s});
    QVERIFY(m_log.isEmpty());
}

void TestRecovery::corruptFileRecoversToAnEmptyUsableStore()
{
    writeFile(path(u"default.sqlite"_s), garbage(16384));
    writeFile(path(u"default.sqlite-wal"_s), garbage(4096));
    // A leftover lock file with no process behind it must not count as a held store.
    writeFile(path(u"default.sqlite.lock"_s), QByteArray());

    const StoreResult<LocalDatabase *> opened = recoveryWait(openLocalDbWithRecovery(m_dir->path()));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    QCOMPARE(localDb(), opened.value());

    QCOMPARE(m_log.size(), 1);
    QVERIFY2(m_log[0].startsWith(u"[Main] Failed to open local database: "_s), qPrintable(m_log[0]));
    QVERIFY2(m_log[0].endsWith(kRetrySuffix), qPrintable(m_log[0]));
    // Longer than prefix and suffix together, so some error text must stand between them.
    QVERIFY(m_log[0].size() > u"[Main] Failed to open local database: "_s.size() + kRetrySuffix.size());

    QVERIFY(messageIds().isEmpty());
    QVERIFY(recoveryWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(recoveryMessage(u"m1"_s));
            })).ok());
    QCOMPARE(messageIds(), QStringList{u"m1"_s});

    // What was written after the recovery is a proper store: it survives a reopen.
    QVERIFY(recoveryWait(localDb()->close()));
    m_log.clear();
    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QVERIFY(m_log.isEmpty());
    QCOMPARE(messageIds(), QStringList{u"m1"_s});
}

void TestRecovery::recoveryDeletesOnlyTheStoreFiles()
{
    writeFile(path(u"default.sqlite"_s), garbage(8192));
    writeFile(path(u"notes.txt"_s), "keep me");
    // This name begins with the store's own file name, so clearing by prefix would fail the test.
    writeFile(path(u"default.sqlite.bak"_s), "keep me too");
    QTemporaryDir outside;
    const QString target = outside.filePath(u"elsewhere.db"_s);
    writeFile(target, garbage(4096));
    // A companion that is a link: the link goes, the file it points to stays.
    QVERIFY(QFile::link(target, path(u"default.sqlite-shm"_s)));

    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QVERIFY(QFile::exists(path(u"notes.txt"_s)));
    QVERIFY(QFile::exists(path(u"default.sqlite.bak"_s)));
    QVERIFY(QFile::exists(target));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), garbage(4096));
    // The new store may create a regular file of this name, so only a link is ruled out.
    QVERIFY(!QFileInfo(path(u"default.sqlite-shm"_s)).isSymLink());
}

void TestRecovery::storeHeldByAnotherProcessIsKept()
{
    int ready[2];
    QVERIFY(pipe(ready) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Another running instance: it opens the store, writes, and keeps it open.
        ::close(ready[0]);
        auto store = SqliteStore::open(m_dir->path(), u"default"_s, LocalDatabase::schemas());
        // _exit() skips destructors and exit handlers, so the forked copy of m_dir cannot delete
        // the directory the parent still uses.
        if (!store.ok())
            _exit(2);
        WriteBatch batch;
        TxnCollection<MessageModel>(&batch).put(recoveryMessage(u"theirs"_s));
        if (!store.value()->execute(batch).ok())
            _exit(3);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            _exit(4);
        pause();
        _exit(0);
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that exits early makes read() return 0, and the
    // test fails instead of waiting forever.
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);

    const StoreResult<LocalDatabase *> refused = recoveryWait(openLocalDbWithRecovery(m_dir->path()));
    // The child is ended before the checks, so a failing one leaves no process behind. waitpid()
    // ensures that it is gone, and its hold on the store with it, before the next open.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    QVERIFY(!refused.ok());
    QCOMPARE(refused.kind(), StoreErrorKind::LockedByOtherProcess);
    QVERIFY(!localDb());
    // The retry is logged here as well, but its clearing step must leave a locked store alone.
    QVERIFY(m_log.first().endsWith(kRetrySuffix));
    // The other instance's store is intact: once it is gone, it opens with its data.
    m_log.clear();
    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QVERIFY(m_log.isEmpty());
    QCOMPARE(messageIds(), QStringList{u"theirs"_s});
}

void TestRecovery::failedSecondOpenIsReported()
{
    // The documents "folder" is a file: neither open can succeed.
    const QString notAFolder = path(u"documents"_s);
    writeFile(notAFolder, "plain file");

    const StoreResult<LocalDatabase *> failed = recoveryWait(openLocalDbWithRecovery(notAFolder));
    QVERIFY(!failed.ok());
    QVERIFY(!failed.error().isEmpty());
    QVERIFY(!localDb());
    QVERIFY(!LocalDatabase::instance());
    // The first failure is logged; the second comes back as the result's error.
    QCOMPARE(m_log.size(), 1);
    QVERIFY(QFileInfo(notAFolder).isFile());
}

void TestRecovery::damagedPagesInTheMiddleAreRecovered()
{
    constexpr int kMessages = 400;
    fillStore(m_dir->path(), kMessages);
    // Damage half way in misses the header at the start of the file, so the open itself may
    // succeed. In a file of 200 pages it hits pages 100 to 103.
    const qint64 pages = QFileInfo(path(u"default.sqlite"_s)).size() / 4096;
    overwritePages(path(u"default.sqlite"_s), pages / 2, 4);
    m_log.clear();

    const StoreResult<LocalDatabase *> opened = recoveryWait(openLocalDbWithRecovery(m_dir->path()));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));
    // Found by the bounded check at open (the store opened empty), or else by the first read that
    // meets it: a read answers all its rows or a failure, never a part of them.
    const bool recoveredAtOpen = !m_log.isEmpty();
    const StoreResult<QList<MessageModel>> read = recoveryWait(localDb()->messageModels().findAll());
    if (recoveredAtOpen) {
        QVERIFY(read.ok() && read.value().isEmpty());
    } else {
        QVERIFY(!read.ok() || read.value().size() == kMessages);
    }
    // After a failed read, recovery runs later from the event loop, so its line is polled for.
    QTRY_COMPARE(m_log.size(), 1);
    QVERIFY2(m_log[0].startsWith(u"[Main] Failed to open local database: "_s) ||
                 m_log[0] == u"[Main] Local database is damaged, clearing it"_s,
             qPrintable(m_log[0]));

    // Empty, then filled again (as the lists reload from the server) and read back whole.
    QTRY_VERIFY(localDb() && !hasDamageMarker(m_dir->path(), u"default"_s));
    QVERIFY(messageIds().isEmpty());
    QVERIFY(recoveryWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(recoveryMessage(u"m1"_s));
            })).ok());
    QCOMPARE(messageIds(), QStringList{u"m1"_s});
    QCOMPARE(m_log.size(), 1);
}

void TestRecovery::damageMetWhileOpenIsRecoveredAtOnce()
{
    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QVERIFY(recoveryWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(recoveryMessage(u"m1"_s));
            })).ok());
    LocalDatabase *before = localDb();

    // What the engine does when a read or write meets "malformed" (from its own thread).
    std::thread engine([dir = m_dir->path()] { reportStoreDamage(dir, u"default"_s); });
    // join() handles no events, so the marker checked next must come from reportStoreDamage()
    // itself, while the recovery is still to run on this thread.
    engine.join();
    QVERIFY(hasDamageMarker(m_dir->path(), u"default"_s));
    // The old object has to outlive its replacement, because isOpen() is called on it below.
    QTRY_VERIFY(localDb() && localDb() != before);
    QVERIFY(!before->isOpen());
    QCOMPARE(m_log, QStringList{u"[Main] Local database is damaged, clearing it"_s});
    QVERIFY(!hasDamageMarker(m_dir->path(), u"default"_s));
    QVERIFY(messageIds().isEmpty());
    QVERIFY(recoveryWait(localDb()->writeTxn([](WriteTxn &txn) {
                txn.messageModels().put(recoveryMessage(u"m2"_s));
            })).ok());
    QCOMPARE(messageIds(), QStringList{u"m2"_s});
}

// The three messages are undamaged; the empty marker file alone makes the open clear them. Its
// name is the store's name followed by .sqlite.damaged.
void TestRecovery::damageLeftByAnEarlierRunIsRecoveredAtStart()
{
    fillStore(m_dir->path(), 3);
    writeFile(path(u"default.sqlite.damaged"_s), QByteArray());
    m_log.clear();

    QVERIFY(recoveryWait(openLocalDbWithRecovery(m_dir->path())).ok());
    QCOMPARE(m_log.size(), 1);
    QVERIFY(messageIds().isEmpty());
    QVERIFY(!hasDamageMarker(m_dir->path(), u"default"_s));
}

NIMBREL_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
