#pragma once

#include <core/services/server_calls.h>
#include <core/utils/clock.h>
#include <core/utils/json.h>

#include <QList>

namespace nimbrel::test {

// Server calls that record each request with the time it was sent and answer with scripted codes
// (0 once the script is used up).
class RecordingServerCalls {
public:
    struct Request {
        QString method;
        QString path;
        Json body;
        qint64 atMs;
    };

    QList<Request> requests;
    QList<int> codes;

    ServerCalls calls();

private:
    QCoro::Task<int> answer(QString method, QString path, Json body);
};

} // namespace nimbrel::test
