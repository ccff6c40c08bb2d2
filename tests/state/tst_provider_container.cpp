/*
 * Checks how a provider container builds, shares, keeps, releases, disposes and rebuilds its
 * values. The providers only describe how a value is built; each test makes its own container, so
 * no value passes from one test to the next. Services and counters write their builds and
 * disposals to one shared journal, and the tests compare its order and counts. Tests of release
 * delays step a manual clock, declared before the container so that it outlives the container's
 * timers. Disposal and deletion are separate steps: a disposed value stays in memory until the
 * event loop turns, and several tests rely on that gap.
 */
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/state/provider_container.h>

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::FamilyOptions;
using nimbrel::FamilyProvider;
using nimbrel::FireImmediately;
using nimbrel::Millis;
using nimbrel::Notifier;
using nimbrel::Provider;
using nimbrel::ProviderContainer;
using nimbrel::Ref;
using nimbrel::Subscription;
using nimbrel::Watch;
using nimbrel::test::drainEvents;
using nimbrel::test::ScopedManualClock;

namespace {

// What the values of these tests went through, in order: "build:a", "dispose:a", "delete:a".
QStringList g_journal;

// A plain value (a service) that records its life.
class Service {
public:
    // The callback captures this and reads m_name, so it has to run while the service still
    // exists. The container disposes first and deletes later, which gives "dispose:a" before
    // "delete:a".
    Service(Ref &ref, QString name)
        : m_name(std::move(name))
    {
        g_journal << u"build:"_s + m_name;
        ref.onDispose([this] { g_journal << u"dispose:"_s + m_name; });
    }
    ~Service() { g_journal << u"delete:"_s + m_name; }

    QString name() const { return m_name; }

private:
    QString m_name;
};

struct CounterState {
    int count = 0;
    QString label;
    // Lets setState() recognise a write that changes nothing: setCount(0) on a count of 0 reaches
    // no listener.
    bool operator==(const CounterState &) const = default;
};

// Journals its build and disposal but not its deletion. Tests see the deletion through a QPointer
// instead, which turns null by itself.
class CounterNotifier : public Notifier<CounterState> {
    Q_OBJECT
public:
    CounterNotifier(Ref &ref, QString name)
        : m_name(std::move(name))
    {
        g_journal << u"build:"_s + m_name;
        ref.onDispose([this] { g_journal << u"dispose:"_s + m_name; });
        // Asked when a release delay runs out. While it returns true the release is put off by
        // another whole delay, up to the family's maxKeepAliveRenewals.
        ref.keepAliveWhile([this] { return m_pendingSend; });
    }

    // Both setters write a whole new state and copy the other field from the current one, so
    // changing the count keeps the label.
    void setCount(int count) { setState({count, state().label}); }
    void setLabel(const QString &label) { setState({state().count, label}); }
    // The flag is not part of the state, so setting it notifies nobody; it matters only when a
    // release is due.
    void setPendingSend(bool pending) { m_pendingSend = pending; }

private:
    QString m_name;
    bool m_pendingSend = false;
};

// A state without operator==: every write notifies.
struct Blob {
    int value = 0;
};

class BlobNotifier : public Notifier<Blob> {
    Q_OBJECT
public:
    void write(int value) { setState({value}); }
};

constexpr auto kConversationDelay = 30s;
// Comes on top of the first delay: an unwatched conversation whose send stays pending lasts at
// most 21 periods of 30 s, or 630 s.
constexpr int kMaxRenewals = 20;

const FamilyProvider<CounterNotifier, QString> conversationProvider(
    [](Ref &ref, const QString &id) { return std::make_unique<CounterNotifier>(ref, id); },
    FamilyOptions{.releaseDelay = kConversationDelay, .maxKeepAliveRenewals = kMaxRenewals}, "conversation");

// Twice the count of one conversation's counter.
class DoubledNotifier : public Notifier<int> {
    Q_OBJECT
public:
    DoubledNotifier(Ref &ref, const QString &id)
    {
        // The subscription belongs to this holder and keeps the source alive as long as the holder
        // lives. Firing immediately gives the first state during construction: a source count of 2
        // makes it 4 before anyone reads it.
        ref.listen(
            conversationProvider(id), [this](const CounterState &source) { setState(source.count * 2); },
            FireImmediately::Yes);
    }
};

const Provider<Service> aProvider([](Ref &ref) { return std::make_unique<Service>(ref, u"a"_s); }, "a");
// b depends on a, c on b: built a, b, c.
const Provider<Service> bProvider(
    [](Ref &ref) {
        // Comes before the Service is made, so "build:a" is journalled ahead of "build:b". The
        // dependency also puts the disposal of b before that of a.
        ref.watch(aProvider);
        return std::make_unique<Service>(ref, u"b"_s);
    },
    "b");
const Provider<Service> cProvider(
    [](Ref &ref) {
        ref.watch(bProvider);
        return std::make_unique<Service>(ref, u"c"_s);
    },
    "c");

const Provider<CounterNotifier>
    counterProvider([](Ref &ref) { return std::make_unique<CounterNotifier>(ref, u"counter"_s); }, "counter");
// Depends on the counter: rebuilt whenever the counter is invalidated.
const Provider<Service> counterUserProvider(
    [](Ref &ref) {
        ref.watch(counterProvider);
        return std::make_unique<Service>(ref, u"counterUser"_s);
    },
    "counterUser");

// Without renewals, a holder that reports a pending send is still released after a single delay.
FamilyOptions delayOf(qint64 ms, int renewals = 0)
{
    return FamilyOptions{.releaseDelay = Millis(ms), .maxKeepAliveRenewals = renewals};
}

// Builder for the families that tests declare with their own options. The key becomes the journal
// name, so key "chat-1" gives "build:chat-1".
std::unique_ptr<CounterNotifier> makeCounter(Ref &ref, const QString &id)
{
    return std::make_unique<CounterNotifier>(ref, id);
}

} // namespace

class TestProviderContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void buildsLazilyAndOnce();
    void disposesAndDeletesInReverseCreationOrder();
    void familyMemberIsReleasedAfterItsDelay_data();
    void familyMemberIsReleasedAfterItsDelay();
    void returningWatcherCancelsTheRelease();
    void neverReleasedMemberStaysUntilInvalidated();
    void renewsTheReleaseWhileStillNeeded_data();
    void renewsTheReleaseWhileStillNeeded();
    void returningWatcherResetsTheRenewals();
    void dependencyOfAHolderStaysWhileTheHolderLives();
    void derivedHolderFollowsItsSource();
    void invalidateMovesWatchersToANewValue();
    void invalidatedUnwatchedValueIsBuiltOnNextRead();
    void invalidatesOneMemberOrTheWholeFamily();
    void discardFamilyBuildsWatchedMembersOnlyWhenRead();
    void discardFamilyWhileDisposalCallbacksChangeIt();
    void listenCallsBackOnChangeOnly_data();
    void listenCallsBackOnChangeOnly();
    void selectCallsBackWhenItsPartChanges();
    void callbackMayEndItsOwnSubscription();
    void listenerMayInvalidateWhatItListensTo();
    void disposalCallbackMayReachItsOwnProvider();
    void setStateNotifiesOnlyRealChanges();
    void disposedValueIsDeletedOnTheNextTurn();
    void handlesMayOutliveTheContainer();
    void processContainerIsInstalledAndRemoved();
};

void TestProviderContainer::init()
{
    // Qt Test runs init() before each test function and each data row. Entries written by the
    // teardown of an earlier container would otherwise upset the exact comparisons and counts.
    g_journal.clear();
}

void TestProviderContainer::buildsLazilyAndOnce()
{
    ProviderContainer container;
    // find() only looks and never builds, unlike read(), so the null result and the empty journal
    // show that declaring providers creates nothing.
    QVERIFY(!container.find(cProvider));
    QVERIFY(g_journal.isEmpty());

    Service &first = container.read(cProvider);
    Service &again = container.read(cProvider);
    QCOMPARE(&first, &again);
    QCOMPARE(first.name(), u"c"_s);
    // Reading c alone pulls in b, and b pulls in a. Each appears once although c was read twice.
    QCOMPARE(g_journal, (QStringList{u"build:a"_s, u"build:b"_s, u"build:c"_s}));
    QCOMPARE(container.find(aProvider), &container.read(aProvider));
}

void TestProviderContainer::disposesAndDeletesInReverseCreationOrder()
{
    {
        ProviderContainer container;
        container.read(aProvider);
        container.read(conversationProvider(u"x"_s));
        // a exists already, so this builds only b and then c. The creation order is a, x, b, c,
        // and teardown must run c, b, x, a.
        container.read(cProvider);
        g_journal.clear();
    }
    // All disposals come before the first deletion, so a callback can still reach values that are
    // disposed after its own. There is no "delete:x" because counters do not journal their
    // deletion.
    QCOMPARE(g_journal, (QStringList{u"dispose:c"_s, u"dispose:b"_s, u"dispose:x"_s, u"dispose:a"_s,
                                     u"delete:c"_s, u"delete:b"_s, u"delete:a"_s}));
}

void TestProviderContainer::familyMemberIsReleasedAfterItsDelay_data()
{
    QTest::addColumn<qint64>("delayMs");

    QTest::newRow("at once") << qint64(0);
    QTest::newRow("30 s (messages)") << qint64(30'000);
    QTest::newRow("60 s (details)") << qint64(60'000);
}

void TestProviderContainer::familyMemberIsReleasedAfterItsDelay()
{
    QFETCH(qint64, delayMs);
    ScopedManualClock clock;
    const FamilyProvider<CounterNotifier, QString> family(makeCounter, delayOf(delayMs));
    ProviderContainer container;

    Watch<CounterNotifier> watch = container.watch(family(u"chat-1"_s));
    // Turns null when the holder is deleted, so the deletion can be checked without touching freed
    // memory.
    QPointer<CounterNotifier> holder = &watch.get();
    clock.advance(Millis(delayMs) + 1h);
    QVERIFY2(container.find(family(u"chat-1"_s)), "kept while watched, however long");

    watch.reset();
    // With a delay of 0 there is no moment before the release to look at, so this check applies to
    // the longer delays only.
    if (delayMs > 0) {
        clock.advance(Millis(delayMs) - 1ms);
        QCOMPARE(container.find(family(u"chat-1"_s)), holder.data());
    }
    // For the 30 s row this completes 29,999 + 1 ms. For a delay of 0 it is the first step of the
    // clock since the watcher left.
    clock.advance(1ms);
    QVERIFY(!container.find(family(u"chat-1"_s)));
    QCOMPARE(g_journal.last(), u"dispose:chat-1"_s);
    QVERIFY2(!holder, "deleted once the event loop turned");

    // The next watch builds a new holder.
    watch = container.watch(family(u"chat-1"_s));
    QCOMPARE(g_journal.count(u"build:chat-1"_s), 2);
}

void TestProviderContainer::returningWatcherCancelsTheRelease()
{
    ScopedManualClock clock;
    ProviderContainer container;
    auto watch = container.watch(conversationProvider(u"c1"_s));
    CounterNotifier *holder = &watch.get();
    watch.reset();

    // 29 of the 30 s are gone when the watcher returns. It gets the same holder, and the 60 s that
    // follow do not release it, so the earlier countdown no longer counts.
    clock.advance(kConversationDelay - 1s);
    watch = container.watch(conversationProvider(u"c1"_s));
    QCOMPARE(&watch.get(), holder);
    clock.advance(kConversationDelay * 2);
    QCOMPARE(container.find(conversationProvider(u"c1"_s)), holder);

    // A later departure waits the whole delay again.
    watch.reset();
    // The 29 s spent after the first departure are not carried over: 29,999 ms after the second
    // one the holder is still there.
    clock.advance(kConversationDelay - 1ms);
    QCOMPARE(container.find(conversationProvider(u"c1"_s)), holder);
    clock.advance(1ms);
    QVERIFY(!container.find(conversationProvider(u"c1"_s)));

    // Read without a watch: released after the delay as well.
    container.read(conversationProvider(u"c2"_s));
    clock.advance(kConversationDelay);
    QVERIFY(!container.find(conversationProvider(u"c2"_s)));
    QCOMPARE(g_journal.count(u"dispose:c1"_s), 1);
    QCOMPARE(g_journal.count(u"dispose:c2"_s), 1);
}

void TestProviderContainer::neverReleasedMemberStaysUntilInvalidated()
{
    ScopedManualClock clock;
    const FamilyProvider<CounterNotifier, QString> family(makeCounter, FamilyOptions{.neverRelease = true});
    ProviderContainer container;

    Watch<CounterNotifier> watch = container.watch(family(u"row-1"_s));
    CounterNotifier *holder = &watch.get();
    watch.reset();
    container.read(family(u"row-2"_s));
    clock.advance(24h);
    QCOMPARE(container.find(family(u"row-1"_s)), holder);
    QVERIFY(container.find(family(u"row-2"_s)));
    // Such members do not wait for a very long delay; they have no timer at all.
    QCOMPARE(clock.pendingTimers(), 0);

    // The watch on row-1 was reset above, so invalidating removes the member and builds no
    // replacement.
    container.invalidate(family);
    QVERIFY(!container.find(family(u"row-1"_s)));
    QCOMPARE(g_journal.count(u"dispose:row-1"_s), 1);
}

void TestProviderContainer::renewsTheReleaseWhileStillNeeded_data()
{
    QTest::addColumn<int>("pendingPeriods"); // delays during which a send is pending; -1: always
    QTest::addColumn<int>("maxRenewals");
    QTest::addColumn<int>("periodsKept");

    QTest::newRow("nothing pending") << 0 << 20 << 1;
    // The flag is cleared when three periods have passed. The checks at 30, 60 and 90 s renew, and
    // the one at 120 s releases, which makes 4 periods.
    QTest::newRow("send done after 3 renewals") << 3 << 20 << 4;
    // The first period plus 20 renewals. The cap keeps a send that never ends from holding the
    // member for ever.
    QTest::newRow("still pending: 20 renewals, 21 periods") << -1 << 20 << 21;
    QTest::newRow("renewals not allowed") << -1 << 0 << 1;
}

void TestProviderContainer::renewsTheReleaseWhileStillNeeded()
{
    QFETCH(int, pendingPeriods);
    QFETCH(int, maxRenewals);
    QFETCH(int, periodsKept);
    ScopedManualClock clock;
    const FamilyProvider<CounterNotifier, QString> family(makeCounter, delayOf(30'000, maxRenewals));
    ProviderContainer container;

    // The temporary watch ends with this statement, so the first delay starts here, with the flag
    // already set.
    container.watch(family(u"chat"_s))->setPendingSend(pendingPeriods != 0);
    int periods = 0;
    // find() neither builds nor watches, so polling with it leaves the release alone. With read(),
    // each released holder would be replaced and the loop would not end by itself.
    while (CounterNotifier *holder = container.find(family(u"chat"_s))) {
        QVERIFY2(periods < 100, "never released");
        // A value of -1 matches no period count, so the send then stays pending throughout.
        if (periods == pendingPeriods) {
            holder->setPendingSend(false);
        }
        clock.advance(30s);
        ++periods;
    }
    QCOMPARE(periods, periodsKept);
}

void TestProviderContainer::returningWatcherResetsTheRenewals()
{
    ScopedManualClock clock;
    const FamilyProvider<CounterNotifier, QString> family(makeCounter, delayOf(30'000, 2));
    ProviderContainer container;

    container.watch(family(u"chat"_s))->setPendingSend(true);
    clock.advance(60s); // two renewals used
    // Back at 60 s, before the release that was due at 90 s. Watching and leaving again starts a
    // new delay with the full allowance.
    auto watch = container.watch(family(u"chat"_s));
    watch.reset();
    // One delay and two renewals make 3 × 30 s = 90 s. Had the two used renewals still counted,
    // the holder would have gone after 30 s.
    clock.advance(90s - 1ms);
    QVERIFY2(container.find(family(u"chat"_s)), "a fresh count of renewals after the watcher came back");
    clock.advance(1ms);
    QVERIFY(!container.find(family(u"chat"_s)));
}

void TestProviderContainer::dependencyOfAHolderStaysWhileTheHolderLives()
{
    ScopedManualClock clock;
    int heard = 0;
    const Provider<Service> inbox([&heard](Ref &ref) {
        ref.watch(conversationProvider(u"watched"_s));
        ref.listen(conversationProvider(u"listened"_s), [&heard](const CounterState &) { ++heard; });
        return std::make_unique<Service>(ref, u"inbox"_s);
    });
    ProviderContainer container;

    // Nothing watches the inbox, yet it stays, as a provider outside a family is not released by
    // time here. Through it both conversations outlast three of their own delays.
    container.read(inbox);
    clock.advance(kConversationDelay * 3);
    QVERIFY(container.find(conversationProvider(u"watched"_s)));
    QVERIFY(container.find(conversationProvider(u"listened"_s)));
    container.find(conversationProvider(u"listened"_s))->setCount(4);
    // Just the one write is heard: listen() makes no call on registration unless asked to fire
    // immediately.
    QCOMPARE(heard, 1);

    // Once the holder is gone, both start their release delay.
    container.invalidate(inbox);
    clock.advance(kConversationDelay);
    QVERIFY(!container.find(conversationProvider(u"watched"_s)));
    QVERIFY(!container.find(conversationProvider(u"listened"_s)));
}

void TestProviderContainer::derivedHolderFollowsItsSource()
{
    ScopedManualClock clock;
    const FamilyProvider<DoubledNotifier, QString> doubled(
        [](Ref &ref, const QString &id) { return std::make_unique<DoubledNotifier>(ref, id); });
    ProviderContainer container;

    // Read without a watch, so the source would go after 30 s by itself; from the next line on the
    // derived holder keeps it.
    container.read(conversationProvider(u"c"_s)).setCount(2);
    auto watch = container.watch(doubled(u"c"_s));
    QCOMPARE(watch->state(), 4);
    container.find(conversationProvider(u"c"_s))->setCount(5);
    QCOMPARE(watch->state(), 10);

    // A rebuilt source reaches the derived holder through its listener.
    container.invalidate(conversationProvider(u"c"_s));
    // The new source starts again at count 0, so the doubled state falls from 10 to 0 without any
    // write by the test.
    QCOMPARE(watch->state(), 0);

    // Without the derived holder, the source is released after its own delay.
    watch.reset();
    // The doubled family was declared without options, and its members go as soon as the clock is
    // stepped, even by 0 ms. Only then does the 30 s delay of the source begin.
    clock.advance(0ms);
    QVERIFY(!container.find(doubled(u"c"_s)));
    clock.advance(kConversationDelay);
    QVERIFY(!container.find(conversationProvider(u"c"_s)));
}

void TestProviderContainer::invalidateMovesWatchersToANewValue()
{
    ProviderContainer container;
    int changes = 0;
    // This callback takes no arguments and runs both for a new state and for a replaced holder;
    // the listener below also receives the states before and after.
    auto watch = container.watch(counterProvider, [&changes] { ++changes; });
    QList<std::pair<std::optional<int>, int>> heard;
    auto listener = container.listen(
        counterProvider, [&heard](const std::optional<CounterState> &previous, const CounterState &next) {
            heard.append({previous ? std::optional<int>(previous->count) : std::nullopt, next.count});
        });
    // Keeps the dependent watched, so that invalidating the counter rebuilds it at once rather
    // than on its next read.
    const auto user = container.watch(counterUserProvider);
    QPointer<CounterNotifier> old = &watch.get();
    old->setCount(5);
    QCOMPARE(changes, 1);
    g_journal.clear();

    container.invalidate(counterProvider);

    // The dependent goes first and comes back last.
    QCOMPARE(g_journal, (QStringList{u"dispose:counterUser"_s, u"dispose:counter"_s, u"build:counter"_s,
                                     u"build:counterUser"_s}));
    QCOMPARE(changes, 2);
    // The handle stands for the provider, not for one holder, so get() now returns the
    // replacement.
    QVERIFY(&watch.get() != old.data());
    QCOMPARE(watch->state().count, 0);
    // The swap reaches the listener as an ordinary change, from the old holder's last count of 5
    // to the new one's 0.
    QCOMPARE(heard.last(), (std::pair<std::optional<int>, int>(5, 0)));

    // The old holder is dead: its writes reach nobody.
    QVERIFY(old && old->isDisposed());
    // A disposed holder drops the write and keeps its 5. It can still be called because the event
    // loop has not turned since the invalidation.
    old->setCount(9);
    QCOMPARE(old->state().count, 5);
    QCOMPARE(changes, 2);
    watch->setCount(1);
    QCOMPARE(changes, 3);
    // The calls are 0 to 5, 5 to 0 through the rebuild, and 0 to 1; the 9 written to the dead
    // holder is not among them.
    QCOMPARE(heard.size(), 3);
}

void TestProviderContainer::invalidatedUnwatchedValueIsBuiltOnNextRead()
{
    ProviderContainer container;
    container.read(aProvider);
    container.invalidate(aProvider);
    // No second build follows, because nothing watches a. "delete:a" is absent too, as deletion
    // waits for the event loop.
    QCOMPARE(g_journal, (QStringList{u"build:a"_s, u"dispose:a"_s}));
    QVERIFY(!container.find(aProvider));

    container.read(aProvider);
    QCOMPARE(g_journal.count(u"build:a"_s), 2);

    // Invalidating what was never built changes nothing.
    container.invalidate(bProvider);
    container.invalidate(conversationProvider(u"none"_s));
    container.invalidate(conversationProvider);
    QVERIFY(!container.find(bProvider));
}

void TestProviderContainer::invalidatesOneMemberOrTheWholeFamily()
{
    ScopedManualClock clock;
    ProviderContainer container;
    auto one = container.watch(conversationProvider(u"one"_s));
    auto two = container.watch(conversationProvider(u"two"_s));
    container.read(conversationProvider(u"unwatched"_s));
    CounterNotifier *firstOne = &one.get();
    CounterNotifier *firstTwo = &two.get();

    container.invalidate(conversationProvider(u"one"_s));
    // The old holder is still in memory at this point, so the new one cannot have taken its
    // address and the comparison is meaningful.
    QVERIFY(&one.get() != firstOne);
    QCOMPARE(&two.get(), firstTwo);
    QVERIFY(container.find(conversationProvider(u"unwatched"_s)));

    g_journal.clear();
    container.invalidate(conversationProvider);
    QCOMPARE(g_journal.count(u"dispose:one"_s), 1);
    QCOMPARE(g_journal.count(u"dispose:two"_s), 1);
    QCOMPARE(g_journal.count(u"dispose:unwatched"_s), 1);
    // Watched members come back within the same invalidate() call, before their handles are read
    // again.
    QCOMPARE(g_journal.count(u"build:one"_s), 1);
    QCOMPARE(g_journal.count(u"build:two"_s), 1);
    QVERIFY2(!g_journal.contains(u"build:unwatched"_s), "nothing watches it: built on its next read");
    QVERIFY(&two.get() != firstTwo);
    QVERIFY(!container.find(conversationProvider(u"unwatched"_s)));
}

void TestProviderContainer::discardFamilyBuildsWatchedMembersOnlyWhenRead()
{
    ScopedManualClock clock;
    ProviderContainer container;
    int changes = 0;
    auto watch = container.watch(conversationProvider(u"open"_s), [&changes] { ++changes; });
    container.read(conversationProvider(u"closed"_s));
    QPointer<CounterNotifier> old = &watch.get();

    // Unlike invalidate(), this builds no replacement even for the watched member. The watcher is
    // told once, and the new holder waits for the next get().
    container.discardFamily(conversationProvider);
    QCOMPARE(changes, 1);
    QVERIFY(old->isDisposed());
    QVERIFY(!container.find(conversationProvider(u"open"_s)));
    QVERIFY(!container.find(conversationProvider(u"closed"_s)));
    QCOMPARE(g_journal.count(u"build:open"_s), 1);

    // The watcher gets a fresh holder when it reads again, and keeps it alive.
    CounterNotifier &fresh = watch.get();
    QVERIFY(&fresh != old.data());
    QCOMPARE(g_journal.count(u"build:open"_s), 2);
    clock.advance(kConversationDelay * 2);
    QCOMPARE(container.find(conversationProvider(u"open"_s)), &fresh);
}

void TestProviderContainer::discardFamilyWhileDisposalCallbacksChangeIt()
{
    ScopedManualClock clock;
    ProviderContainer container;
    // The builder captures the family it belongs to by reference, which works because it runs only
    // after the declaration is complete.
    const FamilyProvider<Service, QString> family(
        [&](Ref &ref, const QString &key) {
            auto service = std::make_unique<Service>(ref, key);
            if (key == u"a"_s) {
                // Disposing "a" touches the family that is being discarded.
                ref.onDispose([&] {
                    // The three calls re-enter the family in the middle of its discard: a second
                    // discard, an invalidation of a member that is going too, and a read that adds
                    // a new one.
                    container.discardFamily(family);
                    container.invalidate(family(u"b"_s));
                    container.read(family(u"late"_s));
                });
            }
            return service;
        },
        delayOf(30'000));
    auto a = container.watch(family(u"a"_s));
    auto b = container.watch(family(u"b"_s));
    container.read(family(u"c"_s));

    container.discardFamily(family);

    for (const QString &key : {u"a"_s, u"b"_s, u"c"_s}) {
        // One build and one disposal each: the nested calls must neither dispose a member twice
        // nor bring one back early.
        QCOMPARE(g_journal.count(u"build:"_s + key), 1);
        QCOMPARE(g_journal.count(u"dispose:"_s + key), 1);
    }
    // Built by a disposal callback while the family was discarded: a new member of its own,
    // released in its turn as nothing watches it.
    QVERIFY(container.find(family(u"late"_s)));
    QVERIFY(!container.find(family(u"a"_s)));
    clock.advance(kConversationDelay);
    QVERIFY(!container.find(family(u"late"_s)));
    // Reading through the handle builds a second "a", which registers the same disposal callback
    // again.
    QCOMPARE(a->name(), u"a"_s);
    QCOMPARE(g_journal.count(u"build:a"_s), 2);

    // The family goes while its provider is still in scope: the disposal callback of "a" reads it.
    a = {};
    // Runs the callback of the second "a" now. The container is declared before the family and so
    // outlives it; left to the container's teardown, the callback would use a family already
    // destroyed.
    container.discardFamily(family);
    // Releases the "late" member that the callback has just built once more.
    clock.advance(kConversationDelay);
}

void TestProviderContainer::listenCallsBackOnChangeOnly_data()
{
    QTest::addColumn<bool>("fireImmediately");
    QTest::addColumn<QList<std::optional<int>>>("previousCounts");

    // The writes 0, 1, 1, 2 hold two real changes, with previous counts 0 and 1. Firing
    // immediately adds a first call that has no previous state.
    QTest::newRow("fire immediately") << true << QList<std::optional<int>>{std::nullopt, 0, 1};
    QTest::newRow("on change only") << false << QList<std::optional<int>>{0, 1};
}

void TestProviderContainer::listenCallsBackOnChangeOnly()
{
    QFETCH(bool, fireImmediately);
    QFETCH(QList<std::optional<int>>, previousCounts);
    ProviderContainer container;
    QList<std::optional<int>> previous;
    QList<int> next;
    const Subscription listener = container.listen(
        counterProvider,
        [&](const std::optional<CounterState> &before, const CounterState &after) {
            previous.append(before ? std::optional<int>(before->count) : std::nullopt);
            next.append(after.count);
        },
        fireImmediately ? FireImmediately::Yes : FireImmediately::No);

    // Subscribing has already built the counter, so this returns the holder the listener is
    // attached to.
    CounterNotifier &counter = container.read(counterProvider);
    counter.setCount(0); // the same value: nobody hears it
    counter.setCount(1);
    counter.setCount(1);
    counter.setCount(2);

    QCOMPARE(previous, previousCounts);
    QCOMPARE(next.last(), 2);
    QCOMPARE(next.size(), previousCounts.size());
}

void TestProviderContainer::selectCallsBackWhenItsPartChanges()
{
    ProviderContainer container;
    QStringList labels;
    const Subscription byMember = container.select(counterProvider, &CounterState::label,
                                                   [&labels](const QString &label) { labels << label; });
    QList<bool> evenness;
    const Subscription byFunction = container.select(
        counterProvider, [](const CounterState &state) { return state.count % 2 == 0; },
        [&evenness](const std::optional<bool> &, bool even) { evenness << even; }, FireImmediately::Yes);

    CounterNotifier &counter = container.read(counterProvider);
    counter.setCount(2);
    counter.setCount(3);
    counter.setLabel(u"x"_s);
    counter.setCount(5);
    counter.setLabel(u"x"_s);
    counter.setLabel(u"y"_s);

    // Count changes do not touch the label, and the repeated "x" equals the current one, so only
    // the changes to "x" and to "y" are heard.
    QCOMPARE(labels, (QStringList{u"x"_s, u"y"_s}));
    // The immediate call reports true for 0. The step to 2 stays even, the step to 3 gives false,
    // and 5 is odd as well, so no third entry follows.
    QCOMPARE(evenness, (QList<bool>{true, false}));
}

void TestProviderContainer::callbackMayEndItsOwnSubscription()
{
    ProviderContainer container;
    int firstCalls = 0;
    int secondCalls = 0;
    // Declared before it is assigned, so that the callback can refer to the subscription it ends.
    Subscription first;
    first = container.listen(counterProvider, [&](const CounterState &) {
        ++firstCalls;
        // Ends the subscription from inside its own call. The second listener must still be
        // reached in the same round, which its count of 2 confirms.
        first.reset();
    });
    const Subscription second =
        container.listen(counterProvider, [&](const CounterState &) { ++secondCalls; });

    container.read(counterProvider).setCount(1);
    container.read(counterProvider).setCount(2);
    QCOMPARE(firstCalls, 1);
    QCOMPARE(secondCalls, 2);
    QVERIFY(!first.isActive());
}

void TestProviderContainer::listenerMayInvalidateWhatItListensTo()
{
    ProviderContainer container;
    QList<std::pair<int, int>> heard;
    const Subscription listener = container.listen(
        counterProvider, [&](const std::optional<CounterState> &previous, const CounterState &next) {
            // The previous state is present in every call here, because without firing immediately
            // a call always follows a change.
            heard.append({previous->count, next.count});
            if (next.count == 3) {
                container.invalidate(counterProvider); // from inside the holder's own setState
            }
        });
    QPointer<CounterNotifier> first = &container.read(counterProvider);

    first->setCount(3);

    // setCount(3) reports 0 to 3, and the nested invalidation reports the swap as 3 to 0. In that
    // second call next.count is 0, so the condition is false and the recursion stops.
    QCOMPARE(heard, (QList<std::pair<int, int>>{{0, 3}, {3, 0}}));
    QVERIFY(first->isDisposed());
    CounterNotifier &second = container.read(counterProvider);
    QVERIFY(&second != first.data());
    second.setCount(1);
    QCOMPARE(heard.last(), (std::pair<int, int>(0, 1)));
    drainEvents();
    QVERIFY(!first);
}

void TestProviderContainer::disposalCallbackMayReachItsOwnProvider()
{
    int disposals = 0;
    Service *seenWhileDisposing = nullptr;
    {
        ProviderContainer container;
        const Provider<Service> selfish([&](Ref &ref) {
            auto service = std::make_unique<Service>(ref, u"selfish"_s);
            ref.onDispose([&] {
                ++disposals;
                // During its disposal the provider still yields the value being disposed instead
                // of building another, and the nested invalidate() does not dispose again.
                // Otherwise the callback would call itself without end.
                seenWhileDisposing = &container.read(selfish);
                container.invalidate(selfish);
            });
            return service;
        });

        Service *first = &container.read(selfish);
        container.invalidate(selfish);
        QCOMPARE(disposals, 1);
        QCOMPARE(seenWhileDisposing, first);
        QVERIFY(!container.find(selfish));

        Service *second = &container.read(selfish);
        QVERIFY(second != first);
        QCOMPARE(g_journal.count(u"build:selfish"_s), 2);
    }
    // The container's own teardown runs it once more, for the second value.
    QCOMPARE(disposals, 2);
    QCOMPARE(g_journal.count(u"delete:selfish"_s), 2);
}

void TestProviderContainer::setStateNotifiesOnlyRealChanges()
{
    const Provider<BlobNotifier> blobProvider([](Ref &) { return std::make_unique<BlobNotifier>(); });
    ProviderContainer container;

    CounterNotifier &counter = container.read(counterProvider);
    QSignalSpy counterChanged(&counter, &nimbrel::NotifierBase::changed);
    // Both writes equal the initial state of count 0 and an empty label, so they are dropped
    // before the signal.
    counter.setCount(0);
    counter.setLabel(QString());
    QCOMPARE(counterChanged.count(), 0);
    counter.setCount(3);
    QCOMPARE(counterChanged.count(), 1);

    BlobNotifier &blob = container.read(blobProvider);
    QSignalSpy blobChanged(&blob, &nimbrel::NotifierBase::changed);
    blob.write(1);
    blob.write(1);
    // Writing 1 twice counts twice, as a Blob cannot be compared with the one before it.
    QCOMPARE(blobChanged.count(), 2);

    container.invalidate(blobProvider);
    // The write comes after disposal and is dropped. The reference is still usable because the
    // event loop has not turned since invalidate().
    blob.write(7);
    QCOMPARE(blob.state().value, 1);
    QCOMPARE(blobChanged.count(), 2);
}

void TestProviderContainer::disposedValueIsDeletedOnTheNextTurn()
{
    ProviderContainer container;
    QPointer<CounterNotifier> holder = &container.read(counterProvider);
    container.invalidate(counterProvider);
    // Still in memory: the code that invalidated it may be running inside it.
    QVERIFY(holder);
    QVERIFY(!g_journal.contains(u"delete:counter"_s));
    // Lets the event loop handle what is pending, which is when the disposed holder is deleted.
    drainEvents();
    QVERIFY(!holder);
}

void TestProviderContainer::handlesMayOutliveTheContainer()
{
    ScopedManualClock clock;
    Watch<CounterNotifier> watch;
    Subscription listener;
    {
        ProviderContainer container;
        watch = container.watch(conversationProvider(u"c"_s));
        listener = container.listen(counterProvider, [](const CounterState &) {});
    }
    // The end of the container disposes values even while handles to them exist.
    QCOMPARE(g_journal.count(u"dispose:c"_s), 1);
    QCOMPARE(g_journal.count(u"dispose:counter"_s), 1);
    // Letting go of a handle after its container has ended must not start a release delay, hence
    // the check for pending timers below.
    watch.reset();
    listener.reset();
    QVERIFY(!watch);
    QCOMPARE(clock.pendingTimers(), 0);
}

void TestProviderContainer::processContainerIsInstalledAndRemoved()
{
    QVERIFY(!nimbrel::hasProviderContainer());
    {
        ProviderContainer container;
        nimbrel::setProviderContainer(&container);
        QCOMPARE(&nimbrel::providerContainer(), &container);
        // Both routes lead to the same container, so the value read through either has the same
        // address.
        QCOMPARE(&nimbrel::providerContainer().read(aProvider), &container.read(aProvider));
    }
    // The container's end also clears the process-wide entry, without a call to
    // setProviderContainer(nullptr).
    QVERIFY(!nimbrel::hasProviderContainer());
}

NIMBREL_TEST_MAIN(TestProviderContainer)
#include "tst_provider_container.moc"
