#pragma once

// An official announcement channel as a read-only page: a header presenting the channel, then its
// messages as cards, oldest at the top, with a divider at the start of each day. A long press on a
// card offers to copy its text; the information button explains announcements; past 300 px a button
// brings the reader back to the top.
//
//   router.push(u"/channel/<id>?name=Nimbrel%20News"_s);
//
// The page loads the channel when it is shown, reports what arrives as read while it shows, and
// loads older announcements when the reader scrolls back up to the top.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/utils/clock.h"
#include "features/chat/providers/message_item.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

namespace nimbrel {

class AnimationController;
class AnnouncementModel;
class AnnouncementTopBar;
class LazyListView;
class MessageListNotifier;
class ScrollToTopButton;

class OfficialAnnouncementPage : public QWidget {
    Q_OBJECT
public:
    // The top button shows while the page is scrolled further than this.
    static constexpr int kScrollToTopOffset = 300;
    static constexpr Millis kScrollToTopDuration{300};
    // Older announcements load when the reader scrolls up to within this of the top.
    static constexpr int kLoadOlderDistance = 120;
    // Cards enter one after another, this much apart, the first few only.
    static constexpr Millis kEntranceStep{30};
    static constexpr int kMaxEntranceSteps = 10;

    // One line of the page.
    struct Entry {
        enum class Kind { Header, Empty, Divider, Card, Footer };
        Kind kind = Kind::Header;
        QString label;    // a divider's day
        MessageItem item; // a card's message
        int position = 0; // a card's place, from 0 at the top
        QString key() const;
        bool operator==(const Entry &other) const;
    };

    OfficialAnnouncementPage(const QString &channelId, const QString &name, QWidget *parent = nullptr);
    ~OfficialAnnouncementPage() override;

    const QString &channelId() const { return m_channelId; }
    const QString &name() const { return m_name; }

    const QList<Entry> &entries() const;
    LazyListView *list() const { return m_list; }
    bool showsScrollToTop() const { return m_showScrollToTop; }

    void scrollToTop();
    // The options sheet of a card (a long press), and the about sheet (the information button).
    void showMessageOptions(const MessageItem &item);
    void showAbout();
    // The options sheet's "copy".
    void copyMessage(const MessageItem &item);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void onScroll(int offset);
    void applyTheme();
    void placeOverlays();
    void setTopBarShown(bool shown);
    QCoro::Task<> runMessageOptions(MessageItem item);
    QCoro::Task<> runAbout();
    friend class AnnouncementRows;
    // The entrance delay of a card met for the first time; none when it has entered before.
    std::optional<Millis> entranceFor(const Entry &card);

    QString m_channelId;
    QString m_name;
    Watch<MessageListNotifier> m_messages;
    bool m_initialized = false;
    bool m_showScrollToTop = false;
    int m_lastOffset = 0;
    QSet<QString> m_entered;

    LazyListView *m_list;
    std::unique_ptr<AnnouncementModel> m_model;
    AnnouncementTopBar *m_topBar;
    AnimationController *m_topBarSlide;
    ScrollToTopButton *m_scrollToTop;
    AnimationController *m_scrolling;
    int m_scrollFrom = 0;
};

} // namespace nimbrel
