/*
 * Runs the server end of a test WebSocket. Incoming text goes through onText, which records it,
 * reacts to ping and subscribe frames and then emits the signals. Outgoing text, whether built by
 * push or passed in ready-made, ends in write, where m_open and m_stalled decide if it is sent,
 * held or dropped. Binary frames go straight to the socket, so a stall does not hold them back.
 */
#include "support/server/ws_session.h"

#include <core/utils/json.h>
#include <core/utils/log.h>

#include <QWebSocket>

namespace nimbrel::server {
namespace {

qint64 g_nextSessionId = 0;

} // namespace

// m_socket is declared before m_query, so it is initialised first and the URL is read through the
// member; the parameter is already null by then.
WsSession::WsSession(std::unique_ptr<QWebSocket> socket, QString userId, QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_id(++g_nextSessionId)
    , m_query(m_socket->requestUrl())
    , m_userId(std::move(userId))
{
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &WsSession::onText);
    connect(m_socket.get(), &QWebSocket::disconnected, this, [this] {
        if (m_open) {
            m_open = false;
            Q_EMIT closed();
        }
    });
}

// Disconnecting first keeps abort() from running the disconnected handler, which would emit
// closed() from an object being destroyed.
WsSession::~WsSession()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QList<Json> WsSession::receivedFrames(const QString &type) const
{
    QList<Json> out;
    const std::string wanted = type.toStdString();
    for (const Json &frame : m_frames) {
        // get_ref throws on a value that is not a string, so the type check has to come before it.
        const auto it = frame.find("type");
        if (it != frame.end() && it->is_string() && it->get_ref<const std::string &>() == wanted) {
            out.append(frame);
        }
    }
    return out;
}

void WsSession::onText(const QString &text)
{
    m_texts.append(text);
    std::optional<Json> frame = parseJson(text.toUtf8());
    if (frame && frame->is_object()) {
        m_frames.append(*frame);
        JsonReader reader(*frame);
        const QString type = reader.string("type");
        if (type == QLatin1String("ping") && m_autoPong) {
            push(QStringLiteral("pong"), nullptr);
        } else if (type == QLatin1String("subscribe")) {
            if (const Json *data = reader.object("data")) {
                JsonReader dataReader(*data);
                for (const QString &chatId : dataReader.optStringList("chat_ids").value_or(QStringList{})) {
                    if (!m_subscribed.contains(chatId)) {
                        m_subscribed.append(chatId);
                    }
                }
            }
        }
    }
    // The signals come after the bookkeeping, so a slot already finds this text, its frame and any
    // new subscription recorded.
    Q_EMIT textReceived(text);
    if (frame && frame->is_object()) {
        Q_EMIT frameReceived(*frame);
    }
}

void WsSession::push(const QString &type, const Json &fields)
{
    Json frame = Json::object();
    frame["type"] = type;
    // The number is used up even if write then holds or drops the frame. Fields are copied in
    // afterwards, so a "type" or "seq" among them replaces the value set here.
    frame["seq"] = ++m_seq;
    if (fields.is_object()) {
        for (const auto &[key, value] : fields.items()) {
            frame[key] = value;
        }
    }
    sendFrame(frame);
}

void WsSession::sendFrame(const Json &frame)
{
    write(dumpJsonText(frame));
}

void WsSession::sendText(const QString &text)
{
    write(text);
}

void WsSession::sendBinary(const QByteArray &bytes)
{
    if (m_open) {
        m_socket->sendBinaryMessage(bytes);
    }
}

void WsSession::write(const QString &text)
{
    if (!m_open) {
        return;
    }
    if (m_stalled) {
        m_heldTexts.append(text);
        return;
    }
    m_socket->sendTextMessage(text);
}

void WsSession::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    if (m_open) {
        m_socket->close(code, reason);
    }
}

void WsSession::abort()
{
    if (m_open) {
        m_socket->abort();
    }
}

void WsSession::setStalled(bool stalled)
{
    // The flag must fall before the loop, or write would put each text back on hold. If the
    // connection closed during the stall, write drops them instead.
    m_stalled = stalled;
    if (!stalled) {
        const QStringList held = std::exchange(m_heldTexts, {});
        for (const QString &text : held) {
            write(text);
        }
    }
}

} // namespace nimbrel::server
