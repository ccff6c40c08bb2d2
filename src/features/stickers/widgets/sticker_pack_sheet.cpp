/*
 * Shows the stickers of one pack in a grid, above a button that installs or removes the pack. The
 * constructor wires the grid, the shared sticker state and the theme to refresh(), then starts
 * load(), which replaces the pack given by the caller with the fetched one. refresh() derives the
 * texts, the visible page, the tiles and the button from m_pack, m_loading, m_busy and the shared
 * state, so code that changes one of these members calls it afterwards. Both coroutines check that
 * the sheet still exists before touching it after a wait.
 */
#include "features/stickers/widgets/sticker_pack_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/stickers/widgets/sticker_grid_view.h"
#include "features/stickers/widgets/sticker_widgets.h"
#include "shared/widgets/app_toast.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kStickerPackSheetLogArea = u"Sticker";
constexpr QSize kSheetSize{480, 560};
constexpr double kGridLeft = 10;
constexpr double kGridTop = 4;
constexpr double kGridRight = 10;
constexpr double kGridBottom = 12;
constexpr int kStickerPackSheetButtonHeight = 48;
constexpr double kStickerPackSheetButtonRadius = 12;
constexpr int kStickerPackSheetButtonText = 16;
constexpr int kStickerPackSheetBarSide = 16;
constexpr int kBarVertical = 10;
constexpr int kStickerPackSheetMessageSize = 15;
constexpr int kStickerPackSheetBusySpinner = 20;

// The action bar: a thin line on top of the button.
class ActionBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), AppTheme::current().divider);
    }
};

} // namespace

// Takes as many columns of the minimum width as fit, within the limits: 480 / 86 gives 5, while a
// width of 300 would fit 3 and is raised to 4, and 700 would fit 8 and is cut to 6.
int StickerPackSheet::columnsFor(double width)
{
    return std::clamp(int(std::floor(width / kMinColumnWidth)), kMinColumns, kMaxColumns);
}

StickerPackSheet::StickerPackSheet(qint64 packId, std::optional<StickerPack> initial, OnSend onSend,
                                   QWidget *parent)
    : QWidget(parent)
    , m_packId(packId)
    , m_pack(std::move(initial))
    , m_onSend(std::move(onSend))
    , m_header(new StickerDialogHeader(StickerDialogHeader::Handle::Yes, this))
    , m_grid(new StickerGridView)
    , m_bodyMessage(new QLabel)
    , m_spinner(new ProgressSpinner(24))
    , m_actionBar(new ActionBar(this))
    , m_action(new StickerPillButton(kStickerPackSheetButtonHeight, kStickerPackSheetButtonRadius, 16,
                                     kStickerPackSheetButtonText, m_actionBar))
{
    setObjectName(QStringLiteral("stickerPackSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    auto *body = new QWidget(this);
    auto *stack = new QStackedLayout(body);
    // The grid must be page 0 and the message box page 1, because refresh() switches between them
    // by number.
    stack->addWidget(m_grid);
    auto *messageBox = new QWidget;
    auto *messageLayout = new QVBoxLayout(messageBox);
    messageLayout->addWidget(m_bodyMessage, 0, Qt::AlignCenter);
    messageLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    stack->addWidget(messageBox);
    column->addWidget(body, 1);
    column->addWidget(m_actionBar);
    auto *bar = new QVBoxLayout(m_actionBar);
    // The extra pixel on top keeps the button's area clear of the line ActionBar paints in its
    // first row.
    bar->setContentsMargins(kStickerPackSheetBarSide, kBarVertical + 1, kStickerPackSheetBarSide,
                            kBarVertical);
    bar->addWidget(m_action);
    m_action->setObjectName(QStringLiteral("packActionButton"));
    m_bodyMessage->setObjectName(QStringLiteral("packUnavailable"));
    connect(m_header, &StickerDialogHeader::closeClicked, this, [this] { closeStickerDialog(this); });
    connect(m_action, &QAbstractButton::clicked, this,
            [this] { spawn(kStickerPackSheetLogArea, toggle(showsInstalled())); });

    m_grid->setLayoutFunction([this](int width) {
        StickerGridView::Layout layout;
        StickerGridView::Block block;
        block.count = int(m_shownStickers.size());
        block.columns = columnsFor(width);
        block.rowGap = kGap;
        block.columnGap = kGap;
        block.left = kGridLeft;
        block.right = kGridRight;
        block.top = kGridTop;
        block.bottom = kGridBottom;
        const int columns = block.columns;
        // Repeats the cell formula of StickerGridView, with the same margins and gaps as the
        // block, because the tile needs its side when it is built. The two must change together or
        // tiles stop matching their cells.
        const double cell = (width - kGridLeft - kGridRight - (columns - 1) * kGap) / columns;
        block.item = [this, cell](int index, QWidget *parent) {
            // A copy, so that the click handler still holds the right sticker whatever
            // m_shownStickers contains later.
            const Sticker sticker = m_shownStickers[index];
            auto *tile = new StickerTile(sticker, cell, parent);
            connect(tile, &StickerTile::clicked, this, [this, sticker] { send(sticker); });
            return tile;
        };
        layout.blocks.append(block);
        return layout;
    });

    m_stickers = providerContainer().watch(myStickersProvider, [this] { refresh(); });
    followThemeAndLanguage(this, [this] {
        m_header->applyTheme();
        QFont font = m_bodyMessage->font();
        font.setPixelSize(kStickerPackSheetMessageSize);
        m_bodyMessage->setFont(font);
        QPalette palette = m_bodyMessage->palette();
        palette.setColor(QPalette::WindowText, AppTheme::current().secondaryText);
        m_bodyMessage->setPalette(palette);
        refresh();
    });
    spawn(kStickerPackSheetLogArea, load());
}

bool StickerPackSheet::showsInstalled() const
{
    // Once loaded, the shared list decides, so a change made elsewhere shows here too. Until then
    // the pack's own flag stands in, and without a pack the answer is false.
    const MyStickersState &state = myStickers().state();
    if (state.loaded) {
        return state.isInstalled(m_packId);
    }
    return m_pack && m_pack->installed;
}

QCoro::Task<> StickerPackSheet::load()
{
    const QPointer<StickerPackSheet> self(this);
    // Started alongside and not awaited, so the pack can appear before the user's own list has
    // loaded.
    spawn(kStickerPackSheetLogArea, myStickers().ensureLoaded());
    QCoro::Task<std::optional<StickerPack>> fetching = myStickers().fetchPack(m_packId);
    std::optional<StickerPack> fetched = co_await fetching;
    if (!self) {
        co_return;
    }
    m_loading = false;
    // An empty result also replaces a pack given at construction, and refresh() then shows the
    // unavailable message.
    m_pack = std::move(fetched);
    refresh();
}

void StickerPackSheet::refresh()
{
    const AppTheme &theme = AppTheme::current();
    m_header->title()->setText(m_pack ? m_pack->name : QString());
    m_header->subtitle()->setVisible(m_pack.has_value());
    if (m_pack) {
        m_header->subtitle()->setText(nimbrel::tr(u"sk_count"_s, {{u"n", m_pack->shownCount()}}));
    }

    // The stack is reached through the grid's parent, so the grid has to remain a direct page of
    // that layout.
    auto *stack = static_cast<QStackedLayout *>(m_grid->parentWidget()->layout());
    // A pack with stickers shows at once, even during the fetch. A pack without any waits behind
    // the spinner until loading ends and then shows an empty grid; no pack at all ends in the
    // message.
    const bool showGrid = m_pack && (!m_pack->stickers.isEmpty() || !m_loading);
    stack->setCurrentIndex(showGrid ? 0 : 1);
    m_bodyMessage->setVisible(!showGrid && !m_loading);
    m_bodyMessage->setText(nimbrel::tr(u"sk_unavailable"_s));
    m_spinner->setVisible(!showGrid && m_loading);
    const QList<Sticker> stickers = m_pack ? m_pack->stickers : QList<Sticker>{};
    // A relayout deletes and rebuilds the tiles, so it is left out when refresh() runs for a busy,
    // theme or language change. The list is stored first because the layout function reads it.
    if (stickers != m_shownStickers) {
        m_shownStickers = stickers;
        m_grid->relayout();
    }

    m_actionBar->setVisible(m_pack.has_value());
    const bool installed = showsInstalled();
    if (installed) {
        m_action->setText(nimbrel::tr(u"sk_remove_pack"_s));
        m_action->setColors(Qt::transparent, AppTheme::current().colors.error);
    } else {
        m_action->setText(nimbrel::tr(u"sk_add_n"_s, {{u"n", m_pack ? m_pack->shownCount() : 0}}));
        m_action->setColors(AppTheme::current().brand(), Qt::white);
    }
    m_action->setBusy(m_busy, kStickerPackSheetBusySpinner);
    Q_UNUSED(theme);
}

void StickerPackSheet::send(const Sticker &sticker)
{
    if (!m_onSend) {
        return;
    }
    m_onSend(sticker);
    // Recorded here because the panel hands over its plain callback, not its own select(), which
    // would have done this.
    spawn(kStickerPackSheetLogArea, myStickers().addRecent(sticker));
    closeStickerDialog(this);
}

QCoro::Task<> StickerPackSheet::toggle(bool wasInstalled)
{
    // m_busy is set before the first wait, so a second click during the operation ends here.
    if (!m_pack || m_busy) {
        co_return;
    }
    GlobalHaptics::selection();
    m_busy = true;
    refresh();
    // load() may replace m_pack during the wait; the copy keeps the operation and the toast on the
    // same pack.
    const StickerPack pack = *m_pack;
    const QPointer<StickerPackSheet> self(this);
    bool ok = false;
    if (wasInstalled) {
        QCoro::Task<bool> removing = myStickers().uninstall(pack.id);
        ok = co_await removing;
    } else {
        QCoro::Task<bool> adding = myStickers().install(pack);
        ok = co_await adding;
    }
    if (!self) {
        co_return;
    }
    m_busy = false;
    if (ok) {
        // Keeps the pack's own flag in step for the time before the shared list has loaded. m_pack
        // is tested again because it may have been cleared during the wait.
        m_pack = m_pack ? std::optional<StickerPack>(m_pack->withInstalled(!wasInstalled)) : std::nullopt;
    }
    refresh();
    if (!ok) {
        AppToast::show(this, nimbrel::tr(u"sk_op_failed"_s));
        co_return;
    }
    AppToast::show(this, nimbrel::tr(wasInstalled ? u"sk_removed_toast"_s : u"sk_added_toast"_s,
                                     {{u"name", pack.name}}));
    // With a send callback the sheet stays open after adding, so that a sticker can still be
    // picked.
    if (!wasInstalled && !m_onSend) {
        closeStickerDialog(this);
    }
}

ModalRoute *pushStickerPackSheet(QWidget *context, qint64 packId, std::optional<StickerPack> initial,
                                 StickerPackSheet::OnSend onSend)
{
    auto *sheet = new StickerPackSheet(packId, std::move(initial), std::move(onSend));
    sheet->setFixedSize(kSheetSize);
    return pushDialog(context, sheet);
}

QCoro::Task<> showStickerPackSheet(QWidget *context, qint64 packId, std::optional<StickerPack> initial,
                                   StickerPackSheet::OnSend onSend)
{
    ModalRoute *route = pushStickerPackSheet(context, packId, std::move(initial), std::move(onSend));
    // Without a route there is no closing to wait for, so the task completes at once.
    if (!route) {
        co_return;
    }
    QCoro::Task<QVariant> closing = route->result();
    co_await closing;
}

} // namespace nimbrel
