#pragma once

#include "support/server/local_server.h"
#include "support/server/server_reply.h"

#include <core/utils/json.h>

namespace nimbrel::test {

// What the local server answers on GET "/user/real-name" instead of its records: each answer
// replaces the previous one; clear() (or the end of the object) gives the records back.
class RealNameStatus {
public:
    explicit RealNameStatus(server::LocalServer &server)
        : m_server(server)
    {
    }
    ~RealNameStatus() { clear(); }
    RealNameStatus(const RealNameStatus &) = delete;
    RealNameStatus &operator=(const RealNameStatus &) = delete;

    void answer(const server::ServerReply &reply)
    {
        clear();
        m_override = m_server.override("GET", QStringLiteral("/user/real-name"), reply);
    }
    void serve(const Json &data) { answer(server::ServerReply::ok(data)); }
    void clear()
    {
        if (m_override >= 0) {
            m_server.removeOverride(m_override);
            m_override = -1;
        }
    }

private:
    server::LocalServer &m_server;
    int m_override = -1;
};

} // namespace nimbrel::test
