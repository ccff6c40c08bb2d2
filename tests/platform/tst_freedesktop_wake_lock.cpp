/*
 * Drives FreedesktopWakeLock over a real session bus and checks what reaches a fake screen saver
 * living in the same process and thread. Before each test init() puts a new saver on its own bus
 * connection under a fresh service name, and the test hands that name to the lock. Calls and
 * answers both travel through this thread's event loop, so tests wait with finish() or settle(),
 * which keep it running. The saver's records of held and released cookies are what the tests
 * compare.
 */
#include "support/test_main.h"

#include <freedesktop_wake_lock.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::host::FreedesktopWakeLock;

namespace {

// The tests give the lock a service name but no path, so the saver has to be registered at the
// path the lock calls.
const QString kFreedesktopWakeLockPath = u"/org/freedesktop/ScreenSaver"_s;

} // namespace

// A screen saver on the session bus that records the inhibitions it holds.
class ScreenSaverStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Inhibition {
        QString application;
        QString reason;
    };
    // Inhibitions in force, by cookie. UnInhibit removes the entry, so an empty hash means
    // everything granted was given back.
    QHash<uint, Inhibition> held;
    QList<uint> released;
    // Counts cookies granted, not calls received: while replies are held back it stays unchanged
    // until releaseReplies() runs.
    int inhibits = 0;
    bool holdReplies = false;
    QList<QDBusMessage> heldReplies;

    // Answers the calls kept by Inhibit(), granting each its cookie only now, from the arguments
    // stored in the message. The connection must be the one the calls came in on.
    void releaseReplies(QDBusConnection &connection)
    {
        for (const QDBusMessage &call : std::as_const(heldReplies)) {
            connection.send(call.createReply(QVariant::fromValue(take(call.arguments()))));
        }
        heldReplies.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        // With a delayed reply QtDBus sends nothing when the slot returns, so the 0 never reaches
        // the caller. The message is kept because the later answer has to be built from it.
        if (holdReplies) {
            setDelayedReply(true);
            heldReplies.append(message());
            return 0;
        }
        return take({application, reason});
    }
    void UnInhibit(uint cookie)
    {
        // Recorded even for an unknown cookie, so a wrong or repeated release shows up in the list
        // although removing it from the hash does nothing.
        released.append(cookie);
        held.remove(cookie);
    }

private:
    uint take(const QList<QVariant> &arguments)
    {
        // The first cookie is 1001, the second 1002. They differ within a test and are not 0, the
        // value a failed lookup gives.
        const uint cookie = uint(1000 + ++inhibits);
        held.insert(cookie, {arguments.value(0).toString(), arguments.value(1).toString()});
        return cookie;
    }
};

// The display's wake lock through the screen saver's D-Bus interface, against a stand-in on the
// test session's bus.
class TestFreedesktopWakeLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void enableInhibitsOnceAndDisableHandsTheCookieBack();
    void disableWithoutALockCallsNothing();
    void disableWhileTheEnableWaitsLetsGoOnArrival();
    void missingScreenSaverFailsTheEnable();
    void destructionLetsGo();

private:
    // Runs an event loop until the task is done. The saver answers from this same thread, so a
    // wait that blocked the loop would keep the answer from being produced.
    template <typename T> T finish(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
    bool settle(const std::function<bool()> &condition)
    {
        // Checks before waiting, so a condition that already holds costs nothing. Otherwise it
        // gives up after 200 rounds, at least one second in total, and the last check decides. The
        // condition is evaluated repeatedly and must have no side effects.
        for (int i = 0; i < 200 && !condition(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(5);
        }
        return condition();
    }

    QString m_serviceName;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<ScreenSaverStandIn> m_saver;
};

void TestFreedesktopWakeLock::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        // A skip in initTestCase() skips all the tests of the class, so none of them fails merely
        // for want of a bus.
        QSKIP("no D-Bus session bus (run the suite through scripts/test)");
    }
}

void TestFreedesktopWakeLock::init()
{
    // Static, so it grows from test to test: connectToBus() would return the existing connection
    // for a name already in use. The process id keeps parallel runs apart on a shared bus.
    static int round = 0;
    ++round;
    m_serviceName =
        u"org.nimbrel.TestScreenSaver.p%1.r%2"_s.arg(QCoreApplication::applicationPid()).arg(round);
    m_connection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"saver-"_s + QString::number(round)));
    QVERIFY(m_connection->isConnected());
    m_saver = std::make_unique<ScreenSaverStandIn>();
    // Registered before the service name is claimed, so whoever finds the service also finds the
    // object. Only slots are exported, which keeps take() and releaseReplies() off the bus.
    QVERIFY(m_connection->registerObject(kFreedesktopWakeLockPath, m_saver.get(),
                                         QDBusConnection::ExportAllSlots));
    QVERIFY(m_connection->registerService(m_serviceName));
}

void TestFreedesktopWakeLock::cleanup()
{
    if (m_connection) {
        // The name and the object leave the bus while the saver still exists; the connection
        // object goes last because its name is needed to disconnect.
        m_connection->unregisterService(m_serviceName);
        m_connection->unregisterObject(kFreedesktopWakeLockPath);
        QDBusConnection::disconnectFromBus(m_connection->name());
    }
    m_saver.reset();
    m_connection.reset();
}

void TestFreedesktopWakeLock::enableInhibitsOnceAndDisableHandsTheCookieBack()
{
    FreedesktopWakeLock lock(m_serviceName);
    QVERIFY(finish(lock.enable()).ok());
    QVERIFY(finish(lock.enable()).ok()); // held already: asked once
    QVERIFY(lock.isEnabled());
    QCOMPARE(m_saver->inhibits, 1);
    // value(0) gives 0 on an empty list instead of asserting, so a missing inhibition shows up as
    // a failed comparison.
    const uint cookie = m_saver->held.keys().value(0);
    QCOMPARE(m_saver->held.value(cookie).application, u"Nimbrel"_s);
    QVERIFY(!m_saver->held.value(cookie).reason.isEmpty());

    QVERIFY(finish(lock.disable()).ok());
    QVERIFY(!lock.isEnabled());
    // Checked without settle(): the release must have arrived by the time the task from disable()
    // finishes.
    QCOMPARE(m_saver->released, QList<uint>{cookie});
    QVERIFY(m_saver->held.isEmpty());

    // Taken again: a new inhibition.
    QVERIFY(finish(lock.enable()).ok());
    QCOMPARE(m_saver->inhibits, 2);
}

void TestFreedesktopWakeLock::disableWithoutALockCallsNothing()
{
    FreedesktopWakeLock lock(m_serviceName);
    QVERIFY(finish(lock.disable()).ok());
    QVERIFY(m_saver->released.isEmpty());
    QCOMPARE(m_saver->inhibits, 0);
}

void TestFreedesktopWakeLock::disableWhileTheEnableWaitsLetsGoOnArrival()
{
    FreedesktopWakeLock lock(m_serviceName);
    m_saver->holdReplies = true;
    auto enabled = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes what it needs as parameters, since a coroutine keeps
    // copies of its parameters in its frame but reads captures from the lambda object.
    auto run = [](FreedesktopWakeLock *l, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        QCoro::Task<NativeResult> enabling = l->enable();
        const NativeResult r = co_await enabling;
        *out = r.ok();
    };
    QCoro::Task<> enabling = run(&lock, enabled);
    // disable() must not run before the request has reached the saver, or the test would miss the
    // state it is about: asked for, but not yet answered.
    QVERIFY(settle([&] { return m_saver->heldReplies.size() == 1; }));
    QVERIFY(finish(lock.disable()).ok());
    QVERIFY(m_saver->released.isEmpty()); // no cookie yet
    m_saver->releaseReplies(*m_connection);
    QVERIFY(settle([&] { return enabled->has_value(); }));
    // The cookie arrives after the lock was let go, so it has to be handed straight back, or the
    // inhibition would stay in force. Whether enable() then reports success is left open; only its
    // finishing is checked.
    QVERIFY(settle([&] { return m_saver->released.size() == 1; }));
    QVERIFY(m_saver->held.isEmpty());
    QVERIFY(!lock.isEnabled());
    QCoro::waitFor(std::move(enabling));
}

void TestFreedesktopWakeLock::missingScreenSaverFailsTheEnable()
{
    FreedesktopWakeLock lock(u"org.nimbrel.NoScreenSaverHere"_s);
    // Nobody owns this service name, so the call comes back as an error. The lock must pass on a
    // message and stay off, and a later disable() must still succeed.
    const NativeResult taken = finish(lock.enable());
    QVERIFY(!taken.ok());
    QVERIFY(!taken.error().isEmpty());
    QVERIFY(!lock.isEnabled());
    QVERIFY(finish(lock.disable()).ok());
}

void TestFreedesktopWakeLock::destructionLetsGo()
{
    {
        FreedesktopWakeLock lock(m_serviceName);
        QVERIFY(finish(lock.enable()).ok());
        QCOMPARE(m_saver->held.size(), 1);
    }
    // A destructor offers no task to wait for, so the release is awaited by watching the saver.
    QVERIFY(settle([&] { return m_saver->held.isEmpty(); }));
    QCOMPARE(m_saver->released.size(), 1);
}

NIMBREL_TEST_MAIN(TestFreedesktopWakeLock)
#include "tst_freedesktop_wake_lock.moc"
