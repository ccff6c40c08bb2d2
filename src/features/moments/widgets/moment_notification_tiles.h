#pragma once

// The tiles of the moment notifications: a moment (my posts, my likes), a like and a comment or
// reply on one of the user's posts. Each shows a raw item of its list and is rebound to another
// item as the list scrolls:
//
//   tile->setItem(item);
//   connect(tile, &MomentNotificationTile::moreClicked, ...);   // my posts only

#include "core/utils/json.h"

#include <QWidget>

class QLabel;

namespace nimbrel {

class AnimatedEmojiText;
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

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();
    void moreClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildMomentTile();
    void buildLikeTile();
    void buildCommentTile();

    Kind m_kind;
    Json m_item;
    bool m_pressed = false;
    AvatarWidget *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_brief = nullptr;
    QLabel *m_footer = nullptr;
    AnimatedEmojiText *m_content = nullptr;
    MomentGlyphButton *m_more = nullptr;
    QWidget *m_media = nullptr;
    QList<MomentPicture *> m_thumbnails;
    MomentPicture *m_cover = nullptr;
    QWidget *m_quote = nullptr;
};

} // namespace nimbrel
