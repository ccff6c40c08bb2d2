#pragma once

// The small floating menu under the conversation list's create button: a card of entries that fades
// in while sliding down into place, over a transparent layer that closes it on a click outside.
//
//   DesktopCreateMenu::open(createButton, {{u"group"_s, QColor(kGroupGreen), u"new_group"_s,
//                                           u"create_group_hint"_s, [page] { showCreateGroupSheet(page);
//                                           }}});
//
// Choosing an entry closes the menu first, then runs the entry's action.

#include "core/utils/clock.h"
#include "core/widgets/overlay_host.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

namespace nimbrel {

class AnimationController;

class DesktopCreateMenu : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kGapBelowButton = 8;
    static constexpr int kMinLeft = 8;
    static constexpr Millis kEntrance{140};
    static constexpr double kSlide = 6;

    struct Entry {
        QString iconName; // "assets/icons/create/<name>.svg"
        QColor color;
        QString titleKey;
        QString subtitleKey;
        std::function<void()> action;
    };

    // Opens the menu under `button` in the overlay of its window; nullptr when the window has none.
    static DesktopCreateMenu *open(QWidget *button, QList<Entry> entries);
    // Where the card's top-left corner goes for a button at this rectangle (overlay coordinates): the
    // right edges aligned, the left edge at least kMinLeft, the top kGapBelowButton under the button.
    static QPoint placement(const QRect &button);

    QWidget *card() const { return m_card; }
    int entryCount() const { return int(m_entries.size()); }
    // Acts as a click on the entry.
    void choose(int index);
    void close();
    bool isOpen() const { return !m_closed; }
    double entrance() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopCreateMenu(QList<Entry> entries, QPoint at);
    void applyEntrance();

    QList<Entry> m_entries;
    QPoint m_at;
    QWidget *m_card;
    AnimationController *m_fade;
    bool m_closed = false;
};

} // namespace nimbrel
