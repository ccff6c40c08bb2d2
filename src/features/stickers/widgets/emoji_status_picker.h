#pragma once

// Picks the user's emoji status: the stickers of the installed packs and, below them, store packs not
// installed yet (clicking one of their stickers installs the pack first). The dialog closes before the
// choice is handed over; "clear" picks "".
//
//   spawn(u"Sticker", showEmojiStatusPicker(this));   // sets the status through the sign-in state

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/subscription.h"
#include "core/state/watch.h"
#include "features/stickers/models/sticker.h"
#include "features/stickers/providers/sticker_provider.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace nimbrel {

class ProgressSpinner;
class StickerDialogHeader;
class StickerGridView;

class EmojiStatusPicker : public QWidget {
    Q_OBJECT
public:
    using OnPicked = std::function<void(const QString &status)>;

    static constexpr int kMinColumnWidth = 64;
    static constexpr int kMinColumns = 5;
    static constexpr int kMaxColumns = 8;
    static constexpr int kGap = 4;
    static constexpr int kSidePadding = 10;
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 400;

    explicit EmojiStatusPicker(OnPicked onPicked, QWidget *parent = nullptr);

    static int columnsFor(double width);
    static double cellSideFor(double width);

    // The status shown as chosen (the signed-in user's, kept in step with the sign-in state).
    void setCurrentStatus(const QString &status);
    const QString &currentStatus() const { return m_status; }

    const QList<StickerPack> &storePacks() const { return m_storePacks; }
    // Store packs that are not installed.
    QList<StickerPack> discoverPacks() const;
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    StickerGridView *list() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }

    QCoro::Task<> loadStore();
    QCoro::Task<bool> install(StickerPack pack);
    QCoro::Task<> installAndPick(StickerPack pack, Sticker sticker);
    void pick(const QString &status);

private:
    void relayout();
    void onScroll(int offset);
    QWidget *makeDiscoverHeader(const StickerPack &pack, QWidget *parent);
    QWidget *makeBodyMessage(QWidget *parent, int height);
    QWidget *makeFooter(QWidget *parent, int height);
    QWidget *makeCell(const Sticker &sticker, double side, std::function<void()> onClick, QWidget *parent);

    OnPicked m_onPicked;
    QString m_status;
    Watch<MyStickersNotifier> m_stickers;
    Subscription m_auth;
    StickerDialogHeader *m_header;
    QPushButton *m_clear;
    StickerGridView *m_list;
    QList<StickerPack> m_storePacks;
    int m_page = 1;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loadFailed = false;
    QSet<qint64> m_installing;
    bool m_picked = false;
};

// Opens the picker in a 480 x 600 dialog; the chosen status goes to AuthService::setEmojiStatus, and
// a refusal shows "sk_op_failed" over `context` while it is still shown.
QCoro::Task<> showEmojiStatusPicker(QWidget *context);

} // namespace nimbrel
