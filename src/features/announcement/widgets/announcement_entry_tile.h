#pragma once

// The conversation-list row that leads to the official announcements. It takes no room while there
// is no announcement summary to show; the summary and the row's own drawing come with the
// announcements feature.
//
//   auto *tile = new AnnouncementEntryTile([this] { openAnnouncements(); }, Presentation::Embedded);
//   tile->setSelected(panelShowsAnnouncements);

#include "core/widgets/presentation.h"

#include <QWidget>

#include <functional>

namespace nimbrel {

class AnnouncementEntryTile : public QWidget {
    Q_OBJECT
public:
    AnnouncementEntryTile(std::function<void()> onTap, Presentation presentation, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    Presentation presentation() const { return m_presentation; }
    // Runs the tap action, as a click on the row does.
    void tap();

    QSize sizeHint() const override { return {0, 0}; }

private:
    std::function<void()> m_onTap;
    Presentation m_presentation;
    bool m_selected = false;
};

} // namespace nimbrel
