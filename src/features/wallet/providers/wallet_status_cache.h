#pragma once

// The last known record of each red packet and transfer, so that a card shows it at once when it
// comes back on screen and a card whose record can no longer change never asks the server again:
//
//   WalletStatusCache &cache = ref.read(walletStatusCacheProvider);
//   cache.cacheRedPacket(fetched);                       // memory, then the preference store
//   if (auto known = cache.getCachedRedPacket(id)) ...   // memory only
//   auto stored = co_await cache.getCachedRedPacketAsync(id);   // memory, else the preference store
//   cache.invalidateRedPacket(id);                       // after a claim
//
// Entries belong to the signed-in user: the memory keys and the preference keys
// ("rp_status_<uuid>_<id>", "tf_status_<uuid>_<id>") carry the user's uuid, nothing is read or
// written while nobody is signed in, and the cache belongs to the account session (sign-out and an
// expired session drop it with its memory), so another account on this computer never sees the
// first one's claims. The cache keeps JSON texts; a lookup decodes them,
// and a text that does not decode counts as absent. Preference writes and removals start without
// waiting, in the order of the calls.

#include "core/state/provider.h"
#include "features/wallet/models/red_packet_info.h"
#include "features/wallet/models/transfer_info.h"

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace nimbrel {

enum class WalletRecordKind { RedPacket, Transfer };

// The JSON text of a record as the cache and the cards compare it (decoded, then written in the
// record's key order); none when the text is not a record of that kind.
std::optional<QString> canonicalWalletText(WalletRecordKind kind, const QString &json);
// The record can no longer change (a finished or expired packet; an accepted, returned or expired
// transfer). A text that does not decode is not final.
bool isFinalWalletText(WalletRecordKind kind, const QString &json);

class WalletStatusCache {
public:
    static constexpr const char *kRedPacketKeyPrefix = "rp_status_";
    static constexpr const char *kTransferKeyPrefix = "tf_status_";

    WalletStatusCache() = default;

    void cacheRedPacket(const RedPacketInfo &info);
    std::optional<RedPacketInfo> getCachedRedPacket(const QString &id) const;
    QCoro::Task<std::optional<RedPacketInfo>> getCachedRedPacketAsync(QString id);
    void invalidateRedPacket(const QString &id);

    void cacheTransfer(const TransferInfo &info);
    std::optional<TransferInfo> getCachedTransfer(const QString &id) const;
    QCoro::Task<std::optional<TransferInfo>> getCachedTransferAsync(QString id);
    void invalidateTransfer(const QString &id);

    // The same by kind, on JSON texts.
    void cacheText(WalletRecordKind kind, const QString &id, const QString &json);
    std::optional<QString> cachedText(WalletRecordKind kind, const QString &id) const;
    QCoro::Task<std::optional<QString>> cachedTextAsync(WalletRecordKind kind, QString id);
    void invalidate(WalletRecordKind kind, const QString &id);

    // Forgets every entry held in memory (the preference keys stay, under their user).
    void clearMemory();
    qsizetype memoryEntries() const { return m_memory.size(); }

    // The preference key of a record of a user.
    static QString preferenceKey(WalletRecordKind kind, const QString &userUuid, const QString &id);

    // Who the entries belong to now: the signed-in user's uuid, empty when nobody is signed in.
    // Tests may give another source; an empty function restores the signed-in user.
    void setOwnerSource(std::function<QString()> source);

private:
    QString owner() const;
    static QString memoryKey(WalletRecordKind kind, const QString &owner, const QString &id);

    QHash<QString, QString> m_memory; // kind, owner and id -> JSON text
    std::function<QString()> m_ownerSource;
};

extern const Provider<WalletStatusCache> walletStatusCacheProvider;

// The cache of the signed-in account's session; none in a process without a container (a card
// built on its own keeps nothing, as it would with nobody signed in).
WalletStatusCache *currentWalletStatusCache();

} // namespace nimbrel
