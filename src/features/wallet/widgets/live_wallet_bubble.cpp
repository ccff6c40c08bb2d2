/*
 * Keeps one wallet card in step with its record by moving JSON text from the memory cache, the
 * stored cache or the server into m_live, which then takes the place of the message's text. The
 * start, the refresh signal and the closing of the detail sheet all end in fetch, where m_fetching
 * lets one request through at a time. A new text is stored first, then drawn by the subclass, then
 * announced with recordShown. Each coroutine guards the card with a QPointer, because the widget
 * can be destroyed while it waits.
 */
#include "features/wallet/widgets/live_wallet_bubble.h"

#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/check.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "core/utils/owned_delay.h"
#include "core/widgets/modal_route.h"
#include "features/chat/providers/wallet_bubble_refresh_notifier.h"
#include "features/wallet/services/wallet_service.h"

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kLiveWalletBubbleArea = u"Wallet";

// FNV-1a over the id's UTF-16 code units: stable across runs, unlike the seeded qHash.
quint32 stableHash(const QString &text)
{
    constexpr quint32 kOffsetBasis = 2166136261u;
    constexpr quint32 kPrime = 16777619u;
    quint32 hash = kOffsetBasis;
    for (const QChar c : text) {
        // The product wraps modulo 2^32, which the hash relies on; unsigned arithmetic makes that
        // well defined.
        hash = (hash ^ c.unicode()) * kPrime;
    }
    return hash;
}

// The server's record of this id as a JSON text; none for any failure, for a reply without a
// record and for a record of another id.
QCoro::Task<std::optional<QString>> fetchRecordText(WalletRecordKind kind, QString id)
{
    if (kind == WalletRecordKind::RedPacket) {
        auto fetching = fetchRedPacket(id);
        const WalletRecordFetch<RedPacketInfo> fetched = co_await fetching;
        // Writing the record back through toJson puts the reply in the same form as the message's
        // text, so fetch can compare the two as plain strings.
        co_return fetched.record ? std::optional<QString>(dumpJsonText(fetched.record->toJson()))
                                 : std::nullopt;
    }
    auto fetching = fetchTransfer(id);
    const WalletRecordFetch<TransferInfo> fetched = co_await fetching;
    co_return fetched.record ? std::optional<QString>(dumpJsonText(fetched.record->toJson())) : std::nullopt;
}

} // namespace

LiveWalletBubble::LiveWalletBubble(WalletRecordKind kind, QString parsedJson, QString id, bool isMe,
                                   QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_parsed(std::move(parsedJson))
    , m_id(std::move(id))
    , m_isMe(isMe)
{
    setObjectName(kind == WalletRecordKind::RedPacket ? u"liveRedPacketBubble"_s : u"liveTransferBubble"_s);
}

LiveWalletBubble::~LiveWalletBubble() = default;

std::chrono::milliseconds LiveWalletBubble::firstFetchDelay(const QString &id)
{
    // The remainder is unsigned, so it stays within 0 to 799. A hash of 4000000123 leaves 123,
    // which gives a wait of 323 ms.
    return kFirstFetchDelay + std::chrono::milliseconds(stableHash(id) % quint32(kFetchSpreadMs));
}

void LiveWalletBubble::setFace(QWidget *face)
{
    m_face = face;
    m_face->setParent(this);
    m_face->move(0, 0);
    // The card takes the size the face has at this moment, so the face must be sized before it is
    // passed in.
    setFixedSize(m_face->size());
}

QSize LiveWalletBubble::sizeHint() const
{
    return m_face ? m_face->size() : QWidget::sizeHint();
}

void LiveWalletBubble::begin()
{
    // A QCoro task runs at once up to its first suspension, so a record in memory is drawn inside
    // this call. It therefore belongs in the subclass constructor, after setFace, where showRecord
    // already reaches the override.
    spawn(kLiveWalletBubbleArea, start());
}

void LiveWalletBubble::setLive(const QString &json)
{
    m_live = json;
    m_liveFinal = isFinalWalletText(m_kind, json);
}

void LiveWalletBubble::makeLive(const QString &json)
{
    // Must precede showRecord: the overrides ignore their argument and read shownJson, which would
    // still return the old text.
    setLive(json);
    showRecord(json);
    Q_EMIT recordShown();
}

bool LiveWalletBubble::shownIsFinal() const
{
    // Only a record of the server (cached or fetched) can end the fetching.
    return m_live && m_liveFinal;
}

QCoro::Task<> LiveWalletBubble::start()
{
    const QPointer<LiveWalletBubble> self(this);
    if (WalletStatusCache *cache = currentWalletStatusCache()) {
        if (std::optional<QString> known = cache->cachedText(m_kind, m_id)) {
            makeLive(*known);
        }
    }
    NIMBREL_CHECK(hasProviderContainer(), co_return );
    // Listening starts before the first wait, so a refresh that comes during the store read or the
    // delay is not missed.
    m_refresh = providerContainer().listen(walletBubbleRefreshProvider, [this](quint64) { onRefresh(); });
    if (shownIsFinal()) {
        co_return;
    }
    WalletStatusCache *cache = currentWalletStatusCache();
    if (!m_live && cache) {
        auto reading = cache->cachedTextAsync(m_kind, m_id);
        std::optional<QString> stored = co_await reading;
        if (!self) {
            co_return;
        }
        if (stored) {
            makeLive(*stored);
            if (shownIsFinal()) {
                co_return;
            }
        }
    }
    auto waiting = ownedDelay(firstFetchDelay(m_id), this);
    co_await waiting;
    if (!self) {
        co_return;
    }
    auto fetching = fetch();
    co_await fetching;
}

void LiveWalletBubble::fetchStatus()
{
    spawn(kLiveWalletBubbleArea, fetch());
}

QCoro::Task<> LiveWalletBubble::fetch()
{
    if (m_fetching) {
        co_return;
    }
    // An id the message did not give names nothing to ask for; the card stays as it is.
    if (m_id.isEmpty()) {
        co_return;
    }
    // Set before the wait so that a second caller returns early. It is cleared on success and
    // failure alike, or the card could not ask again.
    m_fetching = true;
    const QPointer<LiveWalletBubble> self(this);
    const QString id = m_id;
    auto fetching = fetchRecordText(m_kind, id);
    const std::optional<QString> fetched = co_await fetching;
    if (!self) {
        co_return;
    }
    m_fetching = false;
    if (!fetched) {
        co_return;
    }
    if (WalletStatusCache *cache = currentWalletStatusCache()) {
        cache->cacheText(m_kind, id, *fetched);
    }
    // The left side is the server's text; the right side is the message's text until a live record
    // exists.
    if (*fetched != shownJson()) {
        makeLive(*fetched);
    } else {
        // The same record, now the server's: nothing to redraw, but it may end the fetching.
        setLive(*fetched);
    }
}

void LiveWalletBubble::onRefresh()
{
    if (!shownIsFinal()) {
        fetchStatus();
    }
}

ModalRoute *LiveWalletBubble::tap()
{
    ModalRoute *route = openSheet();
    if (route) {
        spawn(kLiveWalletBubbleArea, fetchAfterSheet(route));
    }
    return route;
}

QCoro::Task<> LiveWalletBubble::fetchAfterSheet(ModalRoute *route)
{
    const QPointer<LiveWalletBubble> self(this);
    auto closing = route->result();
    co_await closing;
    if (!self) {
        co_return;
    }
    // Shares the guard in fetch, so no second request goes out if one is running when the sheet
    // closes.
    auto fetching = fetch();
    co_await fetching;
}

} // namespace nimbrel
