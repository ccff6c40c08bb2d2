/*
 * Runs the local server with its backend for one test and lets the test wait on what the server
 * has recorded. The constructor points the API host variable at the server and the destructor puts
 * the earlier value back, so client code has to read the variable while the fixture lives. Every
 * wait polls a condition over the server's recorded state: the plain forms spin the event loop
 * through waitUntil(), while the coroutine forms suspend between looks and return to the loop.
 */
#include "support/test_server.h"
#include <core/utils/json.h>

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTest>

namespace nimbrel::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 2ms;
constexpr const char *kApiHostVariable = "NIMBREL_API_HOST";

} // namespace

// The backend is attached before the server starts, so no request can arrive ahead of its routes.
// Port 0 asks the system for a free port, so the origin is known only after start(). When starting
// fails, the variable keeps its earlier value.
TestServer::TestServer()
{
    m_server.setLogging(false);
    m_backend.attach(m_server);
    m_hadApiHost = qEnvironmentVariableIsSet(kApiHostVariable);
    m_previousApiHost = qgetenv(kApiHostVariable);
    if (m_server.start(0)) {
        qputenv(kApiHostVariable, m_server.origin().toUtf8());
    }
}

// An unset variable and an empty one both read as an empty array, so the flag decides between
// restoring and removing. Fixtures that overlap must end in reverse order, or an older address
// comes back.
TestServer::~TestServer()
{
    if (m_hadApiHost) {
        qputenv(kApiHostVariable, m_previousApiHost);
    } else {
        qunsetenv(kApiHostVariable);
    }
}

QString TestServer::signIn(const QString &username)
{
    if (!m_backend.userByUsername(username)) {
        m_backend.addUser({username, QStringLiteral("secret1"), username, {}, {}, {}});
    }
    // Looked up again so that a new user and an existing one take the same path. No password is
    // checked here: the token is issued directly.
    const server::Backend::User *user = m_backend.userByUsername(username);
    return user ? m_backend.issueToken(user->uuid) : QString();
}

QString TestServer::userId(const QString &username) const
{
    const server::Backend::User *user = m_backend.userByUsername(username);
    return user ? user->uuid : QString();
}

QUrl TestServer::apiUrl(const QString &path) const
{
    return QUrl(origin() + server::LocalServer::kApiPrefix.toString() + path);
}

QUrl TestServer::webSocketUrl(const QString &token, const QString &deviceType) const
{
    QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.port()) +
             server::LocalServer::kWebSocketPath.toString());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("device_type"), deviceType);
    // QUrlQuery leaves a plus sign as it is, and many query parsers read that as a space, so the
    // token is encoded first: "a+b" goes in as "a%2Bb".
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}

int TestServer::countOf(QByteArrayView method, const QString &path) const
{
    return int(m_server.requestsTo(method, path).size());
}

// Counts from 1, so count 2 reads index 1 and needs two frames of the type; count must be at least
// 1.
std::optional<Json> TestServer::nthFrame(server::WsSession *session, const QString &type, int count)
{
    const QList<Json> frames = session->receivedFrames(type);
    if (frames.size() < count) {
        return std::nullopt;
    }
    return frames[count - 1];
}

bool TestServer::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(condition, int(timeout.count()));
}

bool TestServer::waitForRequests(int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return m_server.requests().size() >= count; }, timeout);
}

// The count covers the whole log, not just what arrives during the wait: after two earlier
// requests to a path, waiting for a new one takes a count of 3.
bool TestServer::waitForRequests(QByteArrayView method, const QString &path, int count,
                                 std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return countOf(method, path) >= count; }, timeout);
}

server::WsSession *TestServer::waitForSession(int index, std::chrono::milliseconds timeout)
{
    if (!waitUntil([&] { return m_server.sessions().size() > index; }, timeout)) {
        return nullptr;
    }
    return m_server.sessions()[index];
}

std::optional<Json> TestServer::waitForFrame(server::WsSession *session, const QString &type, int count,
                                             std::chrono::milliseconds timeout)
{
    if (!session) {
        return std::nullopt;
    }
    std::optional<Json> frame;
    // The lambda stores each attempt in the outer variable, so the frame that ends the wait is
    // also the result, and a timeout leaves it empty.
    waitUntil([&] { return (frame = nthFrame(session, type, count)).has_value(); }, timeout);
    return frame;
}

bool TestServer::waitForClose(server::WsSession *session, std::chrono::milliseconds timeout)
{
    return session && waitUntil([&] { return !session->isOpen(); }, timeout);
}

bool TestServer::waitForHanging(int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return m_server.hangingCount() >= count; }, timeout);
}

// The co_await forms poll with QCoro's own sleep and keep every argument in a local of their own:
// lambdas or by-value class arguments handed to a nested coroutine inside a co_await expression
// are destroyed too late by GCC 12.
QCoro::Task<bool> TestServer::untilRequests(QByteArrayView methodView, QStringView pathView, int count,
                                            std::chrono::milliseconds timeout)
{
    // The views may point at temporaries that are gone once the coroutine suspends, so they are
    // copied before the first co_await.
    const QByteArray method = methodView.toByteArray();
    const QString path = pathView.toString();
    const QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so a request already logged counts even with a
    // timeout of zero.
    while (countOf(method, path) < count) {
        if (deadline.hasExpired()) {
            co_return false;
        }
        auto sleepForTask = QCoro::sleepFor(kPollInterval);
        co_await sleepForTask;
    }
    co_return true;
}

QCoro::Task<server::WsSession *> TestServer::untilSession(int index, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (m_server.sessions().size() <= index) {
        if (deadline.hasExpired()) {
            co_return nullptr;
        }
        auto sleepForTask = QCoro::sleepFor(kPollInterval);
        co_await sleepForTask;
    }
    co_return m_server.sessions()[index];
}

QCoro::Task<std::optional<Json>> TestServer::untilFrame(server::WsSession *session, QStringView typeView,
                                                        int count, std::chrono::milliseconds timeout)
{
    const QString type = typeView.toString();
    // The session may be destroyed while this coroutine sleeps. The guarded pointer then turns
    // null and the loop ends without a frame, as it also does for a null argument.
    const QPointer<server::WsSession> guard(session);
    const QDeadlineTimer deadline(timeout);
    while (guard) {
        if (std::optional<Json> frame = nthFrame(guard, type, count)) {
            co_return frame;
        }
        if (deadline.hasExpired()) {
            break;
        }
        auto sleepForTask = QCoro::sleepFor(kPollInterval);
        co_await sleepForTask;
    }
    co_return std::nullopt;
}

} // namespace nimbrel::test
