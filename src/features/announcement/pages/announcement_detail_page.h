#pragma once

// One official announcement: its title, a meta line and its HTML body in an embedded web view,
// styled in the light or dark palette and drawn again when the theme's brightness changes; the
// plain text of the body where no web view exists. An announcement that is only a link is not
// shown: the page opens the link and goes. An id the server does not know (withdrawn, deleted, or
// a failed request) shows "an_withdrawn", whatever record the list handed over.
//
//   navigator->pushPage(createPageRoute(new AnnouncementDetailPage(a.id, a, Presentation::Embedded)));
//   router.push(u"/announcements/42"_s, QVariant::fromValue(a));   // standalone, through the route
//
// Links followed in the document never lead the view elsewhere: web addresses open outside it
// (openAnnouncementLink), anything else is refused.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/platform/web_view.h"
#include "core/widgets/presentation.h"
#include "features/announcement/models/announcement.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace nimbrel {

class AnnouncementAppBar;

// Opens an announcement's address. Standalone: the in-app browser over `context`'s window, until it
// is closed. Embedded (the desktop home): the system browser, "https://" put in front of an address
// without a web scheme; an address that does not parse opens nothing.
QCoro::Task<> openAnnouncementLink(QWidget *context, QString address, Presentation presentation,
                                   std::optional<QString> title = std::nullopt);

class AnnouncementDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { Loading, Withdrawn, WebView, PlainText };
    Q_ENUM(Body)

    AnnouncementDetailPage(qint64 announcementId, const std::optional<Announcement> &announcement,
                           Presentation presentation, QWidget *parent = nullptr);
    ~AnnouncementDetailPage() override;

    qint64 announcementId() const { return m_announcementId; }
    // The record shown (the preloaded one until the server's arrives).
    const std::optional<Announcement> &announcement() const { return m_announcement; }
    Presentation presentation() const { return m_presentation; }

    Body body() const;
    WebView *webView() const { return m_webView; }
    AnnouncementAppBar *appBar() const { return m_appBar; }
    QLabel *plainTextLabel() const { return m_plainBody; }
    // The brightness of the document last rendered; none before the first.
    std::optional<bool> renderedDark() const { return m_renderedDark; }

private:
    QCoro::Task<> load();
    void render(const Announcement &announcement, bool dark);
    void showPlainText();
    void onThemeOrLanguage();
    void showBody();

    qint64 m_announcementId;
    std::optional<Announcement> m_announcement;
    Presentation m_presentation;
    bool m_loading = true;
    bool m_withdrawn = false;
    bool m_pageLoaded = false;
    bool m_plainText = false;
    std::optional<bool> m_renderedDark;

    AnnouncementAppBar *m_appBar;
    QStackedWidget *m_stack;
    QWidget *m_loadingView;
    QLabel *m_withdrawnText;
    QScrollArea *m_plainView;
    QLabel *m_plainTitle;
    QLabel *m_plainTime;
    QLabel *m_plainBody;
    QPointer<WebView> m_webView;
};

} // namespace nimbrel
