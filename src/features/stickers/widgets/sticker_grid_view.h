#pragma once

// A scrolling column of blocks, each an optional header and a grid of equal cells, whose widgets are
// built only for what is in sight (plus a small margin) and deleted when they leave it. The sticker
// panel, the pack sheet, the store and the emoji-status picker lay out their content with it:
//
//   auto *grid = new StickerGridView;
//   grid->setLayoutFunction([this](int width) {
//       StickerGridView::Block block;
//       block.headerHeight = 32;
//       block.header = [](QWidget *parent) { return new QLabel(u"Recent"_s, parent); };
//       block.count = stickers.size();
//       block.columns = std::clamp(width / 76, 4, 8);
//       block.item = [this](int i, QWidget *parent) { return new StickerTile(stickers[i], parent); };
//       return StickerGridView::Layout{.blocks = {block}, .top = 2};
//   });
//
// The layout function runs again when the width changes and on relayout() (after the data changed).

#include "core/utils/clock.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPair>

#include <functional>

namespace nimbrel {

class AnimationController;

class StickerGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Block {
        // Names the block across relayouts: relayout(Keep::SameIds) keeps the built widgets of a block
        // whose id (and item index) is unchanged. Empty: the block's position.
        QString id;
        int headerHeight = 0;
        std::function<QWidget *(QWidget *parent)> header; // none: an empty band of headerHeight
        int count = 0;
        int columns = 1;
        double cellHeight = -1; // -1: square cells
        double rowGap = 0;
        double columnGap = 0;
        double left = 0;
        double right = 0;
        double top = 0;    // between the header and the first row
        double bottom = 0; // after the last row
        std::function<QWidget *(int index, QWidget *parent)> item;
    };
    struct Layout {
        QList<Block> blocks;
        double top = 0;    // before the first block
        double bottom = 0; // after the last block
    };
    using LayoutFunction = std::function<Layout(int width)>;

    static constexpr int kBuildMargin = 120;

    explicit StickerGridView(QWidget *parent = nullptr);

    void setLayoutFunction(LayoutFunction layout);
    enum class Keep { Nothing, SameIds };
    // Lays out again from the layout function (the data changed); built widgets are replaced, or, with
    // Keep::SameIds, kept where their block's id and index stay.
    void relayout(Keep keep = Keep::Nothing);

    // Where each block's header begins, in content coordinates (empty before the first layout).
    const QList<double> &blockOffsets() const { return m_blockOffsets; }
    double contentHeight() const { return m_contentHeight; }
    // The width of a cell of a block with these columns at the present width.
    double cellWidth(int block) const;
    int scrollOffset() const;
    int maxScrollOffset() const;
    // Scrolls to `offset` (limited to the scroll range), animated when a duration is given.
    void scrollTo(double offset, Millis duration = Millis(0));

    // Built widgets: the headers and the items in sight.
    QWidget *itemWidget(int block, int index) const;
    QWidget *headerWidget(int block) const;
    int builtItemCount() const;

Q_SIGNALS:
    void scrolled(int offset);
    // The content was laid out (offsets and cell sizes may have changed).
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Placed {
        int block = 0;
        int index = -1; // -1: the header
        QRectF rect;
    };

    void computeGeometry();
    void updateBuilt();
    QWidget *build(const Placed &placed);
    using Key = QPair<QString, int>;
    Key keyOf(int block, int index) const;

    LayoutFunction m_layoutFunction;
    Layout m_layout;
    int m_laidOutWidth = -1;
    QList<double> m_blockOffsets;
    QList<double> m_cellWidths;
    QList<Placed> m_placed;
    double m_contentHeight = 0;
    QHash<Key, QWidget *> m_built;
    AnimationController *m_scrollAnimation;
    double m_scrollFrom = 0;
    double m_scrollTo = 0;
};

} // namespace nimbrel
