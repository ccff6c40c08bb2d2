#pragma once

// The sticker and emoji settings: the recently used emojis (a click moves one to the front), the
// installed packs (open, remove), the store's packs not installed yet (open, add; 30 a page) and the
// sticker-suggestions switch. The recents and the switch are kept under "recent_emojis" and
// "emoji_suggestions"; the packs are the sticker system's (myStickersProvider).
//
//   navigator->pushPage(createPageRoute(new StickersPage(Presentation::Standalone)));  // with a title bar
//   new StickersPage(Presentation::Embedded);   // the desktop panel "settings_stickers"

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/state/watch.h"
#include "core/widgets/presentation.h"
#include "features/stickers/models/sticker.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace nimbrel {

class LazyListView;
class MyStickersNotifier;
class ProfileTitleBar;
class StickersModel;

class StickersPage : public QWidget {
    Q_OBJECT
public:
    explicit StickersPage(Presentation presentation, QWidget *parent = nullptr);
    ~StickersPage() override;

    Presentation presentation() const { return m_presentation; }
    const QStringList &recentEmojis() const { return m_recent; }
    bool suggestions() const { return m_suggestions; }
    const QList<StickerPack> &discoverPacks() const { return m_discover; }
    // The store packs listed: those not installed.
    QList<StickerPack> visibleDiscover() const;
    int discoverPage() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool isInstalling(qint64 packId) const { return m_installing.contains(packId); }
    // Whether the discover section is listed at all.
    bool showsDiscover() const;
    LazyListView *list() const { return m_list; }

    void tapEmoji(const QString &emoji);
    void setSuggestions(bool on);
    QCoro::Task<> loadDiscover();
    QCoro::Task<> install(StickerPack pack);
    QCoro::Task<> confirmRemove(StickerPack pack);

private:
    void loadSettings();
    QCoro::Task<> saveSettings();
    void rebuild();
    void applyTheme();

    Presentation m_presentation;
    ProfileTitleBar *m_titleBar = nullptr;
    LazyListView *m_list;
    StickersModel *m_model;
    Watch<MyStickersNotifier> m_stickers;
    QStringList m_recent;
    bool m_suggestions = true;
    QList<StickerPack> m_discover;
    QSet<qint64> m_installing;
    int m_page = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loadFailed = false;
};

} // namespace nimbrel
