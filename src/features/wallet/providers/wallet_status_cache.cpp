/*
 * Keeps the JSON texts of red packets and transfers in two places, a hash in memory and the
 * platform's preference store, both keyed by kind, owner and id. The typed methods turn records
 * into text and back and hand on to the methods by kind, which ask for the owner anew at each
 * call. Writing fills the memory first and then starts a store write; an awaited lookup tries the
 * memory, then the store, and fills the memory from it. Texts are kept as given and brought to one
 * form on the way out, so a text that does not decode shows up at lookup, not at writing.
 */
#include "features/wallet/providers/wallet_status_cache.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preference_store.h"
#include "core/services/api/auth_service.h"
#include "core/state/account_session.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/json.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kWalletStatusCacheArea = u"Wallet";

PreferenceStore *walletStatusCachePreferences()
{
    NIMBREL_CHECK(hasPlatform(), return nullptr);
    return platform().find<PreferenceStore>();
}

// Empty unless the auth state is authenticated and also holds a user. The methods by kind take an
// empty owner as nobody signed in and touch neither the memory nor the store.
QString walletStatusCacheSignedInUser()
{
    NIMBREL_CHECK(hasProviderContainer(), return {});
    const AuthService *auth = providerContainer().find(authServiceProvider);
    if (!auth || !auth->state().isAuthenticated() || !auth->state().user) {
        return {};
    }
    return auth->state().user->uuid;
}

// No text, text that is not JSON, and JSON that the record type refuses all end as none, so
// callers have one case to handle.
template <typename Info> std::optional<Info> decodeText(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const std::optional<Json> json = parseJson(text->toUtf8());
    return json ? Info::fromJson(*json) : std::nullopt;
}

} // namespace

// Two texts of one record that differ only in spacing or key order come out equal, so the results
// can be compared as plain strings.
std::optional<QString> canonicalWalletText(WalletRecordKind kind, const QString &json)
{
    const std::optional<Json> parsed = parseJson(json.toUtf8());
    if (!parsed) {
        return std::nullopt;
    }
    if (kind == WalletRecordKind::RedPacket) {
        const std::optional<RedPacketInfo> info = RedPacketInfo::fromJson(*parsed);
        return info ? std::optional<QString>(dumpJsonText(info->toJson())) : std::nullopt;
    }
    const std::optional<TransferInfo> info = TransferInfo::fromJson(*parsed);
    return info ? std::optional<QString>(dumpJsonText(info->toJson())) : std::nullopt;
}

bool isFinalWalletText(WalletRecordKind kind, const QString &json)
{
    if (kind == WalletRecordKind::RedPacket) {
        const std::optional<RedPacketInfo> info = decodeText<RedPacketInfo>(json);
        return info && info->isFinal();
    }
    const std::optional<TransferInfo> info = decodeText<TransferInfo>(json);
    return info && info->isFinal();
}

const Provider<WalletStatusCache> walletStatusCacheProvider(
    [](Ref &ref) {
        // The watch ties the cache to the account session: a new session gets a new object with an
        // empty memory.
        ref.watch(accountSessionProvider);
        return std::make_unique<WalletStatusCache>();
    },
    "walletStatusCache");

WalletStatusCache *currentWalletStatusCache()
{
    NIMBREL_CHECK(hasProviderContainer(), return nullptr);
    return &providerContainer().read(walletStatusCacheProvider);
}

void WalletStatusCache::setOwnerSource(std::function<QString()> source)
{
    m_ownerSource = std::move(source);
}

QString WalletStatusCache::owner() const
{
    return m_ownerSource ? m_ownerSource() : walletStatusCacheSignedInUser();
}

// User "u1" and packet "42" give "rp_status_u1_42". Stored entries are found by this exact text,
// so another prefix or order would leave those already written out of reach.
QString WalletStatusCache::preferenceKey(WalletRecordKind kind, const QString &userUuid, const QString &id)
{
    const char *prefix = kind == WalletRecordKind::RedPacket ? kRedPacketKeyPrefix : kTransferKeyPrefix;
    return QString::fromLatin1(prefix) + userUuid + u'_' + id;
}

QString WalletStatusCache::memoryKey(WalletRecordKind kind, const QString &owner, const QString &id)
{
    // The owner is a uuid and never holds a line break, so no two pairs share a key.
    return (kind == WalletRecordKind::RedPacket ? u"rp\n"_s : u"tf\n"_s) + owner + u'\n' + id;
}

void WalletStatusCache::cacheText(WalletRecordKind kind, const QString &id, const QString &json)
{
    const QString user = owner();
    if (user.isEmpty() || id.isEmpty()) {
        return;
    }
    // The memory is filled before the store write starts, so a lookup right after this call finds
    // the record without waiting. With no preference store the entry lives in memory alone.
    m_memory.insert(memoryKey(kind, user, id), json);
    if (PreferenceStore *prefs = walletStatusCachePreferences()) {
        spawn(kWalletStatusCacheArea, prefs->setString(preferenceKey(kind, user, id), json));
    }
}

std::optional<QString> WalletStatusCache::cachedText(WalletRecordKind kind, const QString &id) const
{
    const QString user = owner();
    if (user.isEmpty()) {
        return std::nullopt;
    }
    const auto it = m_memory.constFind(memoryKey(kind, user, id));
    if (it == m_memory.cend()) {
        return std::nullopt;
    }
    return canonicalWalletText(kind, *it);
}

QCoro::Task<std::optional<QString>> WalletStatusCache::cachedTextAsync(WalletRecordKind kind, QString id)
{
    // A memory entry that does not decode counts as a miss here, so the store still gets its turn.
    if (std::optional<QString> known = cachedText(kind, id)) {
        co_return known;
    }
    const QString user = owner();
    PreferenceStore *prefs = walletStatusCachePreferences();
    if (user.isEmpty() || !prefs) {
        co_return std::nullopt;
    }
    // The read is not awaited, so the body has no suspension point between taking the user and
    // filling the memory; both keys belong to the same user.
    const PrefRead<QString> stored = prefs->getString(preferenceKey(kind, user, id));
    if (!stored.value) {
        co_return std::nullopt;
    }
    std::optional<QString> text = canonicalWalletText(kind, *stored.value);
    if (text) {
        // The text goes in as stored, and only once it has decoded; cachedText brings it to the
        // common form again at each lookup.
        m_memory.insert(memoryKey(kind, user, id), *stored.value);
    }
    co_return text;
}

void WalletStatusCache::invalidate(WalletRecordKind kind, const QString &id)
{
    const QString user = owner();
    if (user.isEmpty()) {
        return;
    }
    // Both copies must go. With the memory entry alone removed, the next cachedTextAsync would
    // read the old record from the store and put it back.
    m_memory.remove(memoryKey(kind, user, id));
    if (PreferenceStore *prefs = walletStatusCachePreferences()) {
        spawn(kWalletStatusCacheArea, prefs->remove(preferenceKey(kind, user, id)));
    }
}

void WalletStatusCache::clearMemory()
{
    m_memory.clear();
}

void WalletStatusCache::cacheRedPacket(const RedPacketInfo &info)
{
    cacheText(WalletRecordKind::RedPacket, info.id, dumpJsonText(info.toJson()));
}

std::optional<RedPacketInfo> WalletStatusCache::getCachedRedPacket(const QString &id) const
{
    return decodeText<RedPacketInfo>(cachedText(WalletRecordKind::RedPacket, id));
}

QCoro::Task<std::optional<RedPacketInfo>> WalletStatusCache::getCachedRedPacketAsync(QString id)
{
    auto reading = cachedTextAsync(WalletRecordKind::RedPacket, std::move(id));
    co_return decodeText<RedPacketInfo>(co_await reading);
}

void WalletStatusCache::invalidateRedPacket(const QString &id)
{
    invalidate(WalletRecordKind::RedPacket, id);
}

void WalletStatusCache::cacheTransfer(const TransferInfo &info)
{
    cacheText(WalletRecordKind::Transfer, info.id, dumpJsonText(info.toJson()));
}

std::optional<TransferInfo> WalletStatusCache::getCachedTransfer(const QString &id) const
{
    return decodeText<TransferInfo>(cachedText(WalletRecordKind::Transfer, id));
}

QCoro::Task<std::optional<TransferInfo>> WalletStatusCache::getCachedTransferAsync(QString id)
{
    auto reading = cachedTextAsync(WalletRecordKind::Transfer, std::move(id));
    co_return decodeText<TransferInfo>(co_await reading);
}

void WalletStatusCache::invalidateTransfer(const QString &id)
{
    invalidate(WalletRecordKind::Transfer, id);
}

} // namespace nimbrel
