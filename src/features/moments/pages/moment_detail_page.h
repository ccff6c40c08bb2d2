#pragma once

// One moment in full with the first page of its comments and a comment input with the emoji panel.
// Pushed as a page of its own (with its bar), or embedded in the desktop home's side panel, which
// frames it under its own title bar:
//
//   root->pushPage(createPageRoute(new MomentDetailPage(moment, /*focusComment=*/true,
//                                                       Presentation::Standalone)));
//
// The counts follow the feed's copy of the moment while the feed holds it, else the page's own like
// state. Comments show once the server accepted them. The menu's actions close the page (embedded:
// the side panel) once the server agreed.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/moment.h"
#include "core/state/subscription.h"
#include "core/widgets/presentation.h"
#include "features/moments/models/comment.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AnimationController;
class EmojiPicker;
class MomentActionButton;
class MomentGlyphButton;
class ProgressSpinner;

class MomentDetailPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmojiPanelHeight = 260; // px
    static constexpr int kPictureDecode = 720;    // px

    // What the counts row shows.
    struct Counts {
        bool liked = false;
        qint64 likes = 0;
        qint64 comments = 0;
        qint64 shares = 0;

        bool operator==(const Counts &) const = default;
    };

    MomentDetailPage(const Moment &moment, bool focusComment, Presentation presentation,
                     QWidget *parent = nullptr);
    ~MomentDetailPage() override;

    const Moment &moment() const { return m_moment; }
    bool focusComment() const { return m_focusComment; }
    Presentation presentation() const { return m_presentation; }

    const QList<Comment> &comments() const { return m_comments; }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    bool isLiking() const { return m_liking; }
    bool isEmojiShown() const { return m_emojiShown; }
    Counts shownCounts() const;

    QLineEdit *commentInput() const { return m_input; }
    QAbstractButton *sendButton() const;
    QAbstractButton *emojiToggle() const;
    QAbstractButton *likeItem() const;
    QAbstractButton *moreButton() const;
    // The media block: a picture, a grid of pictures or the video player; nullptr without media.
    QWidget *mediaView() const { return m_media; }
    EmojiPicker *emojiPicker() const { return m_emojiPicker; }

    // The send button's step: the text as typed goes to the server, the input empties at once.
    QCoro::Task<> sendComment();
    // The like item's step.
    QCoro::Task<> toggleLike();
    // Runs one of the menu's action ids.
    QCoro::Task<> handleMenuAction(QString actionId);
    // The menu for a press at `pressInWindow`, then its action.
    QCoro::Task<> openMenu(QPoint pressInWindow);

    // Puts `emoji` in place of the input's selection, or at its end.
    void insertEmoji(const QString &emoji);
    void toggleEmojiPanel();
    void hideEmojiPanel();
    void openImagePreview(int index);
    void openUserProfile(const QString &userId);
    // Embedded: empties the side panel; else pops the page.
    void closePage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBar();
    QWidget *buildMomentBlock();
    QWidget *buildMedia();
    QWidget *buildCountsRow();
    QWidget *buildCommentHeader();
    QWidget *buildInput();
    QCoro::Task<> loadComments();
    void rebuildComments();
    void refreshCounts();
    void refreshSendButton();
    void showSnack(const QString &text);
    QCoro::Task<> confirmDelete();
    QCoro::Task<> showReportDialog();
    QCoro::Task<> submitReport();
    QCoro::Task<> afterAction(QCoro::Task<bool> request, QString doneText, QString failedText);

    Moment m_moment;
    bool m_focusComment;
    Presentation m_presentation;
    QList<Comment> m_comments;
    bool m_loading = true;
    bool m_sending = false;
    bool m_emojiShown = false;
    bool m_liking = false;
    bool m_isLiked;
    qint64 m_likeCount;
    bool m_focusAsked = false;
    std::optional<Moment> m_feedCopy;
    Subscription m_feedWatch;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_media = nullptr;
    MomentActionButton *m_likeItem = nullptr;
    MomentActionButton *m_commentItem = nullptr;
    MomentActionButton *m_shareItem = nullptr;
    MomentGlyphButton *m_more = nullptr;
    QLabel *m_commentCount = nullptr;
    QVBoxLayout *m_commentList = nullptr;
    QLineEdit *m_input = nullptr;
    MomentGlyphButton *m_emojiToggle = nullptr;
    MomentGlyphButton *m_send = nullptr;
    ProgressSpinner *m_sendSpinner = nullptr;
    QWidget *m_emojiBox = nullptr;
    EmojiPicker *m_emojiPicker = nullptr;
    AnimationController *m_emojiSlide = nullptr;
};

} // namespace nimbrel
