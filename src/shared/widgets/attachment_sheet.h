#pragma once

// A tall sheet for choosing one photo: the camera tile, then the newest pictures of the user's
// library (at most 200) under a toolbar with a close button, a title and an optional delete button.
// Whatever the user chooses, the sheet closes first and then runs the caller's action:
//
//   co_await AttachmentSheet::pickImage(this, {
//       .title = tr(u"set_new_photo"_s),
//       .onPick = [this](const PhotoAsset &photo) { cropAndUpload(photo.path); },
//       .onCamera = [this] { takePhoto(); },
//       .onDelete = hasAvatar ? std::function<void()>([this] { removeAvatar(); }) : nullptr,
//   });
//
// Thumbnails (300 × 300) are made off the GUI thread when a tile first shows and kept for as long as
// the sheet is open. Closing the sheet any other way (the close button, a click beside it, Escape)
// runs nothing.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/platform/photo_library.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QListView;

namespace nimbrel {

class ProgressSpinner;
class AttachmentGridModel;

class AttachmentSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxAssets = 200;
    static constexpr int kThumbnailSide = 300;

    struct Actions {
        QString title;
        std::function<void(const PhotoAsset &)> onPick;
        std::function<void()> onCamera;
        std::function<void()> onDelete; // none: no delete button
    };

    // Shows the sheet over `context`'s window; completes once it has closed and the chosen action
    // (if any) has run.
    static QCoro::Task<> pickImage(QWidget *context, Actions actions);

    explicit AttachmentSheet(QString title, bool withDelete, QWidget *parent = nullptr);
    ~AttachmentSheet() override;

    bool isLoading() const { return m_loading; }
    const QList<PhotoAsset> &assets() const { return m_assets; }
    QListView *grid() const { return m_grid; }
    QAbstractButton *closeButton() const { return m_close; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QLabel *titleLabel() const { return m_title; }
    // Thumbnails made so far, by asset id.
    const QHash<QString, QImage> &thumbnails() const { return m_thumbnails; }

    // What a tap on a grid tile does: 0 is the camera, then the assets.
    void activateTile(int row);

    QSize sizeHint() const override;

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class AttachmentGridModel;
    QCoro::Task<> load();
    // Asks for the thumbnail of an asset once; the tile repaints when it arrives.
    void requestThumbnail(const PhotoAsset &asset);
    QCoro::Task<> fetchThumbnail(PhotoAsset asset);
    void layoutGrid();
    void updateGridSize();
    void finish(const QVariant &choice);

    bool m_loading = true;
    QList<PhotoAsset> m_assets;
    QHash<QString, QImage> m_thumbnails;
    QSet<QString> m_requested;
    AttachmentGridModel *m_model;
    QListView *m_grid;
    ProgressSpinner *m_spinner;
    QWidget *m_toolbar;
    QAbstractButton *m_close;
    QAbstractButton *m_delete = nullptr;
    QLabel *m_title;
};

} // namespace nimbrel
