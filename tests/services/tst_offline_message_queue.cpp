#include "support/fake_connectivity.h"
#include "support/manual_clock.h"
#include "support/test_main.h"

#include <core/platform/plugin_registry.h>
#include <core/services/offline_message_queue.h>
#include <core/utils/json.h>
#include <core/utils/pending_result.h>
#include <json_preference_store.h>

#include <QCoroTask>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::OfflineMessage;
using nimbrel::OfflineMessageQueue;
using nimbrel::OfflineMessageType;
using nimbrel::PendingResult;
using nimbrel::PluginRegistry;
using nimbrel::host::JsonPreferenceStore;
using nimbrel::test::FakeConnectivity;
using nimbrel::test::ScopedManualClock;

namespace {

constexpr auto kKey = "offline_message_queue";

OfflineMessage textItem(const QString &id, const QString &owner = u"alice"_s)
{
    OfflineMessage m;
    m.id = id;
    m.chatId = u"chat-1"_s;
    m.content = u"hello "_s + id;
    m.createdAt = QDateTime(QDate(2026, 1, 15), QTime(9, 30), Qt::LocalTime);
    m.ownerId = owner;
    return m;
}

// JSON text written with single quotes, which stand for double ones.
QString q(const char *text)
{
    return QString::fromUtf8(text).replace(u'\'', u'"');
}

} // namespace

// What the send handler saw, and how it answers: by default at once with `answer`; a gate makes
// the next sends wait until the test opens it.
struct ScriptedSender {
    QStringList sentIds;
    QList<qint64> sentAtMs;
    std::function<bool(const OfflineMessage &)> answer = [](const OfflineMessage &) { return true; };
    std::optional<PendingResult<bool>> gate;

    OfflineMessageQueue::SendHandler handler()
    {
        return [this](OfflineMessage m) -> QCoro::Task<bool> {
            sentIds << m.id;
            sentAtMs << nimbrel::clock().monotonicMs();
            if (gate) {
                const PendingResult<bool> wait = *gate;
                co_await wait;
            }
            co_return answer(m);
        };
    }
    void openGate()
    {
        PendingResult<bool> g = *std::exchange(gate, std::nullopt);
        g.complete(true);
    }
};

class TestOfflineMessageQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void persistsItemsInOrderAcrossRestarts();
    void storedFormHasEveryKeyInOrder();
    void skipsEntriesThatDoNotDecode_data();
    void skipsEntriesThatDoNotDecode();
    void retriesAfter4_8_16_32SecondsThenDrops();
    void throwingHandlerCountsAsFailure();
    void failingItemHoldsBackTheOthers();
    void sendsOnlyTheOwnersItems();
    void ownerChangeMidPassStopsBeforeNextItem();
    void itemQueuedDuringPassIsNotStranded();
    void networkLossStopsPassAndReturnResumes();
    void networkHandlerSeesTheFlagBeforeThePass();
    void startsOnlineWithoutMonitor();
    void skipsItemsTakenOutMeanwhile();

private:
    std::unique_ptr<OfflineMessageQueue> makeQueue();
    void initialize(OfflineMessageQueue &queue) { QCoro::waitFor(queue.initialize()); }
    void enqueue(OfflineMessageQueue &queue, OfflineMessage m)
    {
        QCoro::waitFor(queue.enqueue(std::move(m)));
    }
    QStringList storedIds() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScopedManualClock> m_clock;
    std::unique_ptr<PluginRegistry> m_platform;
    JsonPreferenceStore *m_prefs = nullptr;
    FakeConnectivity *m_net = nullptr;
    ScriptedSender m_sender;
};

void TestOfflineMessageQueue::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<ScopedManualClock>();
    m_platform = std::make_unique<PluginRegistry>();
    auto prefs = std::make_unique<JsonPreferenceStore>(m_dir->path() + u"/prefs.json"_s);
    m_prefs = prefs.get();
    m_platform->registerService(std::move(prefs));
    auto net = std::make_unique<FakeConnectivity>();
    m_net = net.get();
    m_platform->registerService(std::move(net));
    nimbrel::setPlatform(m_platform.get());
    m_sender = ScriptedSender{};
}

void TestOfflineMessageQueue::cleanup()
{
    nimbrel::test::drainEvents();
    nimbrel::setPlatform(nullptr);
    m_platform.reset();
    m_clock.reset();
    m_dir.reset();
}

std::unique_ptr<OfflineMessageQueue> TestOfflineMessageQueue::makeQueue()
{
    auto queue = std::make_unique<OfflineMessageQueue>();
    queue->onSend = m_sender.handler();
    return queue;
}

QStringList TestOfflineMessageQueue::storedIds() const
{
    QStringList ids;
    for (const QString &entry : m_prefs->getStringList(QString::fromLatin1(kKey)).valueOr({})) {
        ids << QString::fromStdString(nimbrel::parseJson(entry.toUtf8())->value("id", std::string()));
    }
    return ids;
}

void TestOfflineMessageQueue::persistsItemsInOrderAcrossRestarts()
{
    m_net->setOnline(false);
    OfflineMessage full = textItem(u"m1"_s);
    full.type = OfflineMessageType::File;
    full.localPath = u"/home/u/a.pdf"_s;
    full.width = 0;
    full.height = 480;
    full.duration = 1500;
    full.fileName = u"a.pdf"_s;
    full.replyTo = Json{{"msg_id", "x"}, {"sender_id", ""}, {"sender_name", "Bo"}, {"content", "hi"}};
    full.retryCount = 3;
    const OfflineMessage other = textItem(u"m2"_s, u"bob"_s);
    {
        auto queue = makeQueue();
        initialize(*queue);
        enqueue(*queue, full);
        enqueue(*queue, other);
        enqueue(*queue, textItem(u"m3"_s));
    }
    auto reopened = makeQueue();
    initialize(*reopened);
    QCOMPARE(reopened->items().size(), 3);
    QCOMPARE(reopened->items().at(0), full);
    QCOMPARE(reopened->items().at(1), other);

    QCoro::waitFor(reopened->dequeue(u"m2"_s));
    QCOMPARE(storedIds(), (QStringList{u"m1"_s, u"m3"_s}));
    QVERIFY(m_sender.sentIds.isEmpty());
}

void TestOfflineMessageQueue::storedFormHasEveryKeyInOrder()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"m1"_s));
    const QStringList stored = m_prefs->getStringList(QString::fromLatin1(kKey)).valueOr({});
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first(),
             q("{'id':'m1','chatId':'chat-1','type':0,'content':'hello m1','localPath':null,'width':null,"
               "'height':null,'duration':null,'fileName':null,'createdAt':'2026-01-15T09:30:00.000',"
               "'ownerId':'alice','replyTo':null,'retryCount':0}"));
}

void TestOfflineMessageQueue::skipsEntriesThatDoNotDecode_data()
{
    QTest::addColumn<QString>("entry");
    const char *valid = "'chatId':'c','createdAt':'2026-01-15T09:30:00','ownerId':'alice'";
    const auto with = [valid](const char *extra) {
        return q((std::string("{") + valid + "," + extra + "}").c_str());
    };

    QTest::newRow("type 5") << with("'id':'bad','type':5");
    QTest::newRow("type -1") << with("'id':'bad','type':-1");
    QTest::newRow("type as text") << with("'id':'bad','type':'0'");
    QTest::newRow("no id") << with("'type':0");
    QTest::newRow("numeric id") << with("'id':7,'type':0");
    QTest::newRow("no owner") << q("{'id':'bad','chatId':'c','type':0,'createdAt':'2026-01-15T09:30:00'}");
    QTest::newRow("bad time") << q("{'id':'bad','chatId':'c','type':0,'createdAt':'soon','ownerId':'alice'}");
    QTest::newRow("width as text") << with("'id':'bad','type':1,'width':'10'");
    QTest::newRow("reply as text") << with("'id':'bad','type':0,'replyTo':'x'");
    QTest::newRow("not json") << u"{oops"_s;
    QTest::newRow("array") << u"[]"_s;
}

void TestOfflineMessageQueue::skipsEntriesThatDoNotDecode()
{
    QFETCH(QString, entry);
    const QString good = nimbrel::dumpJsonText(textItem(u"good"_s).toJson());
    QVERIFY(QCoro::waitFor(m_prefs->setStringList(QString::fromLatin1(kKey), {entry, good})));
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    QCOMPARE(queue->items().size(), 1);
    QCOMPARE(queue->items().first().id, u"good"_s);
}

void TestOfflineMessageQueue::retriesAfter4_8_16_32SecondsThenDrops()
{
    m_sender.answer = [](const OfflineMessage &m) { return m.id != u"bad"_s; };
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"bad"_s));
    enqueue(*queue, textItem(u"next"_s));
    queue->setOwner(u"alice"_s);
    m_net->setOnline(true);

    for (int failures = 1; failures < OfflineMessageQueue::kMaxRetries; ++failures) {
        QCOMPARE(queue->items().first().retryCount, failures);
        QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(std::chrono::seconds(2 << failures)));
        m_clock->advance(*m_clock->nextDue());
    }
    QCOMPARE(m_sender.sentIds, (QStringList{u"bad"_s, u"bad"_s, u"bad"_s, u"bad"_s, u"bad"_s, u"next"_s}));
    QCOMPARE(m_sender.sentAtMs, (QList<qint64>{0, 4000, 12000, 28000, 60000, 60000}));
    QVERIFY(queue->items().isEmpty());
    QVERIFY(storedIds().isEmpty());
    QVERIFY(!queue->hasPendingRetry());
}

void TestOfflineMessageQueue::throwingHandlerCountsAsFailure()
{
    auto queue = makeQueue();
    queue->onSend = [](OfflineMessage) -> QCoro::Task<bool> {
        throw std::runtime_error("offline");
        co_return true;
    };
    initialize(*queue);
    queue->setOwner(u"alice"_s);
    enqueue(*queue, textItem(u"m1"_s));
    QTRY_VERIFY(queue->hasPendingRetry());
    QCOMPARE(queue->items().first().retryCount, 1);
    QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(4s));
}

void TestOfflineMessageQueue::failingItemHoldsBackTheOthers()
{
    bool failFirst = true;
    m_sender.answer = [&](const OfflineMessage &m) { return !(failFirst && m.id == u"m1"_s); };
    auto queue = makeQueue();
    initialize(*queue);
    queue->setOwner(u"alice"_s);
    enqueue(*queue, textItem(u"m1"_s));
    enqueue(*queue, textItem(u"m2"_s));
    // m2's own trigger meets m1 first, which fails again.
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s, u"m1"_s}));
    QCOMPARE(storedIds(), (QStringList{u"m1"_s, u"m2"_s}));
    QCOMPARE(m_clock->nextDue(), std::optional<nimbrel::Millis>(8s));

    failFirst = false;
    m_clock->advance(8s);
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s, u"m1"_s, u"m1"_s, u"m2"_s}));
    QVERIFY(queue->items().isEmpty());
}

void TestOfflineMessageQueue::sendsOnlyTheOwnersItems()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"a1"_s, u"alice"_s));
    enqueue(*queue, textItem(u"b1"_s, u"bob"_s));
    queue->setOwner(u"alice"_s);
    queue->setOwner(std::nullopt);
    m_net->setOnline(true);
    QVERIFY(m_sender.sentIds.isEmpty());

    queue->setOwner(u"bob"_s);
    QCOMPARE(m_sender.sentIds, (QStringList{u"b1"_s}));
    QCOMPARE(storedIds(), (QStringList{u"a1"_s}));

    queue->setOwner(u"alice"_s);
    QCOMPARE(m_sender.sentIds, (QStringList{u"b1"_s, u"a1"_s}));
    QVERIFY(queue->items().isEmpty());
}

void TestOfflineMessageQueue::ownerChangeMidPassStopsBeforeNextItem()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"a1"_s, u"alice"_s));
    enqueue(*queue, textItem(u"a2"_s, u"alice"_s));
    enqueue(*queue, textItem(u"b1"_s, u"bob"_s));
    m_sender.gate = PendingResult<bool>();
    queue->setOwner(u"alice"_s);
    m_net->setOnline(true);
    QCOMPARE(m_sender.sentIds, (QStringList{u"a1"_s}));

    queue->setOwner(u"bob"_s); // the pass is busy: bob's pass cannot start now
    m_sender.openGate();
    nimbrel::test::drainEvents();
    QCOMPARE(m_sender.sentIds, (QStringList{u"a1"_s, u"b1"_s}));
    QCOMPARE(storedIds(), (QStringList{u"a2"_s}));
}

void TestOfflineMessageQueue::itemQueuedDuringPassIsNotStranded()
{
    auto queue = makeQueue();
    initialize(*queue);
    queue->setOwner(u"alice"_s);
    m_sender.gate = PendingResult<bool>();
    enqueue(*queue, textItem(u"m1"_s));
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s}));

    enqueue(*queue, textItem(u"m2"_s)); // while m1 is on its way
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s}));
    m_sender.openGate();
    nimbrel::test::drainEvents();
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s, u"m2"_s}));
    QVERIFY(queue->items().isEmpty());
    QVERIFY(!queue->isProcessing());
}

void TestOfflineMessageQueue::networkLossStopsPassAndReturnResumes()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    for (const QString &id : {u"m1"_s, u"m2"_s, u"m3"_s}) {
        enqueue(*queue, textItem(id));
    }
    queue->setOwner(u"alice"_s);
    m_sender.gate = PendingResult<bool>();
    m_net->setOnline(true);
    m_net->setOnline(false);
    m_sender.openGate();
    nimbrel::test::drainEvents();
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s}));
    QCOMPARE(storedIds(), (QStringList{u"m2"_s, u"m3"_s}));
    QVERIFY(!queue->hasPendingRetry());

    m_net->setOnline(true);
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s, u"m2"_s, u"m3"_s}));
}

void TestOfflineMessageQueue::networkHandlerSeesTheFlagBeforeThePass()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"m1"_s));
    queue->setOwner(u"alice"_s);
    QStringList events;
    queue->onNetworkChange = [&](bool online) {
        events << u"network %1 (flag %2, sent %3)"_s.arg(int(online))
                      .arg(int(queue->isOnline()))
                      .arg(m_sender.sentIds.size());
    };
    m_net->setOnline(true);
    m_net->setOnline(false);
    QCOMPARE(events, (QStringList{u"network 1 (flag 1, sent 0)"_s, u"network 0 (flag 0, sent 1)"_s}));
}

void TestOfflineMessageQueue::startsOnlineWithoutMonitor()
{
    m_platform = std::make_unique<PluginRegistry>();
    auto prefs = std::make_unique<JsonPreferenceStore>(m_dir->path() + u"/prefs.json"_s);
    m_prefs = prefs.get();
    m_platform->registerService(std::move(prefs));
    nimbrel::setPlatform(m_platform.get());
    QVERIFY(QCoro::waitFor(m_prefs->setStringList(QString::fromLatin1(kKey),
                                                  {nimbrel::dumpJsonText(textItem(u"m1"_s).toJson())})));

    auto queue = makeQueue();
    queue->setOwner(u"alice"_s);
    initialize(*queue);
    QVERIFY(queue->isOnline());
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s}));
}

void TestOfflineMessageQueue::skipsItemsTakenOutMeanwhile()
{
    m_net->setOnline(false);
    auto queue = makeQueue();
    initialize(*queue);
    enqueue(*queue, textItem(u"m1"_s));
    enqueue(*queue, textItem(u"m2"_s));
    queue->setOwner(u"alice"_s);
    m_sender.gate = PendingResult<bool>();
    m_net->setOnline(true);
    QCoro::waitFor(queue->dequeue(u"m2"_s)); // its conversation sent it itself
    m_sender.openGate();
    nimbrel::test::drainEvents();
    QCOMPARE(m_sender.sentIds, (QStringList{u"m1"_s}));
}

NIMBREL_TEST_MAIN(TestOfflineMessageQueue)
#include "tst_offline_message_queue.moc"
