#pragma once

// Starting voice and video calls. Screens ask the service and show its error when nothing was placed:
//
//   CallService &calls = container.read(callServiceProvider);
//   QCoro::Task<bool> starting = calls.startCall(avatar, name, peerId, CallType::Video);
//   if (!co_await starting) { showSnack(calls.errorMessage().value_or(tr(u"cd_start_call_failed"_s))); }
//
// Until calls are built the service is a stand-in that places nothing: it records each request and
// answers false, so callers already handle the refusal they will meet on a device without a camera.

#include "core/state/provider.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace nimbrel {

enum class CallType { Voice, Video };

class CallService : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::optional<QString> avatar;
        QString name;
        QString peerId;
        CallType type = CallType::Voice;
        bool operator==(const Request &) const = default;
    };

    // True when the call was placed; its screens are the service's own business.
    virtual QCoro::Task<bool> startCall(std::optional<QString> avatar, QString name, QString peerId,
                                        CallType type);
    // Why the last call was not placed, when the service knows.
    const std::optional<QString> &errorMessage() const { return m_error; }
    // What was asked for, in order.
    const QList<Request> &requests() const { return m_requests; }

protected:
    std::optional<QString> m_error;

private:
    QList<Request> m_requests;
};

extern const Provider<CallService> callServiceProvider;

} // namespace nimbrel
