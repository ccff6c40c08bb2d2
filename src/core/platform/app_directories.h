#pragma once

#include <QString>

namespace nimbrel {

// The application's own folders. Nothing of the application is written outside them: never the
// shared /tmp, never the user's ~/Documents.
struct AppDirectories {
    QString documents; // the local store
    QString support;   // preferences, media_cache
    QString cache;     // image caches
    QString temporary; // private temporary files (mode 0700)

    // The XDG locations of the running user, created when missing.
    static AppDirectories standard();
    // All four under one root (tests).
    static AppDirectories under(const QString &root);

    // Received files the user downloaded from a conversation, inside the support folder (created
    // by whoever writes there first).
    QString downloads() const { return support + QStringLiteral("/downloads"); }
    // Media fetched for the message actions and the players.
    QString mediaCache() const { return support + QStringLiteral("/media_cache"); }

    // Creates the folders; the temporary one readable by the owner only.
    bool ensureCreated() const;
};

} // namespace nimbrel
