#pragma once

// A disk that fills up on demand, for the local store: while a ScopedFullDisk is set to full, every
// write SQLite makes to a file answers SQLITE_FULL ("database or disk is full"), as a real full disk
// does. It wraps the default file system of SQLite for the life of the object, so make it before the
// store is opened.
//
//   ScopedFullDisk disk;
//   ...open the store...
//   disk.setFull(true);    // writes fail from now on
//   disk.setFull(false);   // space was freed

namespace nimbrel::test {

class ScopedFullDisk {
public:
    ScopedFullDisk();
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk &) = delete;
    ScopedFullDisk &operator=(const ScopedFullDisk &) = delete;

    void setFull(bool full);
    // Writes refused since the disk became full.
    int refusedWrites() const;
};

} // namespace nimbrel::test
