#pragma once

// The sticker tab of the composer's emoji panel: a scrolling grid of the recently used stickers and
// the installed packs, one section each, under a bar of section icons that follows the scrolling and
// jumps to a section on a click, with the way to the sticker store. Choosing a sticker hands it to
// the owner and records it as recently used:
//
//   auto *panel = new StickerPanel([this](const Sticker &s) { sendSticker(s); }, 8);
//
// It shows on its own as well (tests, a window of its own); it only needs the state container.

#include "core/state/watch.h"
#include "core/widgets/modal_route.h"
#include "features/stickers/models/sticker.h"
#include "features/stickers/providers/sticker_provider.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace nimbrel {

class AnimationController;
class ProgressSpinner;
class StickerGridView;
class StickerIconButton;

class StickerPanel : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const Sticker &)>;

    static constexpr int kNavHeight = 44;
    static constexpr int kNavItemPitch = 44;
    static constexpr int kNavEdge = 6;
    static constexpr int kSectionHeader = 32;
    static constexpr int kTopSpacer = 2;
    static constexpr int kGap = 4;
    static constexpr int kSidePadding = 8;
    static constexpr int kMinColumnWidth = 76;
    static constexpr int kMinColumns = 4;
    static constexpr int kMaxColumns = 8;
    static constexpr Millis kRevealDuration{200};
    static constexpr Millis kJumpDuration{250};

    struct Section {
        QString key; // "recent", or "p" and the pack id
        QString title;
        std::optional<StickerPack> pack;
        QList<Sticker> stickers;

        friend bool operator==(const Section &, const Section &) = default;
    };

    explicit StickerPanel(OnSelected onSelected, double bottomPadding = 8, QWidget *parent = nullptr);
    ~StickerPanel() override;

    // The columns and cell side of the grid at a width.
    static int columnsFor(double width);
    static double cellSideFor(double width);

    const QList<Section> &sections() const { return m_sections; }
    // Where each section's header begins in the grid (empty until it is laid out).
    QList<double> sectionOffsets() const;
    int activeSection() const { return m_active; }
    StickerGridView *grid() const { return m_grid; }
    QScrollArea *navBar() const { return m_nav; }
    // The bar's item of a section.
    QWidget *navItem(int section) const;
    bool showsEmptyState() const;

    void jumpTo(int section);

private:
    void rebuild();
    QList<Section> buildSections() const;
    void rebuildNav();
    void updateNavHighlight();
    void onScroll(int offset);
    void revealNav(int section);
    void select(const Sticker &sticker);
    void openPack(qint64 packId, const std::optional<StickerPack> &pack);
    void updateEmptyState();
    void applyTheme();
    QWidget *makeHeader(const Section &section, QWidget *parent);

    OnSelected m_onSelected;
    double m_bottomPadding;
    Watch<MyStickersNotifier> m_stickers;
    QList<Section> m_sections;
    int m_active = 0;

    QScrollArea *m_nav;
    QWidget *m_navRow;
    QList<QWidget *> m_navItems;
    AnimationController *m_navAnimation;
    double m_navFrom = 0;
    double m_navTo = 0;
    QStackedLayout *m_body;
    StickerGridView *m_grid;
    QWidget *m_empty;
    ProgressSpinner *m_loading;
    QWidget *m_emptyContent;
    QLabel *m_emptyText;
    QPushButton *m_goStore;
};

// Opens the sticker store in a 520 x 640 dialog; the route is nullptr when the window has no overlay.
ModalRoute *openStickerStore(QWidget *context);

} // namespace nimbrel
