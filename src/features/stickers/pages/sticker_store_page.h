#pragma once

// The sticker store: the server's packs, 20 a page, each as a card with its cover, name, a preview of
// five stickers and an add button; the list loads the next page as it nears its end and reloads from
// the first when pulled down. A card opens the pack sheet; its button installs the pack (once, however
// often it is clicked) or, for an installed pack, opens the sheet too.
//
//   openStickerStore(this);      // sticker_panel.h: in its 520 x 640 dialog

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/stickers/models/sticker.h"
#include "features/stickers/providers/sticker_provider.h"

#include <QList>
#include <QSet>
#include <QWidget>

namespace nimbrel {

class QQRefreshControl;
class StickerDialogHeader;
class StickerGridView;

class StickerStorePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 400;

    explicit StickerStorePage(Presentation presentation = Presentation::Embedded, QWidget *parent = nullptr);

    const QList<StickerPack> &packs() const { return m_packs; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool isInstalling(qint64 packId) const { return m_installing.contains(packId); }
    StickerGridView *list() const { return m_list; }
    QQRefreshControl *refreshControl() const { return m_refresh; }

    // Whether the card of a pack shows it as installed.
    bool showsInstalled(const StickerPack &pack) const;

    QCoro::Task<> loadMore();
    QCoro::Task<> reload();
    QCoro::Task<> install(StickerPack pack);

private:
    void relayout();
    void refreshCards();
    void onScroll(int offset);
    QWidget *makeFooter(QWidget *parent, int height);
    QWidget *makeCard(const StickerPack &pack, double width, QWidget *parent);
    void openSheet(const StickerPack &pack);

    Watch<MyStickersNotifier> m_stickers;
    StickerDialogHeader *m_header;
    StickerGridView *m_list;
    QQRefreshControl *m_refresh;
    QList<StickerPack> m_packs;
    QSet<qint64> m_installing;
    int m_page = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loadFailed = false;
};

// The height of a store card of a pack at a width (the preview row only when the pack has stickers).
double stickerStoreCardHeight(const StickerPack &pack, double width);

} // namespace nimbrel
