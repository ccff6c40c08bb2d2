/*
 * Computes a masonry of cells for the moments and keeps card widgets only for cells near the
 * visible area. Changes of moments, width or top inset go through layOut, which measures heights,
 * places the cells and then updates the scroll range, the cards and the footer. Scrolling takes
 * the short path through scrollContentsBy, which moves cards and footer without measuring.
 * m_moments, m_layout.cells and m_indexById share one order of positions, and syncCards relies on
 * it. Cards travel between m_live, keyed by moment id, and m_pool. While the grid is hidden,
 * layOut only notes that a layout is due.
 */
#include "features/moments/widgets/moment_feed_grid.h"

#include "core/i18n/app_localizations.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"
#include "core/widgets/progress_spinner.h"
#include "features/moments/providers/moment_provider.h"
#include "features/moments/widgets/waterfall_moment_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kMomentFeedGridFooterSpinner = 16;
constexpr int kMomentFeedGridFooterTextSize = 13;
constexpr int kFooterSpacing = 8;
constexpr int kScrollStep = 48;

} // namespace

MomentFeedGrid::MomentFeedGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_footerView(new QWidget(viewport()))
    , m_footerSpinner(new ProgressSpinner(kMomentFeedGridFooterSpinner, m_footerView))
    , m_footerText(new QLabel(m_footerView))
{
    setObjectName(u"momentFeedGrid"_s);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QAbstractScrollArea { background: transparent; }"_s);
    verticalScrollBar()->setSingleStep(kScrollStep);
    m_footerView->setObjectName(u"momentFeedFooter"_s);
    m_footerText->setObjectName(u"momentFeedFooterText"_s);
    m_footerText->setFont(pixelFont(kMomentFeedGridFooterTextSize));
    auto *row = new QHBoxLayout(m_footerView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kFooterSpacing);
    row->addStretch();
    row->addWidget(m_footerSpinner);
    row->addWidget(m_footerText);
    row->addStretch();
    m_footerView->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { Q_EMIT scrolled(value, verticalScrollBar()->maximum()); });
}

// Members go before the base class deletes the viewport and its cards, so the subscriptions held
// in m_live are released while the cards still exist.
MomentFeedGrid::~MomentFeedGrid() = default;

// A card whose moment stays, with a cell of the same size, is not bound again; its changes reach
// it through its subscription.
void MomentFeedGrid::setMoments(const QList<Moment> &moments)
{
    m_moments = moments;
    layOut();
}

// m_footer is stored first because placeFooter ends in contentHeight, which reads it. Calling this
// again with the same value reads the translated text anew, which is how relayout refreshes it.
void MomentFeedGrid::setFooter(MomentFeedFooter footer)
{
    m_footer = footer;
    m_footerSpinner->setVisible(footer == MomentFeedFooter::Loading);
    switch (footer) {
    case MomentFeedFooter::Loading:
        m_footerText->setText(nimbrel::tr(u"loading"_s));
        break;
    case MomentFeedFooter::AllLoaded:
        m_footerText->setText(nimbrel::tr(u"mo_all_loaded"_s));
        break;
    case MomentFeedFooter::Nothing:
        m_footerText->clear();
        break;
    }
    m_footerView->setVisible(footer != MomentFeedFooter::Nothing);
    placeFooter();
}

QString MomentFeedGrid::footerText() const
{
    return m_footer == MomentFeedFooter::Nothing ? QString() : m_footerText->text();
}

void MomentFeedGrid::setTopInset(int inset)
{
    if (inset != m_topInset) {
        m_topInset = inset;
        layOut();
    }
}

// The spacer lies below everything else, so no card or footer moves and only the scroll range
// changes.
void MomentFeedGrid::setBottomSpacer(int spacer)
{
    if (spacer != m_bottomSpacer) {
        m_bottomSpacer = spacer;
        updateScrollRange();
    }
}

// Pooled cards are switched as well, since takeCard hands them out without setting the mode; cards
// built later get m_dark there. The footer's colour comes from the current theme, so the theme has
// to be switched before this call.
void MomentFeedGrid::setDark(bool dark)
{
    m_dark = dark;
    for (const LiveCard &live : std::as_const(m_live)) {
        live.card->setDark(dark);
    }
    for (WaterfallMomentCard *card : std::as_const(m_pool)) {
        card->setDark(dark);
    }
    QPalette palette = m_footerText->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().secondaryText);
    m_footerText->setPalette(palette);
}

void MomentFeedGrid::relayout()
{
    setFooter(m_footer);
    layOut();
}

QList<WaterfallMomentCard *> MomentFeedGrid::liveCards() const
{
    QList<WaterfallMomentCard *> cards;
    for (const LiveCard &live : m_live) {
        cards.append(live.card);
    }
    return cards;
}

WaterfallMomentCard *MomentFeedGrid::cardFor(const QString &momentId) const
{
    const auto it = m_live.find(momentId);
    return it == m_live.end() ? nullptr : it->card;
}

// In content coordinates: the inset is included, the scroll offset is not. An unknown id gives a
// null rectangle.
QRect MomentFeedGrid::cellOf(const QString &momentId) const
{
    const auto it = m_indexById.find(momentId);
    if (it == m_indexById.end()) {
        return {};
    }
    return m_layout.cells[*it].translated(0, m_topInset);
}

// With an inset of 68, cells 3000 high, a footer and a spacer of 16 this is 68 + 3000 + 40 + 20 +
// 16 = 3144. Without a footer only its row of 20 goes; both paddings stay.
int MomentFeedGrid::contentHeight() const
{
    const int footer = m_footer == MomentFeedFooter::Nothing ? 0 : kFooterRow;
    return m_topInset + m_layout.height + 2 * kFooterPadding + footer + m_bottomSpacer;
}

void MomentFeedGrid::layOut()
{
    // A grid not shown yet has no width worth measuring at: it lays out once shown.
    if (!isVisible()) {
        m_layoutPending = true;
        return;
    }
    m_layoutPending = false;
    ++m_layouts;
    // Heights are cached for one column width, so a new viewport width drops them all.
    if (viewport()->width() != m_layoutWidth) {
        m_heights.clear();
    }
    m_layoutWidth = viewport()->width();
    const int column = masonryColumnWidth(m_layoutWidth);
    const QFont font = pixelFont(waterfall_card::kTextPixelSize);
    QList<int> heights;
    heights.reserve(m_moments.size());
    m_indexById.clear();
    m_indexById.reserve(m_moments.size());
    QList<Moment> unique;
    unique.reserve(m_moments.size());
    // A repeated id keeps its first cell: cells are keyed by id.
    for (const Moment &moment : std::as_const(m_moments)) {
        if (m_indexById.contains(moment.id)) {
            continue;
        }
        m_indexById.insert(moment.id, int(unique.size()));
        unique.append(moment);
        // A moment's text and media never change in the feed: its height is measured once per width.
        auto known = m_heights.find(moment.id);
        if (known == m_heights.end()) {
            known = m_heights.insert(moment.id, waterfallCardHeight(moment, column, font));
        }
        heights.append(*known);
    }
    // Cells are built from the unique list, so m_moments must shrink to it or positions would
    // drift apart: ids A, B, A, C become A, B, C, and C is found at 2 in all three containers.
    if (unique.size() != m_moments.size()) {
        m_moments = unique;
    }
    m_layout = masonryLayout(heights, m_layoutWidth);
    // A card whose moment left the feed, or whose cell changed size, is bound again.
    for (auto it = m_live.begin(); it != m_live.end();) {
        const auto index = m_indexById.find(it.key());
        if (index == m_indexById.end() || m_layout.cells[*index].size() != it->card->size()) {
            it->card->hide();
            m_pool.append(it->card);
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    // setRange may clamp the scroll value and thereby run syncCards at once through
    // scrollContentsBy. The index, the cells and the sweep of resized cards above must therefore
    // be finished by now.
    updateScrollRange();
    syncCards();
    placeFooter();
}

void MomentFeedGrid::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content shorter than the viewport gives the range 0 to 0. A content height of 3144 in a
    // viewport of 700 gives a maximum of 2444.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

// Matches the live cards to the scroll position: picks the wanted ids, retires the other cards,
// then binds and places the wanted ones. It expects m_moments and m_layout.cells to have the same
// order.
void MomentFeedGrid::syncCards()
{
    const int offset = verticalScrollBar()->value();
    // The window is in cell coordinates, which know no inset. At offset 1000 with an inset of 68
    // and a viewport of 700 it runs from 1000 - 800 - 68 = 132 to 1000 + 700 + 800 - 68 = 2432.
    const int top = offset - kBuildAhead - m_topInset;
    const int bottom = offset + viewport()->height() + kBuildAhead - m_topInset;
    QSet<QString> wanted;
    for (int i = 0; i < m_layout.cells.size(); ++i) {
        const QRect &cell = m_layout.cells[i];
        if (cell.bottom() >= top && cell.top() <= bottom) {
            wanted.insert(m_moments[i].id);
        }
    }
    // Retiring comes before binding so that the cards just freed serve the new ids; the other way
    // round would build more widgets. Erasing an entry also releases the subscription it holds.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (!wanted.contains(it.key())) {
            it->card->hide();
            m_pool.append(it->card);
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &id : std::as_const(wanted)) {
        const int index = m_indexById.value(id);
        // From cell to viewport coordinates: a cell at 1500 with an inset of 68 and an offset of
        // 1000 lands at 568.
        const QRect cell = m_layout.cells[index].translated(0, m_topInset - offset);
        auto it = m_live.find(id);
        if (it == m_live.end()) {
            LiveCard live;
            live.card = takeCard();
            live.card->setMoment(m_moments[index]);
            // The callback holds a guarded pointer and its own copy of the moment, because the
            // card may be deleted and m_moments replaced while the subscription lives.
            QPointer<WaterfallMomentCard> card = live.card;
            const Moment fallback = m_moments[index];
            live.follow = std::make_shared<Subscription>(providerContainer().listen(
                momentByIdProvider(id),
                [card, fallback](const std::optional<Moment> &moment) {
                    // A moment that has just left the feed keeps the face it was built with.
                    if (card) {
                        card->setMoment(moment.value_or(fallback));
                    }
                },
                FireImmediately::Yes));
            it = m_live.insert(id, std::move(live));
            // The size is set only when binding; layOut relies on it, comparing it with the new
            // cell to find the cards to bind again.
            it->card->resize(cell.size());
        }
        // Runs for cards that were already live too: moving each one is what makes the content
        // scroll.
        it->card->move(cell.topLeft());
        it->card->show();
    }
}

// Signals are connected only when a card is built. A pooled card keeps its connections, and
// connecting it again would emit each signal twice. The viewport owns the cards, pooled or live.
WaterfallMomentCard *MomentFeedGrid::takeCard()
{
    if (!m_pool.isEmpty()) {
        return m_pool.takeLast();
    }
    auto *card = new WaterfallMomentCard(viewport());
    card->setDark(m_dark);
    connect(card, &WaterfallMomentCard::likeClicked, this, &MomentFeedGrid::likeClicked);
    connect(card, &WaterfallMomentCard::opened, this, &MomentFeedGrid::cardOpened);
    connect(card, &WaterfallMomentCard::menuRequested, this, &MomentFeedGrid::menuRequested);
    return card;
}

void MomentFeedGrid::placeFooter()
{
    // The position uses the current scroll value. Should updateScrollRange clamp that value,
    // scrollContentsBy calls this again and the footer lands correctly.
    const int y = m_topInset + m_layout.height + kFooterPadding - verticalScrollBar()->value();
    m_footerView->setGeometry(0, y, viewport()->width(), kFooterRow);
    updateScrollRange();
}

void MomentFeedGrid::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_layoutPending) {
        layOut();
    }
}

void MomentFeedGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!isVisible()) {
        return;
    }
    if (viewport()->width() != m_layoutWidth || m_layoutPending) {
        layOut();
    } else {
        // With the width unchanged the cells still hold; a new height only alters the scroll range
        // and which cells are near enough to need a card.
        updateScrollRange();
        syncCards();
        placeFooter();
    }
}

// The deltas are ignored: positions are computed from the scroll bar's value each time, so no
// rounding or missed step can add up.
void MomentFeedGrid::scrollContentsBy(int, int)
{
    syncCards();
    placeFooter();
}

} // namespace nimbrel
