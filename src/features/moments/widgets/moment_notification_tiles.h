#pragma once

// The tiles of the moment notifications: a moment (my posts, my likes), a like and a comment or
// reply on one of the user's posts. Each shows a raw item of its list and is rebound to another
// item as the list scrolls:
//
//   tile->setItem(item);
//   connect(tile, &MomentNotificationTile::moreClicked, ...);   // my posts only
//
// The texts are painted by the tile from a layout worked out once per item and width (lines
// wrapped and elided, runs measured), so a tile that comes into sight is measured and drawn
// without building text widgets or documents, and what it paints is kept as a picture that
// scrolling only copies; only the avatar, the pictures and the more button are widgets of their own.

#include "core/utils/json.h"
#include "core/widgets/paint_cache.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QWidget>

#include <memory>

class QPainter;
class QTextLayout;

namespace nimbrel {

class AvatarWidget;
class MomentGlyphButton;
class MomentPicture;

class MomentNotificationTile : public QWidget {
    Q_OBJECT
public:
    enum class Kind { MyMoment, LikedMoment, Like, Comment };

    static constexpr int kThumbnails = 3;
    static constexpr int kThumbnailSide = 60;    // px
    static constexpr int kThumbnailDecode = 120; // px
    static constexpr int kCoverWidth = 120;      // px
    static constexpr int kCoverHeight = 80;      // px
    static constexpr int kCoverDecode = 240;     // px

    explicit MomentNotificationTile(Kind kind, QWidget *parent = nullptr);
    ~MomentNotificationTile() override;

    Kind kind() const { return m_kind; }
    void setItem(const Json &item);
    const Json &item() const { return m_item; }

    // What the tile shows (tests).
    QString nameText() const;
    QString timeText() const;
    QString badgeText() const;
    QStringList pictureUrls() const;
    bool showsVideoCover() const;
    bool showsPrivateBadge() const;
    QString footerText() const;
    // Draws the tile into its kept picture now (while the list is idle, out of sight), so the frame
    // that scrolls it in only copies it.
    void prepare();

    // The texts as painted at the tile's width, one entry a run or line (tests).
    QStringList paintedTexts() const;

    // Draws once, out of sight, the characters every tile shows (digits, marks, fixed words) in each
    // face the tiles use, on `base` as the tiles will inherit it: the faces, their fallbacks and
    // glyphs are then loaded before the first tile scrolls into view instead of during that frame.
    static void warmUpGlyphs(const QFont &base);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();
    void moreClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Tone { Text, Secondary, Badge };
    // One painted run of text in its box, drawn as a label draws it.
    struct Run {
        QRectF box;
        QString text;
        int flags = 0;
        QFont font;
        Tone tone = Tone::Text;
    };
    // A run with more than one format (the counts, the liker's name), laid out once.
    struct RichRun {
        QPoint origin;
        std::shared_ptr<QTextLayout> layout;
    };
    struct Layout {
        int width = -1;
        int height = 0;
        QRect avatar;
        QRect more;
        QRect badge;
        QRect quote;
        QList<QRect> pictures; // the cover, then the thumbnails
        QList<Run> runs;
        QList<RichRun> richRuns;
    };

    const Layout &layoutFor(int width) const;
    Layout layOut(int width) const;
    void layOutMoment(Layout &layout) const;
    void layOutLike(Layout &layout) const;
    void layOutComment(Layout &layout) const;
    void placeChildren();
    void paintTile(QPainter &painter) const;
    QFont contentFont() const;
    QColor badgeColor() const;

    Kind m_kind;
    Json m_item;
    bool m_pressed = false;
    // What the item shows, read once when it is bound.
    QString m_name;
    QString m_time;
    QString m_badge;
    QString m_content;
    QString m_brief;
    int m_likes = 0;
    int m_comments = 0;
    bool m_private = false;
    bool m_reply = false;
    bool m_video = false;
    mutable Layout m_layout;
    PaintCache m_cache;

    AvatarWidget *m_avatar = nullptr;
    QWidget *m_heart = nullptr;
    MomentGlyphButton *m_more = nullptr;
    MomentPicture *m_cover = nullptr;
    QList<MomentPicture *> m_thumbnails;
};

} // namespace nimbrel
