/*
 * Builds a scrolling grid from two sources: the shared sticker state, which it watches, and store
 * packs that it pages in itself. A single layout function turns both into blocks, and changes to
 * packs, loading flags, status or theme end in a relayout that runs from current values instead of
 * patching widgets. Clicks lead to one exit that works once per picker, either directly or after
 * an installation has succeeded. Network steps are coroutines that may outlive the dialog, so they
 * hold a guarded pointer and check it before touching members again. The function at the end shows
 * the dialog and passes the choice to the sign-in service.
 */
#include "features/stickers/widgets/emoji_status_picker.h"

#include "core/i18n/app_localizations.h"
#include "core/services/api/auth_service.h"
#include "core/services/global_haptics.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/dialog_frame.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/follow_theme_and_language.h"
#include "core/widgets/progress_spinner.h"
#include "features/stickers/widgets/sticker_grid_view.h"
#include "features/stickers/widgets/sticker_widgets.h"
#include "shared/widgets/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr auto kEmojiStatusPickerLogArea = u"Sticker";
constexpr QSize kDialogSize{480, 600};
constexpr int kPackTitleHeight = 32;
constexpr int kEmojiStatusPickerHintHeight = 40;
constexpr int kDiscoverHeaderHeight = 44;
constexpr int kEmojiStatusPickerTitleSize = 13;
constexpr int kCountSize = 12;
constexpr int kEmojiStatusPickerClearSize = 15;
constexpr int kAddHeight = 28;
// Half of kAddHeight, which gives the button fully rounded ends; change the two together.
constexpr double kAddRadius = 14;
constexpr int kAddText = 13;
constexpr int kAddSpinner = 14;
// Taken once from the cell side, not once per edge: a 62 pixel cell gets a 52 pixel sticker.
constexpr double kCellInset = 10;
constexpr double kEmojiStatusPickerCellRadius = 12;
constexpr double kSelectedAlpha = 0.14;
constexpr int kFooterBase = 56;
constexpr int kEmojiStatusPickerFooterSpinner = 20;
constexpr int kEmojiStatusPickerMessageSize = 15;
constexpr int kEmojiStatusPickerFooterTextSize = 13;

// The size goes through the font and the colour through the style sheet. QColor::name() yields
// #rrggbb, so any alpha in the colour is dropped.
QPushButton *textButton(const QString &text, const QColor &colour, int size, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(size);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(colour.name()));
    return button;
}

} // namespace

// Takes as many columns as fit at 64 pixels each, held between 5 and 8. A width of 480 gives 7.5,
// so 7 columns; a width of 200 gives 3, raised to 5, and the cells then become narrower than 64.
int EmojiStatusPicker::columnsFor(double width)
{
    return std::clamp(int(std::floor(width / kMinColumnWidth)), kMinColumns, kMaxColumns);
}

// Shares out what is left after both side paddings and the gaps between columns. For 480 there are
// 7 columns and 6 gaps: (480 - 20 - 24) / 7 is about 62.3. The gaps here must match the ones set
// on the blocks, or the cells no longer fill the row.
double EmojiStatusPicker::cellSideFor(double width)
{
    const int c = columnsFor(width);
    return (width - 2 * kSidePadding - (c - 1) * kGap) / c;
}

// Members are initialised in declaration order, and m_clear takes its parent from m_header, so
// m_header has to stay declared before m_clear.
EmojiStatusPicker::EmojiStatusPicker(OnPicked onPicked, QWidget *parent)
    : QWidget(parent)
    , m_onPicked(std::move(onPicked))
    , m_header(new StickerDialogHeader(StickerDialogHeader::Handle::Yes, this))
    , m_clear(textButton(QString(), AppTheme::current().colors.error, kEmojiStatusPickerClearSize,
                         m_header->trailing()))
    , m_list(new StickerGridView(this))
{
    setObjectName(QStringLiteral("emojiStatusPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_list, 1);
    m_header->trailing()->layout()->addWidget(m_clear);
    m_clear->setObjectName(QStringLiteral("clearStatusButton"));
    m_clear->hide();
    connect(m_clear, &QPushButton::clicked, this, [this] { pick(QString()); });
    connect(m_header, &StickerDialogHeader::closeClicked, this, [this] { closeStickerDialog(this); });
    connect(m_list, &StickerGridView::scrolled, this, &EmojiStatusPicker::onScroll);

    // Gives either one message block, when there is nothing to list, or the installed packs, then
    // the hint with the store packs, then the footer. It reads the state afresh on each run, so a
    // pack that has just been installed moves from the lower group to the upper one without extra
    // bookkeeping.
    m_list->setLayoutFunction([this](int width) {
        StickerGridView::Layout layout;
        const MyStickersState &state = myStickers().state();
        const QList<StickerPack> discover = discoverPacks();
        const int columns = columnsFor(width);
        const double side = cellSideFor(width);
        const auto gridBlock = [&](const QString &id, int headerHeight,
                                   std::function<QWidget *(QWidget *)> header, const StickerPack &pack,
                                   bool installed) {
            StickerGridView::Block block;
            block.id = id;
            block.headerHeight = headerHeight;
            block.header = std::move(header);
            block.count = int(pack.stickers.size());
            block.columns = columns;
            block.rowGap = kGap;
            block.columnGap = kGap;
            block.left = kSidePadding;
            block.right = kSidePadding;
            // Captures by value because the block leaves this function inside the layout, while
            // the loop's pack and the discover list end with the call. The enclosing helper may
            // capture by reference, since it is only called in here.
            block.item = [this, pack, side, installed](int index, QWidget *parent) {
                const Sticker sticker = pack.stickers[index];
                std::function<void()> onClick = [this, sticker] { pick(sticker.url); };
                // A sticker from a pack that is not installed cannot be picked directly; its click
                // goes through the installation, and the pick follows only if that succeeds.
                if (!installed) {
                    onClick = [this, pack, sticker] {
                        spawn(kEmojiStatusPickerLogArea, installAndPick(pack, sticker));
                    };
                }
                return makeCell(sticker, side, std::move(onClick), parent);
            };
            return block;
        };
        if (state.packs.isEmpty() && discover.isEmpty()) {
            StickerGridView::Block message;
            // The flags that choose the message are part of the id, so a change of state gives a
            // different block: "message-1-0-1" while both loads run, "message-0-1-0" once the
            // store request has failed and the refresh is over.
            message.id =
                QStringLiteral("message-%1-%2-%3").arg(m_loading).arg(m_loadFailed).arg(state.loading);
            // Takes the whole viewport height, so the centred spinner or text sits in the middle
            // of the visible list.
            message.headerHeight = std::max(0, m_list->viewport()->height());
            const int height = message.headerHeight;
            message.header = [this, height](QWidget *parent) { return makeBodyMessage(parent, height); };
            layout.blocks.append(message);
            return layout;
        }
        for (const StickerPack &pack : state.packs) {
            const QString name = pack.name;
            layout.blocks.append(gridBlock(
                QStringLiteral("i%1").arg(pack.id), kPackTitleHeight,
                [name](QWidget *parent) {
                    auto *band = new QWidget(parent);
                    auto *row = new QHBoxLayout(band);
                    row->setContentsMargins(kSidePadding + 2, 10, kSidePadding, 0);
                    auto *title = new ElidedText(name, band);
                    title->setObjectName(QStringLiteral("statusPackTitle"));
                    title->setMaxLines(1);
                    QFont font = title->font();
                    font.setPixelSize(kEmojiStatusPickerTitleSize);
                    font.setWeight(QFont::Medium);
                    title->setFont(font);
                    title->setColor(AppTheme::current().textColor);
                    row->addWidget(title);
                    return band;
                },
                pack, true));
        }
        if (!discover.isEmpty()) {
            StickerGridView::Block hint;
            hint.id = QStringLiteral("hint");
            hint.headerHeight = kEmojiStatusPickerHintHeight;
            hint.header = [](QWidget *parent) {
                auto *band = new QWidget(parent);
                auto *row = new QHBoxLayout(band);
                row->setContentsMargins(kSidePadding + 2, 12, kSidePadding, 0);
                auto *label = new ElidedText(nimbrel::tr(u"sk_status_discover_hint"_s), band);
                label->setObjectName(QStringLiteral("discoverHint"));
                label->setMaxLines(2);
                QFont font = label->font();
                font.setPixelSize(kCountSize);
                label->setFont(font);
                label->setColor(AppTheme::current().secondaryText);
                row->addWidget(label);
                return band;
            };
            layout.blocks.append(hint);
        }
        for (const StickerPack &pack : discover) {
            // The id ends in 1 while the pack is being installed, so pack 7 goes from "d7-0" to
            // "d7-1" and its header is built again with the busy button.
            layout.blocks.append(gridBlock(
                QStringLiteral("d%1-%2").arg(pack.id).arg(m_installing.contains(pack.id)),
                kDiscoverHeaderHeight,
                [this, pack](QWidget *parent) { return makeDiscoverHeader(pack, parent); }, pack, false));
        }
        // The footer keeps its height even when it has nothing to show, so the length of the list
        // does not jump when the spinner or the retry button comes and goes.
        StickerGridView::Block footer;
        footer.id = QStringLiteral("footer-%1-%2").arg(m_loading).arg(m_loadFailed);
        footer.headerHeight = kFooterBase;
        footer.header = [this](QWidget *parent) { return makeFooter(parent, kFooterBase); };
        layout.blocks.append(footer);
        return layout;
    });

    m_stickers = providerContainer().watch(myStickersProvider, [this] { relayout(); });
    if (providerContainer().find(authServiceProvider)) {
        // FireImmediately delivers the current status during this call, so the clear button and
        // the layout function have to be set up above it.
        m_auth = providerContainer().select(
            authServiceProvider,
            [](const AuthState &state) {
                // No signed-in user and a user without a status both become "", which hides the
                // clear button and marks no cell.
                return state.user && state.user->emojiAvatar ? *state.user->emojiAvatar : QString();
            },
            [this](const QString &status) { setCurrentStatus(status); }, FireImmediately::Yes);
    }
    // This callback is what fills in the title and the clear button's text, which start without
    // any. Cells and headers read colours and translations while they are built and their ids
    // carry neither, so it asks for a plain relayout rather than one that keeps equal ids.
    followThemeAndLanguage(this, [this] {
        m_header->title()->setText(nimbrel::tr(u"st_set_emoji_status"_s));
        m_clear->setText(nimbrel::tr(u"clear"_s));
        m_header->applyTheme();
        m_list->relayout();
    });

    // Queued, so both loads start from the event loop after the constructor has returned. They run
    // independently: the store page does not wait for the installed packs.
    const QPointer<EmojiStatusPicker> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            spawn(kEmojiStatusPickerLogArea, myStickers().ensureLoaded());
            spawn(kEmojiStatusPickerLogArea, self->loadStore());
        },
        Qt::QueuedConnection);
}

void EmojiStatusPicker::setCurrentStatus(const QString &status)
{
    // Comparing the text alone is not enough, as the button must agree with it too. isHidden() is
    // used because isVisible() also stays false while the dialog itself has not been shown yet.
    if (status == m_status && m_clear->isHidden() == status.isEmpty()) {
        return;
    }
    m_status = status;
    m_clear->setVisible(!status.isEmpty());
    // The highlight is applied when a cell is built and the status is not part of any block id, so
    // this does not ask to keep blocks with equal ids.
    m_list->relayout();
}

// Filters on each call and leaves m_storePacks untouched, so a pack that is uninstalled later
// shows up here again without another request.
QList<StickerPack> EmojiStatusPicker::discoverPacks() const
{
    const MyStickersState &state = myStickers().state();
    QList<StickerPack> out;
    for (const StickerPack &pack : m_storePacks) {
        if (!state.isInstalled(pack.id)) {
            out.append(pack);
        }
    }
    return out;
}

// For changes that the block ids reflect. A new block that draws a changing flag should carry that
// flag in its id, as the message, store pack and footer blocks do.
void EmojiStatusPicker::relayout()
{
    m_list->relayout(StickerGridView::Keep::SameIds);
}

QWidget *EmojiStatusPicker::makeCell(const Sticker &sticker, double side, std::function<void()> onClick,
                                     QWidget *parent)
{
    auto *tile = new StickerTile(sticker, side - kCellInset, parent);
    tile->setObjectName(QStringLiteral("s%1_%2").arg(sticker.packId).arg(sticker.id));
    // The sticker's url is the value stored as the status. The check for an empty status keeps a
    // sticker without a url from being marked when no status is set.
    if (!m_status.isEmpty() && sticker.url == m_status) {
        QColor tint = AppTheme::current().brand();
        tint.setAlphaF(float(kSelectedAlpha));
        tile->setSelectedTint(tint, kEmojiStatusPickerCellRadius);
    }
    connect(tile, &StickerTile::clicked, this, std::move(onClick));
    return tile;
}

QWidget *EmojiStatusPicker::makeDiscoverHeader(const StickerPack &pack, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("discoverHeader_%1").arg(pack.id));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kSidePadding + 2, 6, kSidePadding, 4);
    auto *title = new QLabel(header);
    title->setTextFormat(Qt::RichText);
    // The label renders rich text, so characters such as & or < in the name would otherwise be
    // read as markup.
    const QString name = pack.name.toHtmlEscaped();
    const QString count = nimbrel::tr(u"sk_count"_s, {{u"n", pack.stickerCount}}).toHtmlEscaped();
    title->setText(
        QStringLiteral("<span style=\"font-size:%1px; font-weight:500; color:%2\">%3</span>&nbsp;&nbsp;"
                       "<span style=\"font-size:%4px; color:%5\">%6</span>")
            .arg(kEmojiStatusPickerTitleSize)
            .arg(theme.textColor.name(), name)
            .arg(kCountSize)
            .arg(theme.secondaryText.name(), count));
    // With no minimum width and an ignored size hint, a long name gives way to the add button
    // instead of widening the row.
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    auto *add = new StickerPillButton(kAddHeight, kAddRadius, 14, kAddText, header);
    add->setObjectName(QStringLiteral("discoverAddButton"));
    add->setText(nimbrel::tr(u"sk_add"_s));
    add->setColors(AppTheme::current().brand(), Qt::white);
    // Measured after the text is set and before the busy state is applied, so the width is the
    // same with and without the spinner.
    add->setFixedWidth(add->sizeHint().width());
    add->setBusy(m_installing.contains(pack.id), kAddSpinner);
    connect(add, &QAbstractButton::clicked, this,
            [this, pack] { spawn(kEmojiStatusPickerLogArea, install(pack)); });
    row->addWidget(add, 0, Qt::AlignVCenter);
    return header;
}

QWidget *EmojiStatusPicker::makeBodyMessage(QWidget *parent, int height)
{
    const MyStickersState &state = myStickers().state();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("statusBodyMessage"));
    box->setFixedHeight(height);
    auto *layout = new QVBoxLayout(box);
    // Waiting wins over a failure: if the store request has failed while the first load of the
    // installed packs still runs, the spinner stays. m_loadFailed concerns the store only, and so
    // does the retry button.
    const bool busy = (!state.loaded && state.loading) || (m_storePacks.isEmpty() && m_loading);
    if (busy) {
        layout->addWidget(new ProgressSpinner(24, box), 0, Qt::AlignCenter);
    } else if (m_loadFailed) {
        QPushButton *retry = textButton(nimbrel::tr(u"sk_load_failed"_s), AppTheme::current().brand(),
                                        kEmojiStatusPickerMessageSize, box);
        retry->setObjectName(QStringLiteral("statusRetryButton"));
        connect(retry, &QPushButton::clicked, this,
                [this] { spawn(kEmojiStatusPickerLogArea, loadStore()); });
        layout->addWidget(retry, 0, Qt::AlignCenter);
    } else {
        auto *empty = new QLabel(nimbrel::tr(u"sk_store_empty"_s), box);
        empty->setObjectName(QStringLiteral("statusEmptyText"));
        QFont font = empty->font();
        font.setPixelSize(kEmojiStatusPickerMessageSize);
        empty->setFont(font);
        layout->addWidget(empty, 0, Qt::AlignCenter);
    }
    return box;
}

QWidget *EmojiStatusPicker::makeFooter(QWidget *parent, int height)
{
    auto *footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("statusFooter"));
    footer->setFixedHeight(height);
    auto *layout = new QVBoxLayout(footer);
    // loadStore() clears the failure when it starts loading, so the two flags are not set
    // together. With neither set, the footer is an empty band.
    if (m_loading) {
        layout->addWidget(new ProgressSpinner(kEmojiStatusPickerFooterSpinner, footer), 0, Qt::AlignCenter);
    } else if (m_loadFailed) {
        QPushButton *retry = textButton(nimbrel::tr(u"sk_load_failed"_s), AppTheme::current().brand(),
                                        kEmojiStatusPickerFooterTextSize, footer);
        retry->setObjectName(QStringLiteral("statusRetryButton"));
        connect(retry, &QPushButton::clicked, this,
                [this] { spawn(kEmojiStatusPickerLogArea, loadStore()); });
        layout->addWidget(retry, 0, Qt::AlignCenter);
    }
    return footer;
}

void EmojiStatusPicker::onScroll(int offset)
{
    // Counts the pixels left below the view. With a maximum of 1500, offset 1150 leaves 350 and
    // loads, while 1100 leaves exactly 400 and does not. Many scroll events land in this zone;
    // loadStore() drops those that come during a request or after the last page.
    if (std::max(0, m_list->maxScrollOffset() - offset) < kLoadMoreDistance) {
        spawn(kEmojiStatusPickerLogArea, loadStore());
    }
}

QCoro::Task<> EmojiStatusPicker::loadStore()
{
    if (m_loading || !m_hasMore) {
        co_return;
    }
    // Set before the first suspension, so a scroll or a retry click that arrives during the
    // request returns at the check above.
    m_loading = true;
    m_loadFailed = false;
    relayout();
    const QPointer<EmojiStatusPicker> self(this);
    QCoro::Task<ApiResponse<StickerStoreResult>> fetching = myStickers().fetchStore(m_page, kPageSize);
    const ApiResponse<StickerStoreResult> reply = co_await fetching;
    // The dialog may have been closed and destroyed during the request; members must not be
    // touched before this check.
    if (!self) {
        co_return;
    }
    m_loading = false;
    if (reply.isSuccess() && reply.data) {
        // Pages can overlap when the store changes between two requests. Packs already held are
        // skipped, since block ids are made from pack ids and a repeated pack would give two
        // blocks the same id.
        QSet<qint64> held;
        for (const StickerPack &pack : std::as_const(m_storePacks)) {
            held.insert(pack.id);
        }
        for (const StickerPack &pack : reply.data->packs) {
            if (!held.contains(pack.id)) {
                m_storePacks.append(pack);
            }
        }
        // The page number moves on only after a success. A failure leaves it and m_hasMore as they
        // were, so a retry or further scrolling asks for the same page again.
        m_hasMore = reply.data->hasMore;
        ++m_page;
    } else {
        m_loadFailed = true;
    }
    relayout();
}

// Gives false at once, without a toast, when this pack is already being installed. Different packs
// may be installed at the same time, each tracked by its id.
QCoro::Task<bool> EmojiStatusPicker::install(StickerPack pack)
{
    if (m_installing.contains(pack.id)) {
        co_return false;
    }
    GlobalHaptics::selection();
    // Marked before the relayout, which reads m_installing for the block id and the spinner. The
    // removal further down comes before its relayout for the same reason.
    m_installing.insert(pack.id);
    relayout();
    const QPointer<EmojiStatusPicker> self(this);
    QCoro::Task<bool> installing = myStickers().install(pack);
    const bool ok = co_await installing;
    if (!self) {
        // The server's answer is still returned when the picker is gone; only the list update and
        // the toast are skipped.
        co_return ok;
    }
    m_installing.remove(pack.id);
    relayout();
    AppToast::show(this, ok ? nimbrel::tr(u"sk_added_toast"_s, {{u"name", pack.name}})
                            : nimbrel::tr(u"sk_op_failed"_s));
    co_return ok;
}

// A second click in a pack that is still being installed gets false from install() and picks
// nothing, so the sticker clicked first is the one chosen. After a failure the dialog stays open.
QCoro::Task<> EmojiStatusPicker::installAndPick(StickerPack pack, Sticker sticker)
{
    const QPointer<EmojiStatusPicker> self(this);
    QCoro::Task<bool> installing = install(pack);
    const bool ok = co_await installing;
    if (ok && self) {
        pick(sticker.url);
    }
}

void EmojiStatusPicker::pick(const QString &status)
{
    // Lets one choice through. If stickers from two store packs were clicked, the installation
    // that finishes first decides, and the later one ends here.
    if (m_picked) {
        return;
    }
    m_picked = true;
    GlobalHaptics::selection();
    closeStickerDialog(this);
    // Read after the close request, so this relies on closeStickerDialog() not destroying the
    // picker before it returns.
    if (m_onPicked) {
        m_onPicked(status);
    }
}

QCoro::Task<> showEmojiStatusPicker(QWidget *context)
{
    const QPointer<QWidget> opener(context);
    auto *picker = new EmojiStatusPicker([opener](const QString &status) {
        // The opener and the status are passed as parameters, not captured: parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // first suspension. The task is separate from the picker and can finish after the dialog
        // has gone.
        spawn(kEmojiStatusPickerLogArea, [](QPointer<QWidget> opener, QString status) -> QCoro::Task<> {
            QCoro::Task<bool> setting = providerContainer().read(authServiceProvider).setEmojiStatus(status);
            const bool ok = co_await setting;
            if (!ok && opener && opener->isVisible()) {
                AppToast::show(opener, nimbrel::tr(u"sk_op_failed"_s));
            }
        }(opener, status));
    });
    picker->setFixedSize(kDialogSize);
    ModalRoute *route = pushDialog(context, picker);
    // Without a route there is no dialog to wait for, so the task ends here.
    if (!route) {
        co_return;
    }
    // Completes when the dialog closes, whether or not something was picked; it does not wait for
    // the server to accept the status.
    QCoro::Task<QVariant> closing = route->result();
    co_await closing;
}

} // namespace nimbrel
