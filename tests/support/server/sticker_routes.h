#pragma once

#include "support/server/route_table.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace nimbrel::server {

class Backend;

// The sticker packs of the server and who installed which. Packs are numbered from 1 in the order
// they were added; their files are served under "/uploads/stickers/<pack id>/".
class StickerCatalog {
public:
    struct NewSticker {
        QString name;
        QString emoji;
        QByteArray bytes;
        QString format;   // "tgs" for an animation, "" for a still picture
        QString fileName; // its extension is kept ("a.tgs", "a.png")
        QByteArray contentType;
    };
    struct NewPack {
        QString name;
        QString description;
        QList<NewSticker> stickers;
        int coverIndex = 0; // the sticker whose file is the cover
    };

    // Stores the files through the backend and gives the pack's id.
    qint64 addPack(Backend &backend, const NewPack &pack);
    // Whole packs, as "/sticker/packs/<id>" answers them; none for an unknown id.
    std::optional<Json> packJson(qint64 id, const QString &viewerId, int previewCount = -1) const;
    bool install(const QString &userId, qint64 packId);
    bool uninstall(const QString &userId, qint64 packId);
    // The user's packs, most recently installed first.
    QList<qint64> installedBy(const QString &userId) const;
    QList<qint64> packIds() const;

private:
    struct Pack {
        qint64 id = 0;
        QString name;
        QString description;
        QString cover;
        Json stickers = Json::array();
        qint64 installCount = 0;
    };
    const Pack *find(qint64 id) const;

    std::vector<Pack> m_packs;
    qint64 m_nextStickerId = 1;
    QHash<QString, QList<qint64>> m_installs; // user -> packs, most recent first
};

// Seeds the demo packs (two animated, one still, one of 24 stickers) and installs the first two for
// each of the given users.
void seedDemoStickerPacks(Backend &backend, const QStringList &installFor = {});
// Adds `count` small packs of two still stickers each to the store (none installed), so the store
// pages beyond its first.
void seedStickerStorePacks(Backend &backend, int count);

namespace sticker_routes {

void install(RouteTable &routes, Backend &backend);

} // namespace sticker_routes
} // namespace nimbrel::server
