/*
 * Shows the chosen media as a scrolling row of square tiles and loads the photos in the
 * background. The strip's constructor makes one tile and one remove button per medium, at matching
 * indexes, and each photo tile starts its own load. That first tries a cache shared by all strips,
 * then decodes on a worker thread and resumes on the interface's thread to store and show the
 * result. The strip never drops a tile itself: it only reports the index, and a changed list needs
 * a new strip.
 */
#include "features/conversation/widgets/composer/pending_media_strip.h"

#include "core/utils/async.h"
#include "features/conversation/widgets/composer/attach_icons.h"
#include "features/conversation/widgets/composer/attachment_rules.h"
#include "features/conversation/widgets/composer/composer.h"
#include "features/conversation/widgets/conversation_colors.h"
#include "shared/widgets/glyph_icon.h"

#include <QCoroFuture>

#include <QAbstractButton>
#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace nimbrel {
namespace {

constexpr int kCameraPx = 28;
constexpr int kCloseGlyphPx = 10;
// Tiles kept decoded, so a strip built again (a tile removed, more photos picked) shows at once.
constexpr int kCachedTiles = 2 * kMaxPendingMedia;

// The picture scaled to cover a square of `side` device pixels; decoded at that size where the
// format allows, so a large photo is not decoded whole.
QImage coverImage(const QString &path, int side)
{
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways shows upright. The
    // size asked for below is that of the unturned picture, which does no harm: a size that covers
    // a square still covers it after a quarter turn.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Some formats can't tell their size before decoding. Those are read whole and scaled down
    // further on. For a 4000 × 3000 photo and a side of 144, the reader is asked for 192 × 144.
    if (full.isValid() && !full.isEmpty()) {
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return image;
    }
    // Brings a picture that was not decoded at the asked size to cover the square, then cuts out
    // the middle: 192 × 144 with a side of 144 loses 24 pixels on the left and on the right.
    const QImage covered = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return covered.copy((covered.width() - side) / 2, (covered.height() - side) / 2, side, side);
}

// One cache for the whole process. Each entry is inserted at the default cost of 1, so the limit
// counts pictures, not bytes. QCache has no locking: use it only from the interface's thread, as
// load does, and never from the worker.
QCache<QString, QImage> &tileCache()
{
    static QCache<QString, QImage> cache(kCachedTiles);
    return cache;
}

// The file as it is now, at that size: a changed file is decoded again.
QString tileKey(const QString &path, int side)
{
    // The side is part of the key because the same photo needs another decode on a screen with
    // another pixel ratio.
    const QFileInfo info(path);
    return path + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' +
           QString::number(info.size()) + u'|' + QString::number(side);
}

class PendingTile : public QWidget {
public:
    PendingTile(const PendingMedium &medium, bool dark, QWidget *parent)
        : QWidget(parent)
        , m_isVideo(medium.isVideo)
        , m_dark(dark)
    {
        setFixedSize(PendingMediaStrip::kTile, PendingMediaStrip::kTile);
        if (!m_isVideo) {
            // Must come before load starts: on a cache hit the coroutine finishes within this call
            // and sets the flag to true, which a later assignment would undo. Videos keep the
            // default of true, as they load nothing.
            m_settled = false;
            spawn(u"Chat", load(medium.path));
        }
    }

    // The picture is shown, or known not to come.
    bool isSettled() const { return m_settled; }

private:
    // Photos from a camera are large: they are decoded off the interface's thread.
    QCoro::Task<> load(QString path)
    {
        // The tile can be deleted while its photo is decoding, and the coroutine still resumes
        // afterwards. No member may be touched after the co_await until this pointer has been
        // checked. `path` is passed by value for the same reason: the coroutine may outlive the
        // caller's string.
        const QPointer<PendingTile> self(this);
        const qreal dpr = devicePixelRatioF();
        // Rounded up so the picture is never smaller than the tile on screen: 72 × 1.1 = 79.2
        // becomes 80.
        const int side = int(std::ceil(PendingMediaStrip::kTile * dpr));
        const QString key = tileKey(path, side);
        // The cache owns the object and may evict it on a later insert, so the image is copied out
        // at once; QImage shares its pixels, which makes that cheap. No update is needed, as this
        // runs from the constructor, before the first paint.
        if (const QImage *cached = tileCache().object(key)) {
            m_picture = *cached;
            m_settled = true;
            co_return;
        }
        // The worker gets copies of the path and side and never sees the tile.
        QFuture<QImage> job = QtConcurrent::run([path, side] { return coverImage(path, side); });
        QImage picture = co_await job;
        if (!self) {
            co_return;
        }
        // Set for a failed read too, so that picturesSettled does not wait forever; such a tile
        // keeps its placeholder.
        m_settled = true;
        if (picture.isNull()) {
            co_return;
        }
        picture.setDevicePixelRatio(dpr);
        // The cache takes ownership. When two tiles of the same file both missed it, the second
        // insert replaces the first, and each tile still holds its own image.
        tileCache().insert(key, new QImage(picture));
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), PendingMediaStrip::kTileRadius, PendingMediaStrip::kTileRadius);
        // Set before any drawing, so the picture and the placeholder get the same rounded corners.
        p.setClipPath(clip);
        if (!m_picture.isNull()) {
            p.drawImage(rect(), m_picture);
            return;
        }
        // Reached by every video, and by a photo that is still loading or could not be read.
        p.fillRect(rect(), QColor(m_dark ? kPendingTileDark : kPendingTileLight));
        const QRectF icon((width() - kCameraPx) / 2.0, (height() - kCameraPx) / 2.0, kCameraPx, kCameraPx);
        paintAttachIcon(p, m_isVideo ? AttachIcon::VideoCamera : AttachIcon::Image, icon,
                        QColor(m_dark ? kPendingMarkDark : kQuietGrey));
    }

private:
    bool m_isVideo;
    bool m_dark;
    bool m_settled = true;
    QImage m_picture;
};

class RemoveButton : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(PendingMediaStrip::kCloseSize, PendingMediaStrip::kCloseSize);
        setCursor(Qt::PointingHandCursor);
        // Clicking the button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QRectF(rect()));
        const QRectF glyph((width() - kCloseGlyphPx) / 2.0, (height() - kCloseGlyphPx) / 2.0, kCloseGlyphPx,
                           kCloseGlyphPx);
        paintGlyph(p, Glyph::Close, glyph, Qt::white);
    }
};

} // namespace

bool PendingMediaStrip::picturesSettled() const
{
    // The cast holds because the constructor appends nothing but PendingTile objects. With no
    // tiles the answer is true.
    return std::all_of(m_tiles.cbegin(), m_tiles.cend(), [](const QWidget *tile) {
        return static_cast<const PendingTile *>(tile)->isSettled();
    });
}

PendingMediaStrip::PendingMediaStrip(const QList<PendingMedium> &media, bool dark, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pendingMediaStrip"_s);
    setFixedHeight(kHeight + kBottomMargin);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, 0, kSideMargin, kBottomMargin);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *row = new QWidget;
    auto *tiles = new QHBoxLayout(row);
    // Centres the tiles in the row's height: (84 - 72) / 2 = 6 px above and below.
    tiles->setContentsMargins(0, (kHeight - kTile) / 2, 0, (kHeight - kTile) / 2);
    tiles->setSpacing(kSpacing);
    for (int i = 0; i < media.size(); ++i) {
        auto *tile = new PendingTile(media.at(i), dark, row);
        tile->setObjectName(u"pendingTile%1"_s.arg(i));
        auto *remove = new RemoveButton(tile);
        remove->setObjectName(u"pendingRemove%1"_s.arg(i));
        // The button is a child of the tile and outside any layout, so it is placed by hand: x =
        // 72 - 20 - 2 = 50, y = 2.
        remove->move(kTile - kCloseSize - kCloseInset, kCloseInset);
        // The index is fixed when the strip is built and is not renumbered afterwards.
        connect(remove, &QAbstractButton::clicked, this, [this, i] { Q_EMIT removeRequested(i); });
        tiles->addWidget(tile);
        m_tiles.append(tile);
        m_removes.append(remove);
    }
    // The row is stretched to the viewport's width; this takes up the spare space and keeps a few
    // tiles at the left.
    tiles->addStretch(1);
    // Called once the row has its layout, and gives the scroll area ownership of it. The call also
    // turns on the row's background fill, so that must be cleared after it, not before.
    m_scroll->setWidget(row);
    // The scroll area fills its widget's background; the bottom area shows through instead.
    row->setAutoFillBackground(false);
}

} // namespace nimbrel
