/*
 * Puts a wrapper around SQLite's default file system that can refuse writes on demand. The
 * constructor copies the real VFS, swaps in vfsOpen and registers the copy as the default. Files
 * opened through it carry g_methods, whose functions forward to the real file, except that
 * fileWrite first looks at g_full. The state is global, so only one ScopedFullDisk may exist at a
 * time. Connections opened before it keep the real file system and are not affected.
 */
#include "support/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace nimbrel::test {
namespace {

// The store runs SQLite on its own thread: the switch is read there.
std::atomic<bool> g_full{false};
std::atomic<int> g_refused{0};
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Our file: the real one follows it in the same allocation.
struct File {
    // Must be the first member: SQLite hands back a sqlite3_file pointer, which realOf() casts to
    // File.
    sqlite3_file base;
    sqlite3_file *real;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file)->real;
}

int fileClose(sqlite3_file *f)
{
    sqlite3_file *real = realOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int fileRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    // Only writes are refused; truncating, syncing and locking still reach the real file while the
    // disk is full.
    if (g_full) {
        ++g_refused;
        return SQLITE_FULL;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fileSync(sqlite3_file *f, int flags)
{
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int fileLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int fileUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int fileCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fileSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fileDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int fileShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int fileShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, page);
}

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *ours = reinterpret_cast<File *>(file);
    // SQLite allocates szOsFile bytes, so the real file's part begins right after our struct.
    ours->real = reinterpret_cast<sqlite3_file *>(ours + 1);
    // Cleared so that pMethods reads as null below if the real open fails before setting it.
    std::memset(ours->real, 0, size_t(g_real->szOsFile));
    const int rc = g_real->xOpen(g_real, name, ours->real, flags, outFlags);
    // Without methods SQLite does not call xClose: ours only when the real file has them.
    ours->base.pMethods = ours->real->pMethods ? &g_methods : nullptr;
    if (ours->real->pMethods) {
        g_methods.iVersion = ours->real->pMethods->iVersion;
    }
    return rc;
}

} // namespace

ScopedFullDisk::ScopedFullDisk()
{
    g_real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real functions for deleting, access checks and time; only opening is
    // replaced.
    g_vfs = *g_real;
    g_vfs.zName = "nimbrel-full-disk";
    // Room for both parts: a 16-byte File and a real size of 120 would make SQLite allocate 136
    // bytes per file.
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = vfsOpen;
    g_vfs.pNext = nullptr;
    g_methods = sqlite3_io_methods{};
    // Version 2 added the shared-memory methods and version 3 xFetch and xUnfetch; vfsOpen
    // replaces this number with that of the real file it opened.
    g_methods.iVersion = 3;
    g_methods.xClose = fileClose;
    g_methods.xRead = fileRead;
    g_methods.xWrite = fileWrite;
    g_methods.xTruncate = fileTruncate;
    g_methods.xSync = fileSync;
    g_methods.xFileSize = fileSize;
    g_methods.xLock = fileLock;
    g_methods.xUnlock = fileUnlock;
    g_methods.xCheckReservedLock = fileCheckReservedLock;
    g_methods.xFileControl = fileControl;
    g_methods.xSectorSize = fileSectorSize;
    g_methods.xDeviceCharacteristics = fileDeviceCharacteristics;
    g_methods.xShmMap = fileShmMap;
    g_methods.xShmLock = fileShmLock;
    g_methods.xShmBarrier = fileShmBarrier;
    g_methods.xShmUnmap = fileShmUnmap;
    g_methods.xFetch = fileFetch;
    g_methods.xUnfetch = fileUnfetch;
    // The globals outlive the object, so an earlier test's state is wiped here.
    g_full = false;
    g_refused = 0;
    sqlite3_vfs_register(&g_vfs, 1);
}

ScopedFullDisk::~ScopedFullDisk()
{
    sqlite3_vfs_unregister(&g_vfs);
    // Unregistering the default leaves SQLite to choose another one, so the real file system is
    // named as default again.
    sqlite3_vfs_register(g_real, 1);
    g_full = false;
}

void ScopedFullDisk::setFull(bool full)
{
    g_full = full;
    // Counting restarts only when the disk is set to full, so the refusals can still be read after
    // setFull(false).
    if (full) {
        g_refused = 0;
    }
}

int ScopedFullDisk::refusedWrites() const
{
    return g_refused;
}

} // namespace nimbrel::test
