#pragma once

#include "core/utils/json_fwd.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace nimbrel {

class Ref;

// The few server calls the notification services make, each answered with the reply's business
// code (0 success; -1 a failure on this side, as the REST client reports it). They never throw.
struct ServerCalls {
    // A reply's business code with the text it came with.
    struct Answer {
        int code = 0;
        QString message;
    };

    std::function<QCoro::Task<int>(QString path, Json body)> post;
    std::function<QCoro::Task<int>(QString path, Json body)> put;
    std::function<QCoro::Task<int>(QString path)> del;
    // put() with the reply's message, for callers that show a refusal; may be unset (then put()).
    std::function<QCoro::Task<Answer>(QString path, Json body)> putAnswer;

    // Calls that reach the server through the container's REST client; usable while the value that
    // `ref` belongs to lives.
    static ServerCalls fromContainer(Ref &ref);
};

} // namespace nimbrel
