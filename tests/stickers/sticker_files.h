#pragma once

// Sticker files that a test's local server serves, each under an address of its own: the disk cache
// of sticker files lives as long as the test process, so no two tests may share an address.

#include "support/test_server.h"

#include <QUrl>
#include <QUuid>

namespace nimbrel::test {

inline QString serveStickerFile(TestServer &server, const QByteArray &bytes)
{
    const QString path = QStringLiteral("/uploads/stickers/1/") + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".tgs");
    server->setFile(path, bytes);
    return server.origin() + path;
}

// How often the file of an address was asked for.
inline int downloadsOf(TestServer &server, const QString &url)
{
    const QString path = QUrl(url).path();
    int count = 0;
    for (const auto &request : server->requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

} // namespace nimbrel::test
