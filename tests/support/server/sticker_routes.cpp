/*
 * Keeps the sticker packs and each user's installs, fills the catalog with demo packs and serves
 * it over the API. The seed functions draw the stickers, addPack stores their files through the
 * backend and keeps their URLs as JSON, and packJson joins a pack with the viewer's own state for
 * a reply. The handlers ask the catalog at every request, so packs added after the routes still
 * show up. A user's install list and a pack's install count have to change together, which install
 * and uninstall see to.
 */
#include "support/server/sticker_routes.h"

#include "support/server/backend.h"
#include "support/server/sticker_art.h"
#include <core/utils/json.h>

#include <algorithm>

namespace nimbrel::server {
namespace {

using Access = RouteTable::Access;
using Call = RouteTable::Call;

constexpr qint64 kDefaultStorePageSize = 20;
constexpr qint64 kMaxStorePageSize = 100;
constexpr int kStorePreviewCount = 5;
constexpr int kBigPackSize = 24;
constexpr int kStorePackStickers = 2;
constexpr int kStorePackSide = 256;

ServerReply noSuchPack()
{
    return ServerReply::failure(404, 404, QStringLiteral("No such sticker pack"));
}

// Gives no id for "abc", "0", "-3" or a number too large for 64 bits, which the handlers answer
// with the same 404 as an unknown pack.
std::optional<qint64> packIdOf(const Call &call)
{
    bool ok = false;
    const qint64 id = call.param(QStringLiteral("id")).toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// A missing value reads as empty text and so gives the fallback, as does anything that is not a
// number. The range is left to the caller.
qint64 stickerRoutesQueryInt(const Call &call, const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = call.request.queryValue(key).toLongLong(&ok);
    return ok ? value : fallback;
}

// Format and file name say "tgs" for plain JSON too; only the bytes and the content type show
// whether the file is compressed.
StickerCatalog::NewSticker animated(const QString &name, const QString &emoji, StickerShape shape,
                                    StickerMotion motion, const QColor &colour, bool compressed)
{
    const QByteArray json = lottieStickerJson(shape, motion, colour);
    return {name,
            emoji,
            compressed ? gzipBytes(json) : json,
            QStringLiteral("tgs"),
            name + QStringLiteral(".tgs"),
            compressed ? "application/x-tgsticker" : "application/json"};
}

// Leaves the format empty, which sets a still sticker apart from an animated one.
StickerCatalog::NewSticker stickerRoutesStill(const QString &name, const QString &emoji, const QColor &colour,
                                              int mood)
{
    return {name,       emoji, paintStickerPng(colour, mood), QString(), name + QStringLiteral(".png"),
            "image/png"};
}

} // namespace

qint64 StickerCatalog::addPack(Backend &backend, const NewPack &pack)
{
    Pack stored;
    // Ids follow the list's length, starting at 1. Packs must therefore stay in the list, or an id
    // would be given out twice.
    stored.id = qint64(m_packs.size()) + 1;
    stored.name = pack.name;
    stored.description = pack.description;
    const QString kind = QStringLiteral("stickers/%1").arg(stored.id);
    for (int i = 0; i < pack.stickers.size(); ++i) {
        const NewSticker &s = pack.stickers[i];
        const QString url = backend.storeFile(kind, s.fileName, s.bytes, s.contentType);
        // One counter serves all packs, so sticker ids go on from pack to pack instead of starting
        // again.
        stored.stickers.push_back({{"id", m_nextStickerId++},
                                   {"pack_id", stored.id},
                                   {"name", s.name},
                                   {"emoji", s.emoji},
                                   {"url", url},
                                   {"format", s.format}});
        // The cover is the URL of one of the pack's own stickers; an index outside the list sets
        // none.
        if (i == pack.coverIndex) {
            stored.cover = url;
        }
    }
    m_packs.push_back(std::move(stored));
    // Read from the list because `stored` has just been moved from.
    return m_packs.back().id;
}

// The pointer leads into m_packs, so use it at once and do not keep it while packs are added.
const StickerCatalog::Pack *StickerCatalog::find(qint64 id) const
{
    const auto it = std::find_if(m_packs.begin(), m_packs.end(), [id](const Pack &p) { return p.id == id; });
    return it == m_packs.end() ? nullptr : &*it;
}

std::optional<Json> StickerCatalog::packJson(qint64 id, const QString &viewerId, int previewCount) const
{
    const Pack *pack = find(id);
    if (!pack) {
        return std::nullopt;
    }
    // A copy, so that shortening it leaves the stored pack whole. The count below comes from the
    // pack itself: a preview of 5 from a pack of 24 lists 5 stickers but says 24.
    Json stickers = pack->stickers;
    // A negative count means no limit.
    if (previewCount >= 0 && stickers.size() > std::size_t(previewCount)) {
        stickers.erase(stickers.begin() + previewCount, stickers.end());
    }
    // For a viewer without installs, value() gives an empty list, so "installed" is false and no
    // entry is made for them.
    return Json{{"id", pack->id},
                {"name", pack->name},
                {"description", pack->description},
                {"cover", pack->cover},
                {"sticker_count", qint64(pack->stickers.size())},
                {"install_count", pack->installCount},
                {"installed", m_installs.value(viewerId).contains(id)},
                {"stickers", std::move(stickers)}};
}

bool StickerCatalog::install(const QString &userId, qint64 packId)
{
    auto it =
        std::find_if(m_packs.begin(), m_packs.end(), [packId](const Pack &p) { return p.id == packId; });
    if (it == m_packs.end()) {
        return false;
    }
    // Creates the user's list on first use. It comes after the pack check, so an unknown pack
    // leaves no empty list behind.
    QList<qint64> &mine = m_installs[userId];
    // Installing again succeeds but neither raises the count nor moves the pack.
    if (!mine.contains(packId)) {
        // Newest first, the order in which installedBy and "/sticker/mine" give the packs.
        mine.prepend(packId);
        ++it->installCount;
    }
    return true;
}

bool StickerCatalog::uninstall(const QString &userId, qint64 packId)
{
    auto it =
        std::find_if(m_packs.begin(), m_packs.end(), [packId](const Pack &p) { return p.id == packId; });
    if (it == m_packs.end()) {
        return false;
    }
    // The count goes down only if the user had the pack. The result is true either way, since it
    // tells whether the pack exists.
    if (m_installs[userId].removeAll(packId) > 0) {
        --it->installCount;
    }
    return true;
}

QList<qint64> StickerCatalog::installedBy(const QString &userId) const
{
    return m_installs.value(userId);
}

QList<qint64> StickerCatalog::packIds() const
{
    QList<qint64> ids;
    for (const Pack &p : m_packs) {
        ids.append(p.id);
    }
    return ids;
}

void seedDemoStickerPacks(Backend &backend, const QStringList &installFor)
{
    StickerCatalog &catalog = backend.stickers();

    StickerCatalog::NewPack shapes{
        QStringLiteral("Happy Shapes"), QStringLiteral("Shapes that spin and bounce"), {}, 0};
    const std::tuple<const char *, const char *, StickerShape, StickerMotion, QColor> shapeList[] = {
        {"sunny", "😀", StickerShape::Circle, StickerMotion::Pulse, QColor(0xff, 0xc1, 0x07)},
        {"spinner", "🌀", StickerShape::Square, StickerMotion::Spin, QColor(0x42, 0xa5, 0xf5)},
        {"star", "⭐", StickerShape::Star, StickerMotion::Spin, QColor(0xff, 0xb3, 0x00)},
        {"love", "❤️", StickerShape::Heart, StickerMotion::Pulse, QColor(0xe5, 0x39, 0x35)},
        {"hop", "🐸", StickerShape::Circle, StickerMotion::Bounce, QColor(0x66, 0xbb, 0x6a)},
        {"block", "🧱", StickerShape::Square, StickerMotion::Bounce, QColor(0xab, 0x47, 0xbc)},
        {"twinkle", "✨", StickerShape::Star, StickerMotion::Pulse, QColor(0x26, 0xc6, 0xda)},
        {"heartbeat", "💓", StickerShape::Heart, StickerMotion::Bounce, QColor(0xec, 0x40, 0x7a)},
    };
    for (const auto &[name, emoji, shape, motion, colour] : shapeList) {
        // Most files are gzip-compressed, every third plain JSON: clients read both.
        const bool compressed = shapes.stickers.size() % 3 != 2;
        // The size was read before this append, so "star" and "block" (indexes 2 and 5) are the
        // plain JSON files.
        shapes.stickers.append(
            animated(QString::fromLatin1(name), QString::fromUtf8(emoji), shape, motion, colour, compressed));
    }
    const qint64 shapesId = catalog.addPack(backend, shapes);

    StickerCatalog::NewPack faces{
        QStringLiteral("Little Faces"), QStringLiteral("Still faces for every mood"), {}, 0};
    const QColor faceColours[] = {QColor(0xff, 0xd5, 0x4f), QColor(0x81, 0xd4, 0xfa),
                                  QColor(0xa5, 0xd6, 0xa7), QColor(0xf4, 0x8f, 0xb1),
                                  QColor(0xce, 0x93, 0xd8), QColor(0xff, 0xab, 0x91)};
    // Must stay in the order of paintStickerPng's moods, from smiling at 0 to laughing at 5, or
    // emoji and picture disagree.
    const char *moodEmoji[] = {"🙂", "😢", "😮", "😉", "😐", "😂"};
    for (int i = 0; i < 12; ++i) {
        // The mood is passed as it is and wrapped by the painter. Colour and emoji also repeat
        // after six, so "face 7" looks just like "face 1".
        faces.stickers.append(stickerRoutesStill(QStringLiteral("face %1").arg(i + 1),
                                                 QString::fromUtf8(moodEmoji[i % 6]), faceColours[i % 6], i));
    }
    const qint64 facesId = catalog.addPack(backend, faces);

    // The 2 makes the third sticker the cover, and the empty description covers the case of a pack
    // without one.
    StickerCatalog::NewPack party{QStringLiteral("Party Time"), QString(), {}, 2};
    const QColor partyColours[] = {QColor(0xff, 0x70, 0x43), QColor(0x7e, 0x57, 0xc2),
                                   QColor(0x29, 0xb6, 0xf6), QColor(0x9c, 0xcc, 0x65)};
    for (int i = 0; i < 6; ++i) {
        // The casts rely on four shapes and three motions numbered from 0. "party 1" is a pulsing
        // circle and "party 2" a bouncing square.
        party.stickers.append(animated(QStringLiteral("party %1").arg(i + 1), QStringLiteral("🎉"),
                                       StickerShape(i % 4), StickerMotion((i + 1) % 3), partyColours[i % 4],
                                       true));
    }
    catalog.addPack(backend, party);

    StickerCatalog::NewPack big{QStringLiteral("Rainbow Collection"),
                                QStringLiteral("Twenty-four colours, animated and still"),
                                {},
                                0};
    for (int i = 0; i < kBigPackSize; ++i) {
        // Hues are 15 degrees apart, from 0 to 345, so no two stickers share a colour.
        const QColor colour = QColor::fromHsv((i * 360 / kBigPackSize) % 360, 170, 235);
        if (i % 2 == 0) {
            // Halves i because it is even here: i % 4 alone would give circles and stars only. The
            // motion needs no halving, as even numbers still reach all three remainders of 3.
            big.stickers.append(animated(QStringLiteral("rainbow %1").arg(i + 1), QStringLiteral("🌈"),
                                         StickerShape((i / 2) % 4), StickerMotion(i % 3), colour, true));
        } else {
            // Here i is odd, so the faces are sad, winking or laughing (moods 1, 3 and 5).
            big.stickers.append(
                stickerRoutesStill(QStringLiteral("rainbow %1").arg(i + 1), QStringLiteral("🌈"), colour, i));
        }
    }
    catalog.addPack(backend, big);

    // The shapes go in last and so come first in the user's list. Seeding the same user again with
    // these packs would add new ones, as addPack does not look for duplicates.
    for (const QString &user : installFor) {
        catalog.install(user, facesId);
        catalog.install(user, shapesId);
    }
}

void seedStickerStorePacks(Backend &backend, int count)
{
    StickerCatalog &catalog = backend.stickers();
    const char *names[] = {"Pastel", "Ocean", "Forest", "Desert", "Candy", "Autumn", "Winter", "Neon"};
    for (int i = 0; i < count; ++i) {
        // The number goes up after each round of eight names, which keeps them distinct: i = 0
        // gives "Pastel Moods 1" and i = 9 "Ocean Moods 2".
        const QString name =
            QStringLiteral("%1 Moods %2").arg(QString::fromLatin1(names[i % 8])).arg(i / 8 + 1);
        // Every third pack has no description, so the store shows its sticker count instead.
        StickerCatalog::NewPack pack{
            name, i % 3 == 2 ? QString() : QStringLiteral("Two small faces in %1 tones").arg(name), {}, 0};
        for (int j = 0; j < kStorePackStickers; ++j) {
            // The second sticker's hue is 60 degrees on from the first: 37 and 97 for i = 1.
            const QColor colour = QColor::fromHsv((i * 37 + j * 60) % 360, 150, 240);
            StickerCatalog::NewSticker sticker = stickerRoutesStill(
                QStringLiteral("%1 %2").arg(name).arg(j + 1), QStringLiteral("🙂"), colour, (i + j) % 6);
            sticker.bytes = paintStickerPng(colour, (i + j) % 6, kStorePackSide);
            pack.stickers.append(std::move(sticker));
        }
        catalog.addPack(backend, pack);
    }
}

namespace sticker_routes {

void install(RouteTable &routes, Backend &backend)
{
    // The handlers keep this pointer, so the backend must live as long as the routes.
    Backend *b = &backend;
    routes.add("GET", QStringLiteral("/sticker/mine"), Access::SignedIn, [b](const Call &call) {
        Json packs = Json::array();
        for (qint64 id : b->stickers().installedBy(call.userId)) {
            if (std::optional<Json> pack = b->stickers().packJson(id, call.userId)) {
                packs.push_back(std::move(*pack));
            }
        }
        return ServerReply::ok(std::move(packs));
    });
    routes.add("GET", QStringLiteral("/sticker/store"), Access::SignedIn, [b](const Call &call) {
        // A page below 1 counts as 1, and the size is held between 1 and 100, so odd query values
        // still get a list.
        const qint64 page = std::max<qint64>(1, stickerRoutesQueryInt(call, QStringLiteral("page"), 1));
        const qint64 size = std::clamp<qint64>(
            stickerRoutesQueryInt(call, QStringLiteral("page_size"), kDefaultStorePageSize), 1,
            kMaxStorePageSize);
        const QList<qint64> ids = b->stickers().packIds();
        Json list = Json::array();
        // With 45 packs and a size of 20, page 3 covers indexes 40 to 44 and has_more is false, as
        // 60 is not below 45. A page past the end gives an empty list.
        for (qint64 i = (page - 1) * size; i < std::min<qint64>(ids.size(), page * size); ++i) {
            // The id has just come from packIds(), so the pack is there and the result is used
            // without a check.
            list.push_back(*b->stickers().packJson(ids[i], call.userId, kStorePreviewCount));
        }
        return ServerReply::ok({{"list", std::move(list)}, {"has_more", page * size < ids.size()}});
    });
    routes.add("GET", QStringLiteral("/sticker/packs/:id"), Access::SignedIn, [b](const Call &call) {
        const std::optional<qint64> id = packIdOf(call);
        const std::optional<Json> pack = id ? b->stickers().packJson(*id, call.userId) : std::nullopt;
        return pack ? ServerReply::ok(*pack) : noSuchPack();
    });
    routes.add("POST", QStringLiteral("/sticker/packs/:id/install"), Access::SignedIn, [b](const Call &call) {
        const std::optional<qint64> id = packIdOf(call);
        // The id is tested first, so it is read only when there is one. A repeated install is
        // answered as a success too.
        return id && b->stickers().install(call.userId, *id) ? ServerReply::ok() : noSuchPack();
    });
    routes.add("DELETE", QStringLiteral("/sticker/packs/:id/install"), Access::SignedIn,
               [b](const Call &call) {
                   const std::optional<qint64> id = packIdOf(call);
                   // Removing a pack the user does not have is a success as well; 404 is for a bad
                   // or unknown id.
                   return id && b->stickers().uninstall(call.userId, *id) ? ServerReply::ok() : noSuchPack();
               });
}

} // namespace sticker_routes
} // namespace nimbrel::server
