#pragma once

// The process-wide memory of where avatar pictures lie in the avatar cache: address -> file, at most
// 400 entries, the oldest put going first. A view made for an avatar seen before finds its file here
// and draws the picture in its first frame. Reading never reorders; an entry whose file has gone
// stays (users test that the file exists). GUI thread only.

#include <QString>
#include <QStringList>

#include <optional>

namespace nimbrel {

class AvatarFileTable {
public:
    AvatarFileTable() = delete;

    static constexpr int kMaxEntries = 400;

    static std::optional<QString> get(const QString &url);
    // Puts the entry as the newest: an address already present moves; otherwise, with the table
    // full, the oldest entry goes.
    static void put(const QString &url, const QString &file);
    static bool contains(const QString &url);
    static int size();
    // Oldest first.
    static QStringList urls();
    // Forgets every entry (sign-out).
    static void clear();
};

} // namespace nimbrel
