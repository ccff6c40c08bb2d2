#include "support/test_main.h"

#include <freedesktop_notifications.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace nimbrel;
using nimbrel::host::FreedesktopNotifications;

namespace {

const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;

QString uniqueServiceName(const char *what)
{
    return u"org.nimbrel.Test%1.p%2"_s.arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

} // namespace

// A notification server on the session bus that records what it is asked.
class NotificationServerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Request {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
        uint id;
    };

    QStringList capabilities = {u"body"_s, u"body-markup"_s, u"actions"_s};
    QList<Request> notified;
    QList<uint> closed;
    bool holdReplies = false;
    QList<QDBusMessage> heldReplies;

    // Answers the held Notify calls now.
    void releaseReplies(QDBusConnection &connection)
    {
        for (const QDBusMessage &call : std::as_const(heldReplies)) {
            const uint id = m_nextId++;
            notified.append(toRequest(call.arguments(), id));
            connection.send(call.createReply(QVariant::fromValue(id)));
        }
        heldReplies.clear();
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        if (holdReplies) {
            setDelayedReply(true);
            heldReplies.append(message());
            return 0;
        }
        const uint id = replacesId != 0 ? replacesId : m_nextId++;
        notified.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout, id});
        return id;
    }

    void CloseNotification(uint id) { closed.append(id); }

private:
    Request toRequest(const QVariantList &args, uint id) const
    {
        return {args[0].toString(),
                args[1].toUInt(),
                args[2].toString(),
                args[3].toString(),
                args[4].toString(),
                args[5].toStringList(),
                qdbus_cast<QVariantMap>(args[6]),
                args[7].toInt(),
                id};
    }

    uint m_nextId = 41;
};

class TestFreedesktopNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sendsPlainTextWithClickActionAndHints_data();
    void sendsPlainTextWithClickActionAndHints();
    void leavesBodiesAloneForServersWithoutMarkup();
    void sameIdReplacesAndCancelCloses();
    void clickReturnsThePayload();
    void cancelBeforeTheServerAnswersStillCloses();
    void missingServerNeverStalls();

private:
    QCoro::Task<NativeResult> show(int id, std::optional<QString> payload, bool silent = false,
                                   QString body = u"hello"_s);

    QTemporaryDir m_icons;
    QString m_serviceName;
    std::unique_ptr<QDBusConnection> m_serverConnection;
    std::unique_ptr<NotificationServerStandIn> m_server;
    std::unique_ptr<FreedesktopNotifications> m_client;
};

void TestFreedesktopNotifications::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        QSKIP("no D-Bus session bus (run the suite through scripts/test)");
    }
}

void TestFreedesktopNotifications::init()
{
    static int round = 0;
    m_serviceName = uniqueServiceName("Notifications") + QString::number(++round);
    const QString connectionName = u"stand-in-"_s + QString::number(round);
    m_serverConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName));
    QVERIFY(m_serverConnection->isConnected());
    m_server = std::make_unique<NotificationServerStandIn>();
    QVERIFY(m_serverConnection->registerObject(kPath, m_server.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_serverConnection->registerService(m_serviceName));

    m_client = std::make_unique<FreedesktopNotifications>(m_icons.path(), m_serviceName);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    QVERIFY(QCoro::waitFor(m_client->initialize({u"Nimbrel"_s, icon})).ok());
}

void TestFreedesktopNotifications::cleanup()
{
    m_client.reset();
    if (m_serverConnection) {
        m_serverConnection->unregisterService(m_serviceName);
        m_serverConnection->unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(m_serverConnection->name());
    }
    m_server.reset();
    m_serverConnection.reset();
}

QCoro::Task<NativeResult> TestFreedesktopNotifications::show(int id, std::optional<QString> payload,
                                                             bool silent, QString body)
{
    LocalNotification n;
    n.id = id;
    n.title = u"Ann <b>"_s;
    n.body = std::move(body);
    n.payload = std::move(payload);
    n.silent = silent;
    n.category = u"im.received"_s;
    auto showTask = m_client->show(std::move(n));
    co_return co_await showTask;
}

void TestFreedesktopNotifications::sendsPlainTextWithClickActionAndHints_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("with sound") << false;
    QTest::newRow("silent") << true;
}

void TestFreedesktopNotifications::sendsPlainTextWithClickActionAndHints()
{
    QFETCH(bool, silent);
    QVERIFY(QCoro::waitFor(show(1, u"c-1"_s, silent, u"<a href=\"x\">link</a> & <i>more</i>"_s)).ok());

    QCOMPARE(m_server->notified.size(), 1);
    const auto &n = m_server->notified.first();
    QCOMPARE(n.appName, u"Nimbrel"_s);
    QVERIFY(QFileInfo(n.appIcon).isFile());
    QCOMPARE(n.replacesId, 0u);
    QCOMPARE(n.summary, u"Ann <b>"_s);
    QCOMPARE(n.body, u"&lt;a href=&quot;x&quot;&gt;link&lt;/a&gt; &amp; &lt;i&gt;more&lt;/i&gt;"_s);
    QCOMPARE(n.actions, (QStringList{u"default"_s, QString()}));
    QCOMPARE(n.hints.value(u"urgency"_s).toInt(), 1);
    QCOMPARE(n.hints.value(u"category"_s).toString(), u"im.received"_s);
    QCOMPARE(n.hints.value(u"suppress-sound"_s).toBool(), silent);
    QCOMPARE(n.timeout, -1);
}

void TestFreedesktopNotifications::leavesBodiesAloneForServersWithoutMarkup()
{
    m_server->capabilities = {u"body"_s, u"actions"_s};
    // A fresh client asks the server what it reads; its first show waits behind that answer.
    m_client = std::make_unique<FreedesktopNotifications>(m_icons.path(), m_serviceName);
    QVERIFY(QCoro::waitFor(m_client->initialize({u"Nimbrel"_s, QImage()})).ok());
    QVERIFY(QCoro::waitFor(show(1, std::nullopt)).ok());
    QVERIFY(QCoro::waitFor(show(2, std::nullopt, false, u"1 < 2 & 3"_s)).ok());
    QCOMPARE(m_server->notified.last().body, u"1 < 2 & 3"_s);
    QCOMPARE(m_server->notified.last().appIcon, QString());
}

void TestFreedesktopNotifications::sameIdReplacesAndCancelCloses()
{
    QVERIFY(QCoro::waitFor(show(9999, u"call:1"_s)).ok());
    QVERIFY(QCoro::waitFor(show(9999, u"call:2"_s)).ok());
    QVERIFY(QCoro::waitFor(show(123, u"c-1"_s)).ok());
    QCOMPARE(m_server->notified.size(), 3);
    const uint callId = m_server->notified[0].id;
    QCOMPARE(m_server->notified[1].replacesId, callId);
    QCOMPARE(m_server->notified[2].replacesId, 0u);

    QVERIFY(QCoro::waitFor(m_client->cancel(9999)).ok());
    QTRY_COMPARE(m_server->closed, QList<uint>{callId});
    QVERIFY(QCoro::waitFor(m_client->cancelAll()).ok());
    QTRY_COMPARE(m_server->closed, (QList<uint>{callId, m_server->notified[2].id}));
}

void TestFreedesktopNotifications::clickReturnsThePayload()
{
    QVERIFY(QCoro::waitFor(show(5, u"friend_requests"_s)).ok());
    QVERIFY(QCoro::waitFor(show(6, std::nullopt)).ok());
    QSignalSpy clicks(m_client.get(), &LocalNotifications::clicked);

    auto invoke = [&](uint id, const QString &action) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, u"ActionInvoked"_s);
        signal << id << action;
        QVERIFY(m_serverConnection->send(signal));
    };
    invoke(m_server->notified[0].id, u"default"_s);
    QTRY_COMPARE(clicks.size(), 1);
    QCOMPARE(clicks[0][0].value<std::optional<QString>>(), std::optional<QString>(u"friend_requests"_s));

    // Another action, an unknown notification: nothing. A notification without payload: none.
    invoke(m_server->notified[0].id, u"reply"_s);
    invoke(777, u"default"_s);
    invoke(m_server->notified[1].id, u"default"_s);
    QTRY_COMPARE(clicks.size(), 2);
    QCOMPARE(clicks[1][0].value<std::optional<QString>>(), std::optional<QString>());
}

void TestFreedesktopNotifications::cancelBeforeTheServerAnswersStillCloses()
{
    m_server->holdReplies = true;
    auto shown = show(9999, u"call:1"_s);
    QTRY_COMPARE(m_server->heldReplies.size(), 1);
    QVERIFY(QCoro::waitFor(m_client->cancel(9999)).ok());
    m_server->releaseReplies(*m_serverConnection);
    QVERIFY(QCoro::waitFor(std::move(shown)).ok());
    QTRY_COMPARE(m_server->closed, QList<uint>{m_server->notified.first().id});
}

void TestFreedesktopNotifications::missingServerNeverStalls()
{
    FreedesktopNotifications client(m_icons.path(), uniqueServiceName("Nobody"));
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(QCoro::waitFor(client.initialize({u"Nimbrel"_s, QImage()})).ok());
    LocalNotification n;
    n.id = 1;
    n.title = u"Ann"_s;
    const NativeResult result = QCoro::waitFor(client.show(n));
    QVERIFY(!result.ok());
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
}

NIMBREL_TEST_MAIN(TestFreedesktopNotifications)
#include "tst_freedesktop_notifications.moc"
