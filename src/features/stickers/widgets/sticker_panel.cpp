/*
 * Shows the user's recent stickers and packs as sections of one scrolling grid, with a bar on top
 * that jumps between them. buildSections() turns the shared sticker state into m_sections, and one
 * index then names a section, its bar item, its grid block and its offset, so the bar and the grid
 * are rebuilt whenever that list is replaced. Scrolling runs through onScroll() to the highlight
 * and the bar's position; a click on the bar scrolls the grid and reaches the highlight by the
 * same path. A change of state enters at rebuild(), a change of theme or language at applyTheme().
 */
#include "features/stickers/widgets/sticker_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/animation_controller.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/stickers/pages/sticker_store_page.h"
#include "features/stickers/widgets/sticker_grid_view.h"
#include "features/stickers/widgets/sticker_pack_sheet.h"
#include "features/stickers/widgets/sticker_widgets.h"
#include "shared/widgets/sticker_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kStickerPanelLogArea = u"Sticker";
constexpr int kNavSquare = 36;
constexpr int kNavMargin = 4;
constexpr double kNavRadius = 10;
constexpr int kClockIcon = 20;
constexpr int kStickerPanelAddIcon = 24;
constexpr int kStickerPanelCoverSize = 28;
constexpr QSize kDivider{1, 24};
constexpr int kHeaderTitleSize = 13;
constexpr int kStickerPanelClearSize = 12;
constexpr int kStickerPanelMoreIcon = 18;
constexpr double kTileInset = 4;
constexpr int kStickerPanelEmptyIcon = 48;
constexpr int kStickerPanelEmptyTextSize = 14;
constexpr double kGoStoreRadius = 18;
constexpr int kGoStoreHeight = 36;
constexpr QSize kStoreDialog{520, 640};
constexpr double kHighlightDark = 0.12;
constexpr double kHighlightLight = 0.10;

// One item of the section bar: a 36 x 36 square with 4 of margin, highlighted when active.
class NavItem : public QWidget {
public:
    NavItem(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setFixedSize(kNavSquare + 2 * kNavMargin, kNavSquare + 2 * kNavMargin);
        setCursor(Qt::PointingHandCursor);
    }

    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }
    void setIcon(std::optional<StickerIcon> icon) { m_icon = icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The square sits inside the margin: from 4 to 40 in a widget 44 wide, with its centre at
        // 22. A clock of side 20 therefore covers 12 to 32.
        const QRectF square(kNavMargin, kNavMargin, kNavSquare, kNavSquare);
        if (m_active) {
            QColor highlight = theme.isDark() ? QColor(Qt::white) : AppTheme::current().brand();
            highlight.setAlphaF(float(theme.isDark() ? kHighlightDark : kHighlightLight));
            QPainterPath path;
            path.addRoundedRect(square, kNavRadius, kNavRadius);
            p.fillPath(path, highlight);
        }
        if (m_icon) {
            const int side = *m_icon == StickerIcon::Clock ? kClockIcon : kStickerPanelAddIcon;
            const QRectF box(square.center().x() - side / 2.0, square.center().y() - side / 2.0, side, side);
            // Only the clock takes the brand colour when active; a pack's item shows its cover and
            // has just the highlight behind it.
            const QColor colour =
                m_active && *m_icon == StickerIcon::Clock ? AppTheme::current().brand() : theme.secondaryText;
            paintStickerIcon(p, *m_icon, box, colour);
        }
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // The callback may be empty, in which case a click does nothing.
        if (m_onClick) {
            m_onClick();
        }
    }

private:
    std::function<void()> m_onClick;
    std::optional<StickerIcon> m_icon;
    bool m_active = false;
};

class NavDivider : public QWidget {
public:
    explicit NavDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kDivider);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppTheme::current().divider); }
};

} // namespace

int StickerPanel::columnsFor(double width)
{
    return std::clamp(int(std::floor(width / kMinColumnWidth)), kMinColumns, kMaxColumns);
}

double StickerPanel::cellSideFor(double width)
{
    const int c = columnsFor(width);
    // The same arithmetic as StickerGridView uses for a block with these margins and gaps, so the
    // result equals the width of the cell the tile is placed in. Side padding counts twice and
    // there is one gap fewer than columns.
    return (width - 2 * kSidePadding - (c - 1) * kGap) / c;
}

StickerPanel::StickerPanel(OnSelected onSelected, double bottomPadding, QWidget *parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected))
    , m_bottomPadding(bottomPadding)
    , m_nav(new QScrollArea(this))
    , m_navRow(new QWidget)
    , m_navAnimation(new AnimationController(kRevealDuration, this))
    , m_grid(new StickerGridView)
    , m_empty(new QWidget)
    , m_loading(new ProgressSpinner(24))
    , m_emptyContent(new QWidget)
    , m_emptyText(new QLabel)
    , m_goStore(new QPushButton)
{
    setObjectName(QStringLiteral("stickerPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_nav->setObjectName(QStringLiteral("stickerPanelNav"));
    m_nav->setFixedHeight(kNavHeight);
    m_nav->setFrameShape(QFrame::NoFrame);
    m_nav->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nav->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size rebuildNav() gives it. It can then be wider than the viewport, which
    // is what gives the hidden horizontal bar a range to scroll through.
    m_nav->setWidgetResizable(false);
    m_nav->viewport()->setAutoFillBackground(false);
    m_navRow->setAutoFillBackground(false);
    m_nav->setWidget(m_navRow);
    column->addWidget(m_nav);
    m_navAnimation->setCurve(QEasingCurve::OutCubic);
    // Moves the bar in proportion to the eased value: from 100 to 300, a value of 0.5 gives 200.
    // The policy hides the scroll bar but it still holds the position.
    connect(m_navAnimation, &AnimationController::valueChanged, this, [this] {
        const double t = m_navAnimation->curvedValue();
        m_nav->horizontalScrollBar()->setValue(int(std::lround(m_navFrom + (m_navTo - m_navFrom) * t)));
    });

    auto *body = new QWidget(this);
    m_body = new QStackedLayout(body);
    m_body->addWidget(m_grid);
    m_body->addWidget(m_empty);
    column->addWidget(body, 1);

    // The empty state: a spinner during the first load, else the way to the store.
    auto *emptyLayout = new QVBoxLayout(m_empty);
    // The same bottom padding as the grid's, so the centred content stays clear of the area the
    // padding reserves.
    emptyLayout->setContentsMargins(0, 0, 0, int(m_bottomPadding));
    emptyLayout->addStretch();
    emptyLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyContent, 0, Qt::AlignCenter);
    emptyLayout->addStretch();
    auto *content = new QVBoxLayout(m_emptyContent);
    auto *icon = new StickerIconButton(StickerIcon::Emoji, kStickerPanelEmptyIcon, kStickerPanelEmptyIcon,
                                       m_emptyContent);
    icon->setObjectName(QStringLiteral("stickerEmptyIcon"));
    // The button serves as a picture here, so it lets mouse events pass and cannot be clicked.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyText->setObjectName(QStringLiteral("stickerEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    content->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_goStore->setObjectName(QStringLiteral("goStoreButton"));
    m_goStore->setCursor(Qt::PointingHandCursor);
    m_goStore->setFixedHeight(kGoStoreHeight);
    content->addSpacing(8);
    content->addWidget(m_goStore, 0, Qt::AlignHCenter);
    connect(m_goStore, &QPushButton::clicked, this, [this] { openStickerStore(this); });

    connect(m_grid, &StickerGridView::scrolled, this, &StickerPanel::onScroll);
    // Runs at once with no sections, then on each relayout and resize, and reads m_sections each
    // time. The list must therefore be up to date before m_grid->relayout() is called.
    m_grid->setLayoutFunction([this](int width) {
        StickerGridView::Layout layout;
        layout.top = kTopSpacer;
        layout.bottom = m_bottomPadding;
        const int columns = columnsFor(width);
        const double side = cellSideFor(width);
        for (int i = 0; i < m_sections.size(); ++i) {
            // Copied into the callbacks below, because the grid calls them later, while scrolling,
            // whenever a header or tile comes near.
            const Section section = m_sections[i];
            // The block gets no id, so the grid knows it by position. That suits a relayout that
            // drops the built widgets; one that kept them would leave old tiles on whichever
            // section now has that position.
            StickerGridView::Block block;
            block.headerHeight = kSectionHeader;
            block.header = [this, section](QWidget *parent) { return makeHeader(section, parent); };
            block.count = int(section.stickers.size());
            block.columns = columns;
            block.rowGap = kGap;
            block.columnGap = kGap;
            block.left = kSidePadding;
            block.right = kSidePadding;
            block.item = [this, section, side](int index, QWidget *parent) {
                const Sticker sticker = section.stickers[index];
                auto *tile = new StickerTile(sticker, side - kTileInset, parent);
                connect(tile, &StickerTile::clicked, this, [this, sticker] { select(sticker); });
                connect(tile, &StickerTile::longPressed, this,
                        [this, sticker, pack = section.pack] { openPack(sticker.packId, pack); });
                return tile;
            };
            layout.blocks.append(block);
        }
        return layout;
    });

    m_stickers = providerContainer().watch(myStickersProvider, [this] { rebuild(); });
    const QPointer<StickerPanel> self(this);
    // Queued, so loading starts only when control is back in the event loop. A state change it
    // causes then finds the panel fully built.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) {
                spawn(kStickerPanelLogArea, myStickers().ensureLoaded());
            }
        },
        Qt::QueuedConnection);
    followThemeAndLanguage(this, [this] { applyTheme(); });
}

StickerPanel::~StickerPanel() = default;

QList<StickerPanel::Section> StickerPanel::buildSections() const
{
    const MyStickersState &state = myStickers().state();
    QList<Section> sections;
    // The recent section exists only when it has stickers, so pack positions move by one when it
    // comes or goes. Its missing pack is what marks it as the recent one for the bar and the
    // header.
    if (!state.recent.isEmpty()) {
        sections.append({QStringLiteral("recent"), nimbrel::tr(u"sk_recent"_s), std::nullopt, state.recent});
    }
    // A pack without stickers still gets a section, which then shows as a header alone. An id of
    // 12 gives the key "p12", used in object names.
    for (const StickerPack &pack : state.packs) {
        sections.append({QStringLiteral("p%1").arg(pack.id), pack.name, pack, pack.stickers});
    }
    return sections;
}

void StickerPanel::rebuild()
{
    QList<Section> sections = buildSections();
    // Equal sections leave the tiles and the bar alone, since rebuilding would delete and recreate
    // them for a change that does not show in them.
    if (sections != m_sections) {
        m_sections = std::move(sections);
        // A shorter list can leave the active index past its end; it falls back to the first
        // section.
        if (m_active >= m_sections.size()) {
            m_active = 0;
        }
        // The bar comes before the grid: a relayout can move the scroll offset, and onScroll()
        // then highlights and reveals items, which must already be those of the new list.
        rebuildNav();
        m_grid->relayout();
    }
    // Needed even when the sections are equal, because the loading flags may have changed and they
    // decide between the spinner and the way to the store.
    updateEmptyState();
}

void StickerPanel::updateEmptyState()
{
    const MyStickersState &state = myStickers().state();
    const bool empty = m_sections.isEmpty();
    m_body->setCurrentWidget(empty ? m_empty : static_cast<QWidget *>(m_grid));
    // A later reload does not count as a first load, so a user without stickers keeps seeing the
    // text and the button instead of the spinner.
    const bool firstLoad = !state.loaded && state.loading;
    m_loading->setVisible(empty && firstLoad);
    m_emptyContent->setVisible(empty && !firstLoad);
}

bool StickerPanel::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

QList<double> StickerPanel::sectionOffsets() const
{
    return m_grid->blockOffsets();
}

void StickerPanel::rebuildNav()
{
    // Deletes the items and the divider, and with them the covers inside. The layout is not a
    // widget, so it goes separately below; a widget that still has a layout does not accept a new
    // one.
    qDeleteAll(m_navRow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_navItems.clear();
    delete m_navRow->layout();
    auto *row = new QHBoxLayout(m_navRow);
    row->setContentsMargins(kNavEdge, 0, kNavEdge, 0);
    row->setSpacing(0);
    for (int i = 0; i < m_sections.size(); ++i) {
        const Section &section = m_sections[i];
        // The captured index stays right because both places that replace m_sections rebuild this
        // bar straight afterwards.
        auto *item = new NavItem([this, i] { jumpTo(i); }, m_navRow);
        item->setObjectName(QStringLiteral("navItem_") + section.key);
        if (!section.pack) {
            // A pack without a cover falls through both branches and gets a blank item that can
            // still be clicked.
            item->setIcon(StickerIcon::Clock);
        } else if (const std::optional<Sticker> cover = section.pack->coverSticker()) {
            auto *view = new StickerView(stickerViewConfig(*cover, kStickerPanelCoverSize, false), item);
            // Lets the release reach the item beneath, whose handler does the jump.
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Centres the cover: a view 28 wide in an item 44 wide starts at (44 - 28) / 2 = 8.
            view->move((item->width() - view->width()) / 2, (item->height() - view->height()) / 2);
        }
        row->addWidget(item);
        // Holds section items only, so positions match m_sections; the add item below stays out
        // and is never highlighted.
        m_navItems.append(item);
    }
    row->addWidget(new NavDivider(m_navRow), 0, Qt::AlignVCenter);
    auto *add = new NavItem([this] { openStickerStore(this); }, m_navRow);
    add->setObjectName(QStringLiteral("navItem_add"));
    add->setIcon(StickerIcon::Add);
    row->addWidget(add);
    m_navRow->adjustSize();
    // The fixed size from the previous build would still hold, so it is set anew from the new
    // row's size hint.
    m_navRow->setFixedSize(m_navRow->sizeHint().width(), kNavHeight);
    // New items start inactive, so the highlight has to be applied again.
    updateNavHighlight();
}

QWidget *StickerPanel::navItem(int section) const
{
    return section >= 0 && section < m_navItems.size() ? m_navItems[section] : nullptr;
}

void StickerPanel::updateNavHighlight()
{
    for (int i = 0; i < m_navItems.size(); ++i) {
        // The cast holds because rebuildNav() fills the list with NavItem objects alone.
        static_cast<NavItem *>(m_navItems[i])->setActive(i == m_active);
    }
}

QWidget *StickerPanel::makeHeader(const Section &section, QWidget *parent)
{
    // Colours are read when the header is built. A change of theme reaches it through the relayout
    // in applyTheme(), which builds the headers again.
    const AppTheme &theme = AppTheme::current();
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("sectionHeader_") + section.key);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kSidePadding + 4, 0, kSidePadding, 0);
    auto *title = new ElidedText(section.title, header);
    title->setMaxLines(1);
    QFont font = title->font();
    font.setPixelSize(kHeaderTitleSize);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    title->setColor(theme.secondaryText);
    row->addWidget(title, 1, Qt::AlignVCenter);
    // Recent stickers can be cleared, whereas a pack gets a button that opens its sheet.
    if (!section.pack) {
        auto *clear = new QPushButton(nimbrel::tr(u"sk_clear_recent"_s), header);
        clear->setObjectName(QStringLiteral("clearRecentButton"));
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        QFont small = clear->font();
        small.setPixelSize(kStickerPanelClearSize);
        clear->setFont(small);
        clear->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                .arg(AppTheme::current().brand().name()));
        connect(clear, &QPushButton::clicked, this,
                [] { spawn(kStickerPanelLogArea, myStickers().clearRecent()); });
        row->addWidget(clear, 0, Qt::AlignVCenter);
    } else {
        auto *more = new StickerIconButton(StickerIcon::More, kSectionHeader, kStickerPanelMoreIcon, header);
        more->setObjectName(QStringLiteral("packMoreButton"));
        connect(more, &QAbstractButton::clicked, this,
                [this, pack = *section.pack] { openPack(pack.id, pack); });
        row->addWidget(more, 0, Qt::AlignVCenter);
    }
    return header;
}

void StickerPanel::onScroll(int offset)
{
    const QList<double> offsets = sectionOffsets();
    if (offsets.isEmpty()) {
        return;
    }
    int active = 0;
    for (int i = 0; i < offsets.size(); ++i) {
        // Finds the last section that starts at or above the offset; offsets rise, so the first
        // one beyond ends the search. The allowance of 1 covers rounding in a jump: a section at
        // 300.4 is scrolled to 300, and 299.4 <= 300 makes it the active one.
        if (offsets[i] - 1 <= offset) {
            active = i;
        } else {
            break;
        }
    }
    // Acts only on a change of section, so scrolling within one does not restart the bar's
    // animation.
    if (active != m_active) {
        m_active = active;
        updateNavHighlight();
        revealNav(active);
    }
}

void StickerPanel::revealNav(int section)
{
    QScrollBar *bar = m_nav->horizontalScrollBar();
    const double visible = m_nav->viewport()->width();
    m_navFrom = bar->value();
    // Puts the item's middle at the middle of the bar, within the scroll range. With a pitch of 44
    // and 300 visible, section 5 gives 220 - 150 + 22 = 92, while section 1 gives -84 and stays at
    // 0.
    m_navTo = std::clamp(section * double(kNavItemPitch) - visible / 2 + kNavItemPitch / 2.0, 0.0,
                         double(bar->maximum()));
    // Both ends are set before this call because the valueChanged handler reads them. Starting
    // from the bar's present value lets a new reveal continue from where an unfinished one stood.
    m_navAnimation->setValue(0);
    m_navAnimation->forward();
}

void StickerPanel::jumpTo(int section)
{
    const QList<double> offsets = sectionOffsets();
    if (section < 0 || section >= offsets.size()) {
        return;
    }
    // The highlight is not set here but follows from onScroll() as the grid moves. scrollTo()
    // limits the target, so a short last section may stop below the top edge.
    m_grid->scrollTo(offsets[section], kJumpDuration);
}

void StickerPanel::select(const Sticker &sticker)
{
    GlobalHaptics::selection();
    if (m_onSelected) {
        m_onSelected(sticker);
    }
    // The sticker is recorded as recent even when there is no callback to receive it.
    spawn(kStickerPanelLogArea, myStickers().addRecent(sticker));
}

void StickerPanel::openPack(qint64 packId, const std::optional<StickerPack> &pack)
{
    // An id of 0 or below names no pack to open, so a long press on such a sticker has no effect.
    if (packId <= 0) {
        return;
    }
    pushStickerPackSheet(this, packId, pack, m_onSelected);
}

void StickerPanel::applyTheme()
{
    const AppTheme &theme = AppTheme::current();
    QFont text = m_emptyText->font();
    text.setPixelSize(kStickerPanelEmptyTextSize);
    m_emptyText->setFont(text);
    m_emptyText->setText(nimbrel::tr(u"sk_empty_mine"_s));
    QPalette palette = m_emptyText->palette();
    palette.setColor(QPalette::WindowText, theme.secondaryText);
    m_emptyText->setPalette(palette);
    m_goStore->setText(nimbrel::tr(u"sk_go_store"_s));
    // The style sheet holds the brand colour as text and has to be written again for each theme. A
    // radius of 18 is half the button's height of 36, which makes its ends half circles.
    m_goStore->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: %2px; padding: 0 20px; }")
                                 .arg(AppTheme::current().brand().name())
                                 .arg(kGoStoreRadius));
    if (auto *icon = m_emptyContent->findChild<StickerIconButton *>()) {
        icon->setColor(theme.secondaryText);
    }
    // Built here first (this runs at the end of the constructor), then again for each theme and
    // language: titles, headers and the bar carry both.
    m_sections = buildSections();
    if (m_active >= m_sections.size()) {
        m_active = 0;
    }
    rebuildNav();
    m_grid->relayout();
    updateEmptyState();
}

ModalRoute *openStickerStore(QWidget *context)
{
    auto *store = new StickerStorePage(Presentation::Embedded);
    // The page gets its size before it is pushed, and no parent of its own here; the context goes
    // to pushDialog() alone.
    store->setFixedSize(kStoreDialog);
    return pushDialog(context, store);
}

} // namespace nimbrel
