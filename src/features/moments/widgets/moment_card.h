#pragma once

// One moment as a card of a list (the moment search's results): the author with the audience and
// the time, the text, up to nine pictures, the topics and the like, comment and share buttons. The
// card shows the moment it is given; the like and the header's more button are the caller's:
//
//   auto *card = new MomentCard(moment);
//   connect(card, &MomentCard::likeClicked, this, [this, id = moment.id] { toggleLike(id); });
//
// A click on the comment button opens the moment's page with the comment input focused, a click
// elsewhere on the card opens it plainly, both on the root navigator; a picture opens the viewer.

#include "core/models/moment.h"

#include <QAbstractButton>
#include <QWidget>

namespace nimbrel {

class AnimatedEmojiText;
class AvatarWidget;
class MomentGlyphButton;
class MomentPictureGrid;
class MomentPicture;
enum class MomentGlyph;

// A button of the card's action row: the icon at 20 px and, when given, the count beside it; red
// while active.
class MomentActionButton : public QAbstractButton {
    Q_OBJECT
public:
    MomentActionButton(MomentGlyph glyph, const QString &label, bool active, QWidget *parent = nullptr);

    MomentGlyph glyph() const { return m_glyph; }
    bool isActive() const { return m_active; }
    void setLook(MomentGlyph glyph, const QString &label, bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MomentGlyph m_glyph;
    bool m_active;
};

// A moment's or a comment's text in the theme's text colour, at `size` px with `lineHeight`.
AnimatedEmojiText *makeMomentText(const QString &text, double size, double lineHeight);

class MomentCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSingleHeight = 220; // px
    static constexpr int kSingleDecode = 440; // px
    static constexpr int kCellDecode = 300;   // px
    static constexpr int kMaxCells = 9;

    explicit MomentCard(const Moment &moment, QWidget *parent = nullptr);

    const Moment &moment() const { return m_moment; }
    MomentActionButton *likeButton() const { return m_like; }
    MomentActionButton *commentButton() const { return m_comment; }
    MomentActionButton *shareButton() const { return m_share; }
    // The single picture or the grid, when the moment has pictures.
    MomentPicture *singlePicture() const { return m_single; }
    MomentPictureGrid *pictureGrid() const { return m_grid; }

    // The location a click on the author opens.
    QString profileLocation() const;
    void openMomentDetail(bool focusComment);
    void openImageViewer(int index);
    void openUserProfile();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void likeClicked();
    void moreClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Moment m_moment;
    MomentActionButton *m_like = nullptr;
    MomentActionButton *m_comment = nullptr;
    MomentActionButton *m_share = nullptr;
    MomentPicture *m_single = nullptr;
    MomentPictureGrid *m_grid = nullptr;
    bool m_pressed = false;
};

} // namespace nimbrel
