#pragma once

// One sticker pack in full, with a button to add or remove it. Opened from the sticker panel (a
// sticker clicked in it is sent), the store's cards, a sticker message and the sticker settings:
//
//   pushStickerPackSheet(this, packId);                                  // from a sticker message
//   pushStickerPackSheet(this, pack.id, pack, [this](const Sticker &s) { send(s); });
//
// A sticker message finds its pack with stickerPackIdFromUrl(url) (shared/utils/sticker_url.h).

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/modal_route.h"
#include "features/stickers/models/sticker.h"
#include "features/stickers/providers/sticker_provider.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace nimbrel {

class ProgressSpinner;
class StickerDialogHeader;
class StickerGridView;
class StickerPillButton;

class StickerPackSheet : public QWidget {
    Q_OBJECT
public:
    using OnSend = std::function<void(const Sticker &)>;

    static constexpr int kMinColumnWidth = 86;
    static constexpr int kMinColumns = 4;
    static constexpr int kMaxColumns = 6;
    static constexpr int kGap = 6;

    StickerPackSheet(qint64 packId, std::optional<StickerPack> initial = std::nullopt, OnSend onSend = {},
                     QWidget *parent = nullptr);

    const std::optional<StickerPack> &pack() const { return m_pack; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    // Whether the action button offers removal.
    bool showsInstalled() const;
    StickerGridView *grid() const { return m_grid; }
    StickerPillButton *actionButton() const { return m_action; }

    static int columnsFor(double width);

    // Adds or removes the pack shown.
    QCoro::Task<> toggle(bool wasInstalled);

private:
    QCoro::Task<> load();
    void refresh();
    void send(const Sticker &sticker);

    qint64 m_packId;
    std::optional<StickerPack> m_pack;
    OnSend m_onSend;
    bool m_loading = true;
    bool m_busy = false;
    Watch<MyStickersNotifier> m_stickers;
    StickerDialogHeader *m_header;
    StickerGridView *m_grid;
    QLabel *m_bodyMessage;
    ProgressSpinner *m_spinner;
    QWidget *m_actionBar;
    StickerPillButton *m_action;
    QList<Sticker> m_shownStickers;
};

// Shows the sheet in a 480 x 560 dialog; nullptr when the window has no overlay.
ModalRoute *pushStickerPackSheet(QWidget *context, qint64 packId,
                                 std::optional<StickerPack> initial = std::nullopt,
                                 StickerPackSheet::OnSend onSend = {});
// The same, completing when the sheet has closed.
QCoro::Task<> showStickerPackSheet(QWidget *context, qint64 packId,
                                   std::optional<StickerPack> initial = std::nullopt,
                                   StickerPackSheet::OnSend onSend = {});

} // namespace nimbrel
