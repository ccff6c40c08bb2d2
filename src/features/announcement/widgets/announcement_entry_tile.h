#pragma once

// The conversation-list row that leads to the official announcements: the announcements' picture
// with the unread badge, the title with the official badge, the latest announcement's title and
// its time. It follows the process-wide summary; while the user has hidden it, it takes no room
// (and draws no separator). A right click offers "read" (while something is unread) and "delete".
//
//   auto *tile = new AnnouncementEntryTile([this] { openAnnouncements(); }, Presentation::Embedded);
//   tile->setSelected(panelShowsAnnouncements);
//
// When its height changes (hidden or shown again) it asks its parent to be measured again, so a
// lazy list that holds it lays its row out anew.

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/announcement/providers/announcement_provider.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

namespace nimbrel {

class AnnouncementEntryTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentHeight = 76;
    static constexpr int kSeparatorBand = 1;

    AnnouncementEntryTile(std::function<void()> onTap, Presentation presentation, QWidget *parent = nullptr);
    ~AnnouncementEntryTile() override;

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    Presentation presentation() const { return m_presentation; }
    // Runs the tap action, as a click on the row does.
    void tap();

    // What the row shows now.
    const AnnouncementSummary &summary() const;
    // The badge's text: "" without unread announcements, "99+" from 100 on.
    QString badgeText() const;
    QString previewText() const;
    QString timeText() const;

    // Opens the right-click menu at a point of the row; the menu deletes itself when closed.
    QMenu *openMenu(const QPoint &at);
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onSummaryChanged();
    void markRead();
    void remove();

    std::function<void()> m_onTap;
    Presentation m_presentation;
    Watch<AnnouncementSummaryNotifier> m_summary;
    bool m_selected = false;
    bool m_pressed = false;
    bool m_hovered = false;
    int m_height = 0;
    QPointer<QMenu> m_menu;
};

} // namespace nimbrel
