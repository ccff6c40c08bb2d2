/*
 * Shows the server's sticker store as a scrolling list of pack cards, ending in a footer for
 * loading, failure or an empty store. loadMore appends pages to m_packs, and relayout makes the
 * grid run its layout function again, which turns each pack into a one-item block built by
 * makeCard. The installed mark comes from the shared myStickers state, so a change there only runs
 * refreshCards over the existing cards. m_loading lets one page load run at a time, and
 * m_installing holds the packs whose install has not ended. Both loadMore and install check a
 * QPointer after waiting, because the page can close meanwhile.
 */
#include "features/stickers/pages/sticker_store_page.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/stickers/widgets/sticker_grid_view.h"
#include "features/stickers/widgets/sticker_pack_sheet.h"
#include "features/stickers/widgets/sticker_widgets.h"
#include "features/stickers/widgets/stickers_colors.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/qq_refresh_control.h"
#include "shared/widgets/sticker_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kStickerStorePageLogArea = u"Sticker";
constexpr double kListPadding = 12;
constexpr double kStickerStorePageCardGap = 12;
constexpr double kStickerStorePageCardRadius = 14;
constexpr double kStickerStorePageCardPadding = 12;
constexpr int kStickerStorePageCoverSize = 44;
constexpr double kPreviewGap = 6;
constexpr int kPreviewCells = 5;
constexpr double kPreviewTop = 10;
constexpr int kStickerStorePageNameSize = 16;
constexpr int kDescriptionSize = 13;
constexpr int kStickerStorePageButtonHeight = 30;
constexpr double kStickerStorePageButtonRadius = 15;
constexpr int kStickerStorePageButtonPadding = 14;
constexpr int kStickerStorePageButtonText = 14;
constexpr int kStickerStorePageEmptyHeight = 280;
// Footer heights while a page loads, after a failed load and at rest; the layout function picks
// one and makeFooter fixes the widget to it.
constexpr int kFooterBusy = 36;
constexpr int kFooterFailed = 40;
constexpr int kFooterIdle = 8;
constexpr int kStickerStorePageFooterSpinner = 20;
constexpr int kStickerStorePageEmptyTextSize = 15;
constexpr double kInstalledDarkAlpha = 0.10;

// Side of one preview square: the card width less both paddings and the four gaps, split in five.
// A card 400 wide leaves 376, less 24 of gaps is 352, so the side is 70.4.
double previewSide(double width)
{
    const double row = width - 2 * kStickerStorePageCardPadding;
    return (row - (kPreviewCells - 1) * kPreviewGap) / kPreviewCells;
}

// One pack of the store: the whole card opens the sheet, its button installs.
class PackCard : public QWidget {
public:
    PackCard(const StickerPack &pack, double width, std::function<void()> onTap,
             std::function<void()> onAction, QWidget *parent)
        : QWidget(parent)
        , m_pack(pack)
        , m_onTap(std::move(onTap))
        , m_button(new StickerPillButton(kStickerStorePageButtonHeight, kStickerStorePageButtonRadius,
                                         kStickerStorePageButtonPadding, kStickerStorePageButtonText, this))
    {
        setObjectName(QStringLiteral("packCard_%1").arg(pack.id));
        setCursor(Qt::PointingHandCursor);
        const AppTheme &theme = AppTheme::current();
        m_button->setObjectName(QStringLiteral("packAddButton"));
        // The card is the context object, so the action is disconnected when the card is
        // destroyed.
        connect(m_button, &QAbstractButton::clicked, this, std::move(onAction));

        // Margins, spacing and rows must add up to what stickerStoreCardHeight returns. Change
        // both together, or the card no longer fits its cell.
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(int(kStickerStorePageCardPadding), int(kStickerStorePageCardPadding),
                                   int(kStickerStorePageCardPadding), int(kStickerStorePageCardPadding));
        column->setSpacing(int(kPreviewTop));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // A pack without any cover keeps the same 44 pixels free, so its texts do not slide to the
        // card's edge.
        if (const std::optional<Sticker> cover = pack.coverSticker()) {
            auto *view = new StickerView(stickerViewConfig(*cover, kStickerStorePageCoverSize, false), this);
            // Without this the view could take clicks meant for the card under it; the preview
            // views below need it too.
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(view);
        } else {
            row->addSpacing(kStickerStorePageCoverSize);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new ElidedText(pack.name, this);
        name->setObjectName(QStringLiteral("packName"));
        name->setMaxLines(1);
        QFont nameFont = name->font();
        nameFont.setPixelSize(kStickerStorePageNameSize);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        name->setColor(theme.textColor);
        // A pack without a description shows the server's sticker count instead, which may be
        // larger than the number of stickers held here.
        const QString detail = pack.description.isEmpty()
                                   ? nimbrel::tr(u"sk_count"_s, {{u"n", pack.stickerCount}})
                                   : pack.description;
        auto *description = new ElidedText(detail, this);
        description->setObjectName(QStringLiteral("packDescription"));
        description->setMaxLines(1);
        QFont small = description->font();
        small.setPixelSize(kDescriptionSize);
        description->setFont(small);
        description->setColor(theme.secondaryText);
        // The stretches above and below centre the two lines against the cover.
        texts->addStretch();
        texts->addWidget(name);
        texts->addWidget(description);
        texts->addStretch();
        row->addLayout(texts, 1);
        row->addWidget(m_button, 0, Qt::AlignVCenter);
        column->addLayout(row);
        if (!pack.stickers.isEmpty()) {
            const double side = previewSide(width);
            auto *preview = new QHBoxLayout;
            preview->setSpacing(int(kPreviewGap));
            // Five slots are laid out however few stickers there are. An empty slot takes the side
            // cut to whole pixels, 70 for 70.4.
            for (int i = 0; i < kPreviewCells; ++i) {
                if (i < pack.stickers.size()) {
                    auto *view = new StickerView(stickerViewConfig(pack.stickers[i], side, false), this);
                    view->setAttribute(Qt::WA_TransparentForMouseEvents);
                    preview->addWidget(view);
                } else {
                    preview->addSpacing(int(side));
                }
            }
            preview->addStretch();
            column->addLayout(preview);
        }
        column->addStretch();
    }

    qint64 packId() const { return m_pack.id; }
    StickerPillButton *button() const { return m_button; }

    // Runs for a new card from makeCard and again from refreshCards, so it sets everything that
    // depends on the two flags and leaves nothing over from the state before.
    void setState(bool installed, bool busy)
    {
        const AppTheme &theme = AppTheme::current();
        QColor grey = theme.isDark() ? QColor(Qt::white) : QColor(kStickerInstalledLight);
        // In the dark theme the grey is white at a tenth of full opacity, so the card's fill shows
        // through.
        if (theme.isDark()) {
            grey.setAlphaF(float(kInstalledDarkAlpha));
        }
        m_button->setText(nimbrel::tr(installed ? u"sk_added"_s : u"sk_add"_s));
        m_button->setColors(installed ? grey : AppTheme::current().brand(),
                            installed ? theme.secondaryText : QColor(Qt::white));
        m_button->setBusy(busy);
        // The two labels can differ in length, so the width is taken from the size hint only after
        // the new text is set.
        m_button->setFixedWidth(m_button->sizeHint().width());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kStickerStorePageCardRadius, kStickerStorePageCardRadius);
        // The dialog itself has the card colour: a card stands out on the input fill.
        p.fillPath(path, AppTheme::current().inputFill);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the card and released outside opens nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            m_onTap();
        }
    }

private:
    // A copy, so the card does not depend on m_packs, which reload clears; refreshCards finds the
    // current record by its id.
    StickerPack m_pack;
    std::function<void()> m_onTap;
    StickerPillButton *m_button;
};

} // namespace

// The grid gives a card this height, so it must follow PackCard's layout. Padding of 24 and the 44
// cover make 68; at width 400 a pack with stickers adds 10 and 70.4, giving 148.4. The width is
// the card's own, without the list padding.
double stickerStoreCardHeight(const StickerPack &pack, double width)
{
    double height = 2 * kStickerStorePageCardPadding + kStickerStorePageCoverSize;
    if (!pack.stickers.isEmpty()) {
        height += kPreviewTop + previewSide(width);
    }
    return height;
}

// Members are initialised in the order the header declares them, so m_list exists when m_refresh
// is given it. The body sets the layout function before starting loadMore, because a QCoro task
// runs at once up to its first wait, and loadMore calls relayout before that.
StickerStorePage::StickerStorePage(Presentation, QWidget *parent)
    : QWidget(parent)
    , m_header(new StickerDialogHeader(StickerDialogHeader::Handle::No, this))
    , m_list(new StickerGridView)
    , m_refresh(new QQRefreshControl(m_list, [this]() -> QCoro::Task<> {
        // Awaiting reload keeps the pull-down task open until reload has returned.
        QCoro::Task<> reloading = reload();
        co_await reloading;
    }))
{
    setObjectName(QStringLiteral("stickerStorePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_refresh, 1);
    connect(m_header, &StickerDialogHeader::closeClicked, this, [this] { closeStickerDialog(this); });
    connect(m_list, &StickerGridView::scrolled, this, &StickerStorePage::onScroll);

    // Reads m_packs and the load flags as they are at each layout; the item and header functions
    // it hands over build the widgets for the grid.
    m_list->setLayoutFunction([this](int width) {
        StickerGridView::Layout layout;
        layout.top = kListPadding;
        layout.bottom = kListPadding;
        const double cardWidth = width - 2 * kListPadding;
        if (m_packs.isEmpty()) {
            StickerGridView::Block empty;
            // The flags are part of the id, so a change of either makes a different block and a
            // relayout that keeps equal ids does not keep the old widget: "empty-1-0" while
            // loading, "empty-0-1" after a failure, "empty-0-0" for a store without packs.
            empty.id = QStringLiteral("empty-%1-%2").arg(m_loading).arg(m_loadFailed);
            empty.headerHeight = kStickerStorePageEmptyHeight;
            empty.header = [this](QWidget *parent) {
                return makeFooter(parent, kStickerStorePageEmptyHeight);
            };
            layout.blocks.append(empty);
            return layout;
        }
        for (const StickerPack &pack : std::as_const(m_packs)) {
            StickerGridView::Block card;
            // Made from the pack id alone, so a card stays the same block while pages are added.
            // Ids must be unique here, which loadMore sees to by skipping packs already listed.
            card.id = QStringLiteral("p%1").arg(pack.id);
            card.count = 1;
            card.left = kListPadding;
            card.right = kListPadding;
            card.cellHeight = stickerStoreCardHeight(pack, cardWidth);
            card.bottom = kStickerStorePageCardGap;
            // The pack is captured by value, because a reference into m_packs would not survive
            // the list growing or being cleared.
            card.item = [this, pack, cardWidth](int, QWidget *parent) {
                return makeCard(pack, cardWidth, parent);
            };
            layout.blocks.append(card);
        }
        StickerGridView::Block footer;
        footer.id = QStringLiteral("footer-%1-%2").arg(m_loading).arg(m_loadFailed);
        // Tests the flags in the same order as makeFooter, so that height and content agree.
        footer.headerHeight = m_loading ? kFooterBusy : m_loadFailed ? kFooterFailed : kFooterIdle;
        const int height = footer.headerHeight;
        footer.header = [this, height](QWidget *parent) { return makeFooter(parent, height); };
        layout.blocks.append(footer);
        return layout;
    });

    // A change in the user's own packs alters the marks on the cards but not their number or
    // height, so no relayout is needed.
    m_stickers = providerContainer().watch(myStickersProvider, [this] { refreshCards(); });
    // PackCard takes its text colours and translated texts once, in its constructor, so setState
    // alone could not renew them; hence the relayout here without Keep::SameIds.
    followThemeAndLanguage(this, [this] {
        m_header->title()->setText(nimbrel::tr(u"sk_store"_s));
        m_header->applyTheme();
        m_list->relayout();
        refreshCards();
    });
    // The two loads are independent: whichever ends first, the cards are right, since
    // showsInstalled falls back on the store's own flag until the user's packs are loaded.
    spawn(kStickerStorePageLogArea, myStickers().ensureLoaded());
    spawn(kStickerStorePageLogArea, loadMore());
}

bool StickerStorePage::showsInstalled(const StickerPack &pack) const
{
    // Once loaded, the user's list wins over the flag in the store record, which dates from when
    // the page was fetched and does not follow a later install or uninstall.
    const MyStickersState &state = myStickers().state();
    return state.loaded ? state.isInstalled(pack.id) : pack.installed;
}

void StickerStorePage::relayout()
{
    // Cards kept by this relayout are not built again, so refreshCards must bring their state up
    // to date.
    m_list->relayout(StickerGridView::Keep::SameIds);
    refreshCards();
}

void StickerStorePage::refreshCards()
{
    for (QWidget *child : m_list->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The viewport also holds footers, which are skipped. PackCard has no Q_OBJECT macro, so
        // qobject_cast cannot be used here.
        auto *card = dynamic_cast<PackCard *>(child);
        if (!card) {
            continue;
        }
        const auto it = std::find_if(m_packs.cbegin(), m_packs.cend(),
                                     [card](const StickerPack &p) { return p.id == card->packId(); });
        // A card whose pack has left m_packs keeps its last state.
        if (it != m_packs.cend()) {
            card->setState(showsInstalled(*it), m_installing.contains(it->id));
        }
    }
}

QWidget *StickerStorePage::makeCard(const StickerPack &pack, double width, QWidget *parent)
{
    const qint64 id = pack.id;
    auto *card = new PackCard(
        pack, width, [this, pack] { openSheet(pack); },
        [this, id] {
            // The record is looked up at the click, not captured, so the choice between sheet and
            // install rests on the present list. After a reload has emptied it, the click does
            // nothing.
            const auto it = std::find_if(m_packs.cbegin(), m_packs.cend(),
                                         [id](const StickerPack &p) { return p.id == id; });
            if (it == m_packs.cend()) {
                return;
            }
            if (showsInstalled(*it)) {
                openSheet(*it);
            } else {
                spawn(kStickerStorePageLogArea, install(*it));
            }
        },
        parent);
    card->setState(showsInstalled(pack), m_installing.contains(pack.id));
    return card;
}

// Serves both as the tall block of an empty list and as the last row under the cards. Loading
// comes before failure and failure before the empty text; with packs listed and neither flag set,
// the widget stays blank.
QWidget *StickerStorePage::makeFooter(QWidget *parent, int height)
{
    const AppTheme &theme = AppTheme::current();
    auto *footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("storeFooter"));
    footer->setFixedHeight(height);
    auto *layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_loading) {
        layout->addWidget(new ProgressSpinner(kStickerStorePageFooterSpinner, footer), 0, Qt::AlignCenter);
    } else if (m_loadFailed) {
        auto *retry = new QPushButton(nimbrel::tr(u"sk_load_failed"_s), footer);
        retry->setObjectName(QStringLiteral("storeRetryButton"));
        retry->setFlat(true);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                .arg(AppTheme::current().brand().name()));
        // A failed load leaves m_page as it was, so this asks for the same page again.
        connect(retry, &QPushButton::clicked, this, [this] { spawn(kStickerStorePageLogArea, loadMore()); });
        layout->addWidget(retry, 0, Qt::AlignCenter);
    } else if (m_packs.isEmpty()) {
        auto *empty = new QLabel(nimbrel::tr(u"sk_store_empty"_s), footer);
        empty->setObjectName(QStringLiteral("storeEmptyText"));
        QFont font = empty->font();
        font.setPixelSize(kStickerStorePageEmptyTextSize);
        empty->setFont(font);
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, theme.secondaryText);
        empty->setPalette(palette);
        layout->addWidget(empty, 0, Qt::AlignCenter);
    }
    return footer;
}

void StickerStorePage::onScroll(int offset)
{
    // With a maximum offset of 2000 this starts past 1600. It holds for many scroll events in a
    // row, and loadMore's own guard turns away the extra calls.
    if (offset > m_list->maxScrollOffset() - kLoadMoreDistance) {
        spawn(kStickerStorePageLogArea, loadMore());
    }
}

QCoro::Task<> StickerStorePage::loadMore()
{
    // No wait lies between this test and setting m_loading, so a second call cannot slip in
    // between.
    if (m_loading || !m_hasMore) {
        co_return;
    }
    m_loading = true;
    m_loadFailed = false;
    // Puts up the spinner before the wait and takes away a retry button left by an earlier
    // failure.
    relayout();
    const QPointer<StickerStorePage> self(this);
    QCoro::Task<ApiResponse<StickerStoreResult>> fetching = myStickers().fetchStore(m_page + 1, kPageSize);
    const ApiResponse<StickerStoreResult> reply = co_await fetching;
    // The page may have been deleted during the wait; from here on its members must not be touched
    // without this test.
    if (!self) {
        co_return;
    }
    if (reply.isSuccess() && reply.data) {
        // Counted only on success, so m_page is the last page received and 0 means none.
        ++m_page;
        // Packs can move between pages while the user scrolls, so a reply may repeat some. With 20
        // listed and 2 of the next 20 repeated, 38 remain. Inserting while looping also drops
        // repeats within one reply.
        QSet<qint64> listed;
        for (const StickerPack &pack : std::as_const(m_packs)) {
            listed.insert(pack.id);
        }
        for (const StickerPack &pack : reply.data->packs) {
            if (!listed.contains(pack.id)) {
                listed.insert(pack.id);
                m_packs.append(pack);
            }
        }
        m_hasMore = reply.data->hasMore;
    } else {
        m_loadFailed = true;
    }
    m_loading = false;
    relayout();
}

QCoro::Task<> StickerStorePage::reload()
{
    // Page 0 makes the next loadMore ask for page 1, and m_hasMore must be set again because
    // loadMore returns at once after the last page. Clearing m_packs keeps the first page's packs
    // from being skipped as already listed.
    m_page = 0;
    m_hasMore = true;
    m_packs.clear();
    QCoro::Task<> loading = loadMore();
    co_await loading;
}

// Takes the pack by value: the caller passes an element of m_packs, which may be gone before the
// server answers, while the toast still needs the name.
QCoro::Task<> StickerStorePage::install(StickerPack pack)
{
    if (m_installing.contains(pack.id)) {
        co_return;
    }
    GlobalHaptics::selection();
    // Entered before the first wait, so a second click finds the id and returns; the refresh then
    // shows the button busy.
    m_installing.insert(pack.id);
    refreshCards();
    const QPointer<StickerStorePage> self(this);
    QCoro::Task<bool> installing = myStickers().install(pack);
    const bool ok = co_await installing;
    if (!self) {
        co_return;
    }
    // Removed after success and failure alike, otherwise the button would stay busy and the pack
    // could not be tried again.
    m_installing.remove(pack.id);
    refreshCards();
    AppToast::show(this, ok ? nimbrel::tr(u"sk_added_toast"_s, {{u"name", pack.name}})
                            : nimbrel::tr(u"sk_op_failed"_s));
}

// A tap on the card passes the pack as it was when the card was built; the button of an installed
// pack passes the current record from m_packs.
void StickerStorePage::openSheet(const StickerPack &pack)
{
    pushStickerPackSheet(this, pack.id, pack);
}

} // namespace nimbrel
