#pragma once

// The menu that opens above the composer's attach button: photos and videos, a file, and in a
// one-to-one conversation a red packet and a transfer. It is an overlay entry whose transparent
// layer closes it on a click; a click on an entry closes it first and then runs the entry.
//
//   auto *menu = new AttachMenu(entries, buttonRectInOverlay, dark);
//   overlay->insert(menu);

#include "core/widgets/click_through.h"
#include "core/widgets/overlay_host.h"
#include "features/conversation/widgets/composer/attach_icons.h"
#include "features/conversation/widgets/composer/attachment_rules.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractButton;

namespace nimbrel {

class AnimationController;

// One entry of the menu: its icon, colour, (localised) label and action.
struct AttachMenuEntry {
    AttachIcon icon = AttachIcon::Image;
    QColor color;
    QString label;
    QString objectName;
    std::function<void()> action;
};

// A row of the menu: the tinted icon tile, a 12 px gap and the label; tinted while hovered.
class AttachMenuItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44; // px
    static constexpr int kTile = 32;   // px
    static constexpr int kGap = 12;    // px between the tile and the label
    static constexpr int kRadius = 10; // px of the hover tint
    static constexpr double kTileTint = 0.15;
    static constexpr int kHoverMs = 120;

    AttachMenuItem(AttachMenuEntry entry, bool dark, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    const AttachMenuEntry &entry() const { return m_entry; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AttachMenuEntry m_entry;
    bool m_dark;
    bool m_hovered = false;
    AnimationController *m_hover;
};

class AttachMenu : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr int kWidth = kAttachMenuWidth;
    static constexpr int kRadius = 14; // px
    static constexpr int kPadding = 6; // px inside the panel
    static constexpr int kRise = 6;    // px the panel rises while it fades in
    static constexpr int kShowMs = 140;

    // `button` is the attach button's box in the overlay window's coordinates.
    AttachMenu(QList<AttachMenuEntry> entries, QRect button, bool dark, QWidget *parent = nullptr);

    QWidget *panel() const { return m_panel; }
    QList<AttachMenuItem *> items() const { return m_items; }
    // The panel's box once it has risen into place.
    QRect panelRect() const;
    // Runs entry `index` as a click would: the menu goes first.
    void activate(int index);
    void dismiss();

    void layoutIn(const QRect &hostRect) override;

Q_SIGNALS:
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();

    ClickThrough m_through;
    QRect m_button;
    QWidget *m_panel = nullptr;
    QList<AttachMenuItem *> m_items;
    AnimationController *m_show = nullptr;
    bool m_closing = false;
};

} // namespace nimbrel
