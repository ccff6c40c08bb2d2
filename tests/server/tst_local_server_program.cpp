/*
 * Runs the built local server as a separate process and checks it from outside, as a client would.
 * One test passes a port file, learns the port from it, then talks to the server over HTTP and a
 * WebSocket; the other asks for a port that is already taken and expects the program to exit.
 * Program owns the child process and its working folder, and call() turns one HTTP exchange into a
 * blocking call that returns parsed JSON.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::Json;
using nimbrel::test::TestServer;

namespace {

constexpr auto kStartTimeout = 20s;

QString programPath()
{
    return qEnvironmentVariable("NIMBREL_TEST_BINARY_DIR") + u"/bin/nimbrel-local-server"_s;
}

// The program, started in an empty working folder and stopped at the end of the test.
class Program {
public:
    explicit Program(const QStringList &arguments)
    {
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProgram(programPath());
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~Program()
    {
        // Without the wait, m_process would be destroyed while the child may still run, and the
        // working folder removed under it.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    QString dir() const { return m_dir.path(); }

private:
    // Declared before m_process and so destroyed after it: the folder outlives the process that
    // runs in it.
    QTemporaryDir m_dir;
    QProcess m_process;
};

// A null body selects GET, any other value a POST of its JSON text. A reply that does not parse
// comes back as a null Json.
Json call(QNetworkAccessManager &nam, const QUrl &url, const QString &token = {}, const Json &body = nullptr)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    QNetworkReply *reply = body.is_null() ? nam.get(request) : nam.post(request, nimbrel::dumpJson(body));
    TestServer::waitUntil([reply] { return reply->isFinished(); }, 5s);
    // Deletion waits for the event loop, so the reply can still be read on the next line.
    reply->deleteLater();
    return nimbrel::parseJson(reply->readAll()).value_or(Json());
}

} // namespace

class TestLocalServerProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servesDemoDataFromMemory();
    void refusesAPortInUse();
};

void TestLocalServerProgram::servesDemoDataFromMemory()
{
    QTemporaryDir portDir;
    const QString portFile = portDir.filePath(u"port"_s);
    Program program({u"--port-file"_s, portFile});
    // A missing file has size 0, so this waits both for the file to appear and for it to hold
    // text.
    QVERIFY(TestServer::waitUntil([&] { return QFileInfo(portFile).size() > 0; }, kStartTimeout));
    QFile file(portFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const int port = file.readAll().trimmed().toInt();
    QVERIFY(port > 0);
    QVERIFY(TestServer::waitUntil([&] { return program.process().canReadLine(); }, kStartTimeout));
    // canReadLine() is satisfied by the first line; the pause lets the rest of the banner arrive
    // before it is all read at once.
    QTest::qWait(100);
    const QString banner = QString::fromUtf8(program.process().readAllStandardOutput());
    QVERIFY2(banner.contains(u"http://127.0.0.1:%1"_s.arg(port)), qPrintable(banner));
    QVERIFY(banner.contains(u"nothing is written to disk"_s));
    QVERIFY(banner.contains(u"nimbrel-demo"_s));

    const QString api = u"http://127.0.0.1:%1/api/v1"_s.arg(port);
    QNetworkAccessManager nam;
    const Json login =
        call(nam, QUrl(api + u"/auth/login"_s), {}, {{"username", "alice"}, {"password", "nimbrel-demo"}});
    QCOMPARE(login["code"], 0);
    const QString token = QString::fromStdString(login["data"]["token"].get<std::string>());
    const Json rows = call(nam, QUrl(api + u"/chat/list?page=1&page_size=30"_s), token)["data"]["list"];
    QVERIFY(rows.size() >= 3);

    QWebSocket ws;
    QStringList received;
    connect(&ws, &QWebSocket::textMessageReceived, this, [&](const QString &t) { received << t; });
    ws.open(QUrl(u"ws://127.0.0.1:%1/api/v1/ws?device_type=linux&token=%2"_s.arg(port).arg(token)));
    QVERIFY(TestServer::waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5s));
    ws.sendTextMessage(uR"({"type":"ping","seq":1})"_s);
    QVERIFY(TestServer::waitUntil([&] { return !received.isEmpty(); }, 5s));
    QCOMPARE(nimbrel::parseJson(received.first().toUtf8())->value("type", ""), "pong");

    // Nothing but what the caller asked for (the port file) is written.
    QCOMPARE(QDir(program.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestLocalServerProgram::refusesAPortInUse()
{
    // Holds its port until the test ends, so the program cannot listen on the same one.
    TestServer taken;
    Program program({u"--port"_s, QString::number(taken->port())});
    // waitForFinished() takes milliseconds as an int: 20s becomes 20000.
    QVERIFY(program.process().waitForFinished(int(std::chrono::milliseconds(kStartTimeout).count())));
    QCOMPARE(program.process().exitCode(), 1);
    QVERIFY(program.process().readAllStandardError().contains("cannot listen"));
}

NIMBREL_TEST_MAIN(TestLocalServerProgram)
#include "tst_local_server_program.moc"
#include <core/utils/json.h>
