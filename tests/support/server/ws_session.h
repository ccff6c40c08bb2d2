#pragma once

#include <core/utils/json.h>

#include <QObject>
#include <QStringList>
#include <QUrlQuery>
#include <QWebSocketProtocol>

#include <memory>

class QWebSocket;

namespace nimbrel::server {

// One WebSocket connection at "/api/v1/ws". Records every frame the client sends, answers "ping"
// with "pong", remembers the conversations the client subscribed to, and lets a test push frames,
// close the connection or stall it.
//
// Frames the server builds carry "type", a "seq" numbered per session from 1, and their fields at
// the top level (as the conversation events do); push({"data", {...}}) puts fields under "data".
class WsSession : public QObject {
    Q_OBJECT
public:
    WsSession(std::unique_ptr<QWebSocket> socket, QString userId, QObject *parent = nullptr);
    ~WsSession() override;

    qint64 id() const { return m_id; }
    QString deviceType() const
    {
        return m_query.queryItemValue(QStringLiteral("device_type"), QUrl::FullyDecoded);
    }
    QString token() const { return m_query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded); }
    const QUrlQuery &query() const { return m_query; }
    // The signed-in user the token belongs to; empty when the server checks no tokens.
    const QString &userId() const { return m_userId; }
    bool isOpen() const { return m_open; }

    // Every text frame the client sent, in order, as received.
    const QStringList &receivedTexts() const { return m_texts; }
    // The client's frames that were JSON objects, in order.
    const QList<Json> &receivedFrames() const { return m_frames; }
    QList<Json> receivedFrames(const QString &type) const;
    // Every conversation id sent in "subscribe" frames, in first-seen order.
    const QStringList &subscribedChats() const { return m_subscribed; }

    // Sends {"type", "seq", ...fields}; fields must be an object (or null for none).
    void push(const QString &type, const Json &fields = Json::object());
    // Sends a frame exactly as given (no "seq" is added).
    void sendFrame(const Json &frame);
    // Sends any text or binary frame (for malformed-frame tests).
    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);

    // Closes with a close frame, or drops the TCP connection without one.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
               const QString &reason = {});
    void abort();

    // A stalled session still records what the client sends but answers nothing: pongs and pushed
    // frames wait until the stall ends and then go out in order.
    void setStalled(bool stalled);
    bool isStalled() const { return m_stalled; }
    // Whether "ping" is answered with "pong" (on by default).
    void setAutoPong(bool on) { m_autoPong = on; }

Q_SIGNALS:
    void textReceived(const QString &text);
    void frameReceived(const nimbrel::Json &frame);
    void closed();

private:
    void onText(const QString &text);
    void write(const QString &text);

    std::unique_ptr<QWebSocket> m_socket;
    qint64 m_id = 0;
    QUrlQuery m_query;
    QString m_userId;
    bool m_open = true;
    bool m_stalled = false;
    bool m_autoPong = true;
    qint64 m_seq = 0;
    QStringList m_texts;
    QList<Json> m_frames;
    QStringList m_subscribed;
    QStringList m_heldTexts;
};

} // namespace nimbrel::server
