#pragma once

// The official announcements as cards, each under its time, stacked from the bottom up like a
// conversation (the newest lowest); older pages load as the reader nears the top. Opening the list,
// and every reload while it shows, marks everything read. The server's "announcement_new" and
// "announcement_changed" events reload page 1.
//
//   new AnnouncementListPage(Presentation::Embedded);    // the desktop home's panel, on its own navigator
//   router.push(u"/announcements"_s);                     // standalone
//
// A card opens its announcement: a link in the system browser (embedded) or the in-app browser,
// otherwise the detail, pushed in the panel's navigator or through the route "/announcements/<id>".
// The cards form a centred column 640 px wide when the width allows.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/widgets/presentation.h"
#include "features/announcement/models/announcement.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace nimbrel {

class AnnouncementAppBar;
class AnnouncementListModel;
class LazyListView;
class PageGradientBackground;
class ProgressSpinner;

// The side margin of the cards: the base (24 embedded, 16 standalone), or what centres a column 640
// px wide when the width leaves room for it beside two base margins.
int announcementListMargin(int availableWidth, Presentation presentation);

class AnnouncementListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 640;
    // The next page loads when the reader is this close to the top.
    static constexpr int kLoadMoreDistance = 400;

    enum class Body { Loading, List, Failed, Empty };
    Q_ENUM(Body)

    explicit AnnouncementListPage(Presentation presentation, QWidget *parent = nullptr);
    ~AnnouncementListPage() override;

    Presentation presentation() const { return m_presentation; }
    Body body() const;
    const QList<Announcement> &items() const;
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool failed() const { return m_failed; }
    LazyListView *list() const { return m_list; }
    int sideMargin() const;

    QCoro::Task<> reload();
    QCoro::Task<> loadMore();
    // The next page's answer: those whose ids are not listed yet are appended, in order.
    void appendPage(const AnnouncementPage &page);
    void open(const Announcement &announcement);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onScroll(int value);
    void showBody();
    void applyTheme();

    Presentation m_presentation;
    QStringList m_handlerIds;
    int m_page = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_failed = false;
    quint64 m_generation = 0;

    PageGradientBackground *m_background = nullptr;
    AnnouncementAppBar *m_appBar;
    QStackedWidget *m_stack;
    QWidget *m_loadingView;
    QWidget *m_messageView;
    QLabel *m_messageText;
    AnnouncementListModel *m_model;
    LazyListView *m_list;
    QWidget *m_listFrame = nullptr;
};

} // namespace nimbrel
