#pragma once

// The moments feed's two-column masonry of cards over any number of moments: only the cards within
// the visible area plus 800 px have a widget, a card leaving that range goes back to a pool to be
// bound to another moment, and every card follows its own moment through momentByIdProvider, so a
// like repaints one card and never lays the grid out again. The footer sits below the last card.
//
//   auto *grid = new MomentFeedGrid;
//   grid->setTopInset(68);                          // runs under a bar of this height
//   grid->setMoments(state.moments);                 // only when the structure changed
//   grid->setFooter(MomentFeedFooter::AllLoaded);    // on its own
//   connect(grid, &MomentFeedGrid::cardOpened, ...);

#include "core/models/moment.h"
#include "core/state/subscription.h"
#include "features/moments/utils/moment_feed_rules.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

#include <memory>

class QLabel;

namespace nimbrel {

class ProgressSpinner;
class WaterfallMomentCard;

class MomentFeedGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Cards are built this far beyond the visible area.
    static constexpr int kBuildAhead = 800;
    static constexpr int kFooterPadding = 20;
    static constexpr int kFooterRow = 20;

    explicit MomentFeedGrid(QWidget *parent = nullptr);
    ~MomentFeedGrid() override;

    void setMoments(const QList<Moment> &moments);
    const QList<Moment> &moments() const { return m_moments; }
    void setFooter(MomentFeedFooter footer);
    MomentFeedFooter footer() const { return m_footer; }
    void setTopInset(int inset);
    void setBottomSpacer(int spacer);
    void setDark(bool dark);
    // Texts and fonts changed: measures every card again.
    void relayout();

    // The cards that exist now (shown or pooled), and those bound to a moment.
    int cardWidgetCount() const { return int(m_live.size() + m_pool.size()); }
    QList<WaterfallMomentCard *> liveCards() const;
    WaterfallMomentCard *cardFor(const QString &momentId) const;
    // Where a moment's card sits in the content (for tests and scrolling).
    QRect cellOf(const QString &momentId) const;
    int contentHeight() const;
    QString footerText() const;
    // How often the grid was laid out anew (tests: a like lays out nothing).
    int layoutCount() const { return m_layouts; }

Q_SIGNALS:
    void likeClicked(const QString &momentId);
    void cardOpened(const Moment &moment);
    void menuRequested(const Moment &moment, QPoint globalPress);
    // The scroll position changed: its value and the largest value.
    void scrolled(int value, int maximum);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LiveCard {
        WaterfallMomentCard *card = nullptr;
        std::shared_ptr<Subscription> follow;
    };

    void layOut();
    void syncCards();
    void placeFooter();
    void updateScrollRange();
    WaterfallMomentCard *takeCard();

    QList<Moment> m_moments;
    QHash<QString, int> m_indexById; // first position of each id
    QHash<QString, int> m_heights;   // measured card heights at m_layoutWidth, by id
    MasonryLayout m_layout;
    int m_layoutWidth = -1;
    QHash<QString, LiveCard> m_live;
    QList<WaterfallMomentCard *> m_pool;
    MomentFeedFooter m_footer = MomentFeedFooter::Nothing;
    QWidget *m_footerView;
    ProgressSpinner *m_footerSpinner;
    QLabel *m_footerText;
    int m_topInset = 0;
    int m_bottomSpacer = 16;
    bool m_dark = false;
    int m_layouts = 0;
    bool m_layoutPending = false; // laid out once shown
};

} // namespace nimbrel
