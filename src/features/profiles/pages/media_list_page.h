#pragma once

// What has been shared in one conversation, one kind at a time: photos and videos as a grid of
// thumbnails, files, links and voice notes as lists. Pages of 20 come from the server as the list
// nears its end (one request at a time; a failed page is asked for again at the next scroll). A
// tap opens a picture or a video in the viewers, copies a link or a file's address, or plays a
// voice note on the page's own player:
//
//   auto *page = new MediaListPage(chatId, nimbrel::tr(u"gc_files"_s), wire::ChatMediaKind::kFile,
//                                  ProfileVariant::Group);
//   navigator->pushPage(createPageRoute(page));

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/services/api/models/chat_media.h"
#include "features/profiles/utils/shared_media_format.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace nimbrel {

class AudioController;
class ProgressSpinner;

// The rows of a shared-media screen: one per item (one per address for links, an item without an
// address taking none), and a last row for the spinner while more may come.
class SharedMediaModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, UrlRole, SpinnerRole, FirstOfItemRole, LastOfItemRole };

    explicit SharedMediaModel(QString kind, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QString &kind() const { return m_kind; }
    const QList<wire::ChatMediaItem> &items() const { return m_items; }
    const wire::ChatMediaItem *itemAt(int row) const;
    QString urlAt(int row) const; // links: the row's address
    // Grid cells: the address of the picture shown (a video's poster), empty without one.
    QString pictureAt(int row) const;
    bool isSpinnerRow(int row) const { return m_more && row == int(m_rows.size()); }

    void reset(QList<wire::ChatMediaItem> items, bool more);
    void append(const QList<wire::ChatMediaItem> &items, bool more);
    void setMore(bool more);

    // A grid cell's picture, decoded to cover 360 x 360; asks for it when it is not there yet.
    const QImage *thumbnail(const QString &url);
    bool thumbnailFailed(const QString &url) const { return m_failed.contains(url); }

private:
    struct Row {
        int item;
        int url = -1; // the index of the address among the item's links
        bool first = true;
        bool last = true;
    };
    void addRows(int fromItem, QList<Row> &into) const;
    QCoro::Task<> loadThumbnail(QString url);
    void thumbnailReady(const QString &url);

    QString m_kind;
    QList<wire::ChatMediaItem> m_items;
    QList<QStringList> m_links; // per item
    QStringList m_pictures;     // per item, for the grid
    QList<Row> m_rows;
    bool m_more = true;
    QCache<QString, QImage> m_thumbnails;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

class MediaListPage : public QWidget {
    Q_OBJECT
public:
    MediaListPage(QString chatId, QString title, QString type, ProfileVariant variant,
                  QWidget *parent = nullptr);
    ~MediaListPage() override;

    const QString &chatId() const { return m_chatId; }
    const QString &title() const { return m_title; }
    const QString &type() const { return m_type; }
    ProfileVariant variant() const { return m_variant; }

    // The state the screen shows.
    const QList<wire::ChatMediaItem> &items() const { return m_model->items(); }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_more; }
    int page() const { return m_page; }
    const std::optional<QString> &playingId() const { return m_playingId; }
    bool isPlaying() const { return m_playing; }
    enum class Body { Spinner, List, Empty };
    Body body() const;
    QListView *listView() const { return m_list; }
    SharedMediaModel *model() const { return m_model; }
    QString emptyText() const;

    // A tap on the row (grid cell, file, link or voice row).
    void tapRow(int row);

private:
    QCoro::Task<> loadData();
    QCoro::Task<> loadMore();
    void onScroll();
    void openUrl(const QString &url);
    void copyFileAddress(const wire::ChatMediaItem &item);
    void playVoice(const wire::ChatMediaItem &item);
    void clearPlaying();
    void refreshBody();
    void layoutGrid();
    bool isGrid() const;
    QString key(const char *groupKey, const char *userKey) const;
    void applyTheme();

    bool eventFilter(QObject *watched, QEvent *event) override;

    QString m_chatId;
    QString m_title;
    QString m_type;
    ProfileVariant m_variant;
    bool m_loading = true;
    bool m_more = true;
    int m_page = 0;
    std::optional<QString> m_playingId;
    bool m_playing = false;
    std::unique_ptr<AudioController> m_player;

    QLabel *m_titleLabel;
    QStackedWidget *m_stack;
    ProgressSpinner *m_spinner;
    QListView *m_list;
    SharedMediaModel *m_model;
    QWidget *m_empty;
    QLabel *m_emptyText;
    ProgressSpinner *m_moreSpinner = nullptr;
};

} // namespace nimbrel
