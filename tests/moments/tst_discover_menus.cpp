/*
 * Tests how Discover menu entries are parsed, grouped and given an icon, then how their notifier
 * combines a stored copy with the server's list. The parsing, grouping and icon tests call the
 * model directly, two of them driven by data tables. The notifier tests each build a signed-in
 * account, steer the reply of the local server, and run load() on the notifier read from the
 * account's container. Where the moment before the answer matters, the reply is held back, the
 * state is checked, and only then is the reply released. What was saved is checked through the
 * recording preference store.
 */
#include "support/recording_preference_store.h"
#include "support/server/moment_routes.h"
#include "support/server/server_reply.h"
#include "support/signed_in_account.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/state/provider_container.h>
#include <core/utils/json.h>
#include <features/moments/models/discover_menu.h>
#include <features/moments/providers/discover_menu_provider.h>

#include <QTest>

#include <algorithm>

#include <QCoroTask>

using namespace Qt::StringLiterals;

using nimbrel::DiscoverLinkType;
using nimbrel::DiscoverMenu;
using nimbrel::DiscoverMenuNotifier;
using nimbrel::Json;
using nimbrel::server::ServerReply;
using nimbrel::test::RecordingPreferenceStore;
using nimbrel::test::SignedInAccount;

// The data tables hold this enum in a typed column, which relies on Qt's meta-type system. The
// macro specialises a template, so it has to stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(DiscoverLinkType)

namespace {

const QString kMenus = u"/app/discover-menus"_s;

// The default title and link are both non-empty, so an entry built here survives the notifier's
// filtering unless a test passes an empty title.
DiscoverMenu entry(qint64 id, qint64 group, const QString &title = u"Entry"_s)
{
    return {.id = id, .title = title, .link = u"/scan"_s, .groupNo = group};
}

// Precondition: a preference store is registered and it is a RecordingPreferenceStore. The
// static_cast does not check this at run time.
RecordingPreferenceStore &discoverMenusPreferences()
{
    return *static_cast<RecordingPreferenceStore *>(nimbrel::platform().find<nimbrel::PreferenceStore>());
}

// Keeps the order of the entries, so comparing the result checks sequence as well as membership.
QList<qint64> discoverMenusIdsOf(const QList<DiscoverMenu> &entries)
{
    QList<qint64> ids;
    for (const DiscoverMenu &e : entries) {
        ids.append(e.id);
    }
    return ids;
}

} // namespace

// The Discover menu's entries: reading them, grouping, the icon each shows, and the holder's cache
// and refresh against the local server.
class TestDiscoverMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two by name: the _data slot fills the table, then the slot without the
    // suffix runs once per row.
    void readsAnEntry_data();
    void readsAnEntry();
    void cacheFormReadsBack();
    void groupsInAscendingOrder();
    void shownIcon_data();
    void shownIcon();
    void cacheThenServer();
    void failedRefreshKeepsTheEntries();
    void demoEntriesOfEachType();
    void disposedHolderIgnoresItsAnswer();
};

// The rows fix the fallbacks: a missing id reads as 0, a missing or null group as 1, and a missing
// or unknown type as Url. Fractions are cut rather than rounded, so 7.9 gives 7 and 2.7 gives 2.
void TestDiscoverMenus::readsAnEntry_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<DiscoverLinkType>("type");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("group");
    QTest::newRow("route") << Json{{"id", 4}, {"link_type", "route"}, {"group_no", 3}}
                           << DiscoverLinkType::Route << qint64(4) << qint64(3);
    QTest::newRow("external, decimals truncated")
        << Json{{"id", 7.9}, {"link_type", "external"}, {"group_no", 2.5}} << DiscoverLinkType::External
        << qint64(7) << qint64(2);
    QTest::newRow("no type, no group")
        << Json{{"title", "A"}} << DiscoverLinkType::Url << qint64(0) << qint64(1);
    QTest::newRow("type name in capitals") << Json{{"id", 2}, {"link_type", "URL"}, {"group_no", 2.7}}
                                           << DiscoverLinkType::Url << qint64(2) << qint64(2);
    QTest::newRow("no link_type") << Json{{"id", 3}, {"link", "/scan"}, {"group_no", 2}}
                                  << DiscoverLinkType::Url << qint64(3) << qint64(2);
    QTest::newRow("unknown type, null group") << Json{{"link_type", "app"}, {"group_no", nullptr}}
                                              << DiscoverLinkType::Url << qint64(0) << qint64(1);
}

void TestDiscoverMenus::readsAnEntry()
{
    QFETCH(Json, json);
    const std::optional<DiscoverMenu> menu = DiscoverMenu::fromJson(json);
    QVERIFY(menu);
    QTEST(menu->linkType, "type");
    QTEST(menu->id, "id");
    QTEST(menu->groupNo, "group");
    // A field that is present with the wrong type rejects the whole entry, unlike a missing one,
    // which gets a default. Numeric text such as "4" is not converted.
    QVERIFY(!DiscoverMenu::fromJson({{"title", 5}}));
    QVERIFY(!DiscoverMenu::fromJson({{"id", "4"}}));
    QVERIFY(!DiscoverMenu::fromJson({{"group_no", "2"}}));
}

void TestDiscoverMenus::cacheFormReadsBack()
{
    const DiscoverMenu menu{.id = 9,
                            .title = u"Help"_s,
                            .icon = u"builtin:knowledge"_s,
                            .linkType = DiscoverLinkType::External,
                            .link = u"mailto:a@b.c"_s,
                            .groupNo = 4,
                            .sort = 2};
    // The written name is checked on its own because the round trip below would also pass with any
    // other spelling that both directions agreed on.
    QCOMPARE(menu.toJson()["link_type"], Json("external"));
    QCOMPARE(DiscoverMenu::fromJson(menu.toJson()), std::optional(menu));
}

void TestDiscoverMenus::groupsInAscendingOrder()
{
    // Groups 3, 1, 2, 1 come out as 1, 2, 3. Entries 2 and 4 share group 1 and keep their input
    // order.
    const QList<DiscoverMenu> entries = {entry(1, 3), entry(2, 1), entry(3, 2), entry(4, 1)};
    const QList<nimbrel::DiscoverMenuGroup> groups = nimbrel::groupDiscoverMenus(entries);
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0].groupNo, 1);
    QCOMPARE(discoverMenusIdsOf(groups[0].entries), QList<qint64>({2, 4}));
    QCOMPARE(discoverMenusIdsOf(groups[1].entries), QList<qint64>({3}));
    QCOMPARE(discoverMenusIdsOf(groups[2].entries), QList<qint64>({1}));
    QVERIFY(nimbrel::groupDiscoverMenus({}).isEmpty());
}

// An empty optional in the last column means no key is expected, which is the case when the icon
// is a picture path.
void TestDiscoverMenus::shownIcon_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<DiscoverLinkType>("type");
    QTest::addColumn<QString>("link");
    QTest::addColumn<std::optional<QString>>("shown");
    // Wraps the literal in the exact type of the "shown" column, since Qt Test requires each
    // streamed value to match its column's type.
    const auto key = [](const char16_t *k) { return std::optional<QString>(QString::fromUtf16(k)); };
    QTest::newRow("builtin wallet") << u"builtin:wallet"_s << DiscoverLinkType::Url << u"x"_s
                                    << key(u"wallet");
    // An unrecognised builtin name falls back to the choice made from type and link, here a route
    // to "/wallet".
    QTest::newRow("unknown builtin") << u"builtin:rocket"_s << DiscoverLinkType::Route << u"/wallet"_s
                                     << key(u"wallet");
    QTest::newRow("builtin: alone") << u"builtin:"_s << DiscoverLinkType::Url << u"x"_s << key(u"link");
    QTest::newRow("empty, /scan") << QString() << DiscoverLinkType::Route << u"/scan"_s << key(u"qr_scan");
    // The path must match in full: "/scanner" begins with "/scan" but gets the general route icon
    // instead of qr_scan.
    QTest::newRow("empty, /scanner") << QString() << DiscoverLinkType::Route << u"/scanner"_s
                                     << key(u"mini_app");
    QTest::newRow("empty, /search-users")
        << QString() << DiscoverLinkType::Route << u"/search-users"_s << key(u"user_plus");
    QTest::newRow("empty, external") << QString() << DiscoverLinkType::External << u"tel:1"_s
                                     << key(u"open_link");
    QTest::newRow("a picture") << u"/uploads/icon.png"_s << DiscoverLinkType::Url << u"x"_s
                               << std::optional<QString>();
}

void TestDiscoverMenus::shownIcon()
{
    QFETCH(QString, icon);
    QFETCH(DiscoverLinkType, type);
    QFETCH(QString, link);
    const DiscoverMenu menu{.title = u"t"_s, .icon = icon, .linkType = type, .link = link};
    QTEST(nimbrel::discoverShownIconKey(menu), "shown");
    // Pins the size of the key set, so adding or removing an icon key means updating this number.
    QCOMPARE(nimbrel::discoverIconKeys().size(), 24);
}

void TestDiscoverMenus::cacheThenServer()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    // Entry 7 has an empty title, which would be dropped from a server answer, and the 5 is not an
    // object.
    const Json cached = Json::array({entry(7, 1, QString()).toJson(), 5});
    discoverMenusPreferences().seed(DiscoverMenuNotifier::kCacheKey.toString(),
                                    nimbrel::dumpJsonText(cached));
    account.server()->override("GET", kMenus, ServerReply::hang(), 1);
    DiscoverMenuNotifier &menus = account.container().read(nimbrel::discoverMenuProvider);
    // A QCoro task starts running at once and returns at its first suspension, so the cached
    // entries can be checked before the task is awaited.
    QCoro::Task<> loading = menus.load();
    // The cache shows at once, unfiltered; what is not an object is left out.
    QCOMPARE(discoverMenusIdsOf(menus.state()), QList<qint64>({7}));
    QVERIFY(account.server().waitForHanging());
    // Of the four objects, the one with an empty title and the one without a link are dropped.
    // Entries 1 and 3 stay in server order, although their groups are 2 and 1.
    account.server()->releaseHanging(ServerReply::ok(Json::array({entry(1, 2).toJson(),
                                                                  entry(2, 1, QString()).toJson(),
                                                                  {{"title", "No link"}},
                                                                  entry(3, 1).toJson()})));
    QCoro::waitFor(loading);
    QCOMPARE(discoverMenusIdsOf(menus.state()), QList<qint64>({1, 3}));
    account.settle();
    const std::optional<Json> stored = nimbrel::parseJson(
        discoverMenusPreferences().value(DiscoverMenuNotifier::kCacheKey.toString()).toString().toUtf8());
    QVERIFY(stored);
    // The filtered list is what gets saved, not the raw answer.
    QCOMPARE(*stored, Json::array({entry(1, 2).toJson(), entry(3, 1).toJson()}));

    // The cache is read once in the holder's life.
    discoverMenusPreferences().seed(DiscoverMenuNotifier::kCacheKey.toString(), u"[]"_s);
    // Holding the answer back exposes the state before it arrives. Had load() read the newly
    // seeded empty array, entries 1 and 3 would already be gone.
    account.server()->override("GET", kMenus, ServerReply::hang(), 1);
    QCoro::Task<> again = menus.load();
    QCOMPARE(discoverMenusIdsOf(menus.state()), QList<qint64>({1, 3}));
    QVERIFY(account.server().waitForHanging());
    // An empty array is a valid answer and clears the list, unlike the failed replies in the next
    // test.
    account.server()->releaseHanging(ServerReply::ok(Json::array()));
    QCoro::waitFor(again);
    QVERIFY(menus.state().isEmpty());
}

void TestDiscoverMenus::failedRefreshKeepsTheEntries()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    discoverMenusPreferences().seed(DiscoverMenuNotifier::kCacheKey.toString(),
                                    nimbrel::dumpJsonText(Json::array({entry(4, 1).toJson()})));
    DiscoverMenuNotifier &menus = account.container().read(nimbrel::discoverMenuProvider);
    // Two kinds of bad answer: an error status, and a success whose body is an object instead of
    // an array. Both go to the same notifier, so entry 4 has to survive them in turn.
    for (const ServerReply &reply :
         {ServerReply::failure(500, 500, u"down"_s), ServerReply::ok(Json::object())}) {
        account.server()->override("GET", kMenus, reply, 1);
        QCoro::waitFor(menus.load());
        QCOMPARE(discoverMenusIdsOf(menus.state()), QList<qint64>({4}));
    }
}

void TestDiscoverMenus::demoEntriesOfEachType()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    DiscoverMenuNotifier &menus = account.container().read(nimbrel::discoverMenuProvider);
    QCoro::waitFor(menus.load());
    // No reply is overridden here, so these checks depend on the test server's own menu data and
    // must change along with it.
    for (const DiscoverLinkType type :
         {DiscoverLinkType::Route, DiscoverLinkType::Url, DiscoverLinkType::External}) {
        QVERIFY(std::any_of(menus.state().begin(), menus.state().end(),
                            [type](const DiscoverMenu &menu) { return menu.linkType == type; }));
    }
    const QList<nimbrel::DiscoverMenuGroup> groups = nimbrel::groupDiscoverMenus(menus.state());
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].entries[0].title, u"Scan"_s);
    // The entry without a link is left out.
    QVERIFY(std::none_of(menus.state().begin(), menus.state().end(),
                         [](const DiscoverMenu &menu) { return menu.link.isEmpty(); }));
}

void TestDiscoverMenus::disposedHolderIgnoresItsAnswer()
{
    SignedInAccount account;
    QVERIFY(account.isReady());
    account.server()->override("GET", kMenus, ServerReply::hang(), 1);
    QCoro::Task<> loading = account.container().read(nimbrel::discoverMenuProvider).load();
    // The request must have reached the server before the holder is discarded, otherwise the test
    // would not cover an answer that arrives late.
    QVERIFY(account.server().waitForHanging());
    account.container().discard(nimbrel::discoverMenuProvider);
    // Taken after the discard, so earlier writes do not count and only one caused by the late
    // answer would change the number.
    const int writesBefore = int(discoverMenusPreferences().writes().size());
    account.server()->releaseHanging(ServerReply::ok(Json::array({entry(1, 1).toJson()})));
    QCoro::waitFor(loading);
    // Settling before the count gives a late write the chance to show up.
    account.settle();
    QCOMPARE(int(discoverMenusPreferences().writes().size()), writesBefore);
    QVERIFY(!discoverMenusPreferences().value(DiscoverMenuNotifier::kCacheKey.toString()).isValid());
}

// The test class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it for the test to link.
NIMBREL_TEST_MAIN(TestDiscoverMenus)
#include "tst_discover_menus.moc"
