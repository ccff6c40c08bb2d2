#pragma once

// The official announcements' summary for the whole process, and the feature's server calls:
//
//   auto watch = providerContainer().watch(announcementSummaryProvider, [this] { rebuild(); });
//   const AnnouncementSummary &summary = watch->state();    // latest, unread, hidden
//   spawn(u"Announcement", watch->markRead());
//   const AnnouncementPageReply page = co_await watch->fetchPage(2);
//
// A request generation orders the summary: refresh() raises it before asking, hide(), markRead()
// and reset() raise it after their local change, and a summary answer is applied only while the
// generation is still the one its refresh raised it to. So of overlapping refreshes only the last
// counts, and a summary asked for before the user hid the row, read everything or signed out never
// undoes that. The root view refreshes on the server's announcement events, at sign-in and on
// return to the foreground, and resets at sign-out.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/announcement/models/announcement.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace nimbrel {

class ApiClient;

// One page of the list, or the reason it could not be had (the reply's message).
struct AnnouncementPageReply {
    std::optional<AnnouncementPage> page;
    QString error;

    bool ok() const { return page.has_value(); }
};

class AnnouncementSummaryNotifier : public Notifier<AnnouncementSummary> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit AnnouncementSummaryNotifier(ApiClient &api);

    // GET "/announcement/summary"; a failure or a dropped answer leaves the summary as it is.
    QCoro::Task<> refresh();
    // Hides the row at once (unread 0), then POST "/announcement/hide"; when the server refuses, a
    // refresh brings its own state back.
    QCoro::Task<> hide();
    // Unread 0 at once (when it was above), then POST "/announcement/read" in every case; the reply
    // is not looked at.
    QCoro::Task<> markRead();
    // GET "/announcement/list" for a page from 1, 20 at a time.
    QCoro::Task<AnnouncementPageReply> fetchPage(int page);
    // GET "/announcement/<id>"; none on any failure (the server withdrew it, or the request failed).
    QCoro::Task<std::optional<Announcement>> fetchDetail(qint64 id);
    // Back to no announcement, unread 0, shown; answers still on their way are dropped.
    void reset();

    quint64 generation() const { return m_generation; }

private:
    QPointer<ApiClient> m_api;
    quint64 m_generation = 0;
};

extern const Provider<AnnouncementSummaryNotifier> announcementSummaryProvider;

} // namespace nimbrel
