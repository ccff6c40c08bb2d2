#pragma once

#include "support/server/route_table.h"

#include <QList>
#include <QObject>
#include <QString>

namespace nimbrel::server {

class Backend;

// What one user does to another on the local server:
//
//   POST   "/user/blocked"        {"user_id"}: the caller blocks the user (by id or uuid)
//   DELETE "/user/blocked/:id"    the caller unblocks the user
//   POST   "/chat/:id/clear"      hides the conversation's messages so far from the caller only
//   POST   "/report"              {"target_id", "target_type" ("user", "group" or "channel"),
//                                 "reason", "description"}: kept in the ReportDesk; a reported
//                                 conversation must exist
class ReportDesk : public QObject {
    Q_OBJECT
public:
    struct Report {
        QString reporter; // uuid
        QString targetId;
        QString targetType;
        QString reason;
        QString description;
    };

    // The desk of a backend, made on first use (it belongs to the backend).
    static ReportDesk &of(Backend &backend);

    void add(Report report) { m_reports.append(std::move(report)); }
    const QList<Report> &reports() const { return m_reports; }

private:
    explicit ReportDesk(Backend &backend);

    QList<Report> m_reports;
};

namespace user_action_routes {
void install(RouteTable &routes, Backend &backend);
} // namespace user_action_routes

} // namespace nimbrel::server
