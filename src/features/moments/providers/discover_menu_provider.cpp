/*
 * Keeps the Discover menu entries in a notifier that is filled first from a preference and then
 * from the server. The first load() puts the cached list into the state before its request goes
 * out, so there is something to show while it runs. A readable answer then replaces the state and
 * is written back as the next cache; a failed one leaves both as they were.
 */
#include "features/moments/providers/discover_menu_provider.h"

#include "core/utils/json.h"

#include "core/platform/platform_service.h"
#include "core/platform/preference_store.h"
#include "core/services/api/api_client.h"
#include "core/state/provider_container.h"
#include "core/utils/async.h"
#include "core/utils/log.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kDiscoverMenuProviderArea = u"Discover";
const QString kMenusPath = u"/app/discover-menus"_s;

PreferenceStore *discoverMenuProviderPreferences()
{
    return platformService<PreferenceStore>();
}

// The object entries of a list that read; the others are left out.
QList<DiscoverMenu> entriesOf(const Json &list)
{
    QList<DiscoverMenu> entries;
    for (const Json &item : list) {
        if (std::optional<DiscoverMenu> entry =
                item.is_object() ? DiscoverMenu::fromJson(item) : std::nullopt) {
            entries.append(std::move(*entry));
        }
    }
    return entries;
}

// Takes its arguments by value because it is spawned and can outlive the writeCache() call that
// made them.
QCoro::Task<> storeCache(QPointer<PreferenceStore> store, QString text)
{
    if (!store) {
        co_return;
    }
    QCoro::Task<bool> writing = store->setString(DiscoverMenuNotifier::kCacheKey.toString(), text);
    if (!co_await writing) {
        log(kDiscoverMenuProviderArea, u"save menu cache failed"_s);
    }
}

} // namespace

DiscoverMenuNotifier::DiscoverMenuNotifier(Ref &ref)
    : m_ref(ref)
{
}

void DiscoverMenuNotifier::readCache()
{
    // Set before the read, so a missing or unreadable cache is not tried again by later load()
    // calls.
    m_cacheRead = true;
    const PreferenceStore *store = discoverMenuProviderPreferences();
    const QString text = store ? store->getString(kCacheKey.toString()).valueOr(QString()) : QString();
    const std::optional<Json> cached = text.isEmpty() ? std::nullopt : parseJson(text.toUtf8());
    if (cached && cached->is_array()) {
        setState(entriesOf(*cached));
    }
}

void DiscoverMenuNotifier::writeCache(const QList<DiscoverMenu> &entries)
{
    Json list = Json::array();
    for (const DiscoverMenu &entry : entries) {
        list.push_back(entry.toJson());
    }
    spawn(kDiscoverMenuProviderArea, storeCache(discoverMenuProviderPreferences(), dumpJsonText(list)));
}

QCoro::Task<> DiscoverMenuNotifier::load()
{
    if (isDisposed()) {
        co_return;
    }
    if (!m_cacheRead) {
        readCache();
    }
    const QPointer<DiscoverMenuNotifier> self(this);
    QCoro::Task<ApiResponse<Json>> request = m_ref.read(apiClientProvider).get(kMenusPath);
    const ApiResponse<Json> reply = co_await request;
    // The notifier may be gone after the wait; self is tested first because isDisposed() would
    // touch a deleted object.
    if (!self || isDisposed()) {
        co_return;
    }
    if (!reply.isSuccess() || !reply.data || !reply.data->is_array()) {
        log(kDiscoverMenuProviderArea, u"Load menus failed: "_s + reply.message.value_or(QString()));
        co_return;
    }
    QList<DiscoverMenu> entries;
    for (const DiscoverMenu &entry : entriesOf(*reply.data)) {
        // An entry needs both a title and a link: of three entries with one lacking a link, two
        // are shown and cached. An empty array is a valid answer too and clears the list.
        if (!entry.title.isEmpty() && !entry.link.isEmpty()) {
            entries.append(entry);
        }
    }
    setState(entries);
    writeCache(entries);
}

const Provider<DiscoverMenuNotifier>
    discoverMenuProvider([](Ref &ref) { return std::make_unique<DiscoverMenuNotifier>(ref); },
                         "discoverMenu");

} // namespace nimbrel
