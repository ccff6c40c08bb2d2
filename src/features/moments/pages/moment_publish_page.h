#pragma once

// Writing and publishing a moment: a text with emoji, up to nine pictures or one video, topics and
// the audience. Pushed as a page of its own by the feed, or embedded in the desktop home's side
// panel (its own header stays; closing then empties the panel):
//
//   root->pushPage({.page = new MomentPublishPage(dark, Presentation::Standalone), ...});
//   new DesktopMomentPublishPanel(dark);   // the side panel's form
//
// Publishing uploads the pictures one by one (then the video's poster and the video), sends the
// moment and, on success, closes the screen under a short celebration on the window's overlay. A
// picture or video that does not upload stops the publish with everything kept.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/models/moment.h"
#include "core/state/subscription.h"
#include "core/widgets/presentation.h"
#include "features/moments/utils/publish_rules.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace nimbrel {

class AnimationController;
class AvatarWidget;
class EmojiPicker;
class ProgressSpinner;
class PublishImagesGrid;
class PublishToolButton;
class PublishTopicChips;
class PublishVideoCard;

class MomentPublishPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmojiPanelHeight = 260; // px
    static constexpr int kPhotoQuality = 85;
    static constexpr int kPhotoMaxSide = 1920; // px
    static constexpr int kPosterWidth = 512;   // px
    static constexpr int kPosterQuality = 75;

    enum class Tool { Emoji, Album, Camera, Video, Topic, Mention };

    MomentPublishPage(bool dark, Presentation presentation, QWidget *parent = nullptr);
    ~MomentPublishPage() override;

    bool dark() const { return m_dark; }
    Presentation presentation() const { return m_presentation; }

    // The composer's content.
    QString text() const;
    const QStringList &images() const { return m_images; }
    const std::optional<QString> &video() const { return m_video; }
    const std::optional<QByteArray> &videoThumbnail() const { return m_videoThumbnail; }
    const QStringList &topics() const { return m_topics; }
    MomentVisibility visibility() const { return m_visibility; }
    bool isPublishing() const { return m_publishing; }
    bool isUploading() const { return m_uploading; }
    const std::optional<QString> &uploadStatus() const { return m_uploadStatus; }
    bool isEmojiShown() const { return m_emojiShown; }
    bool canPublishNow() const;
    PublishToolbar toolbarState() const;
    QString headerName() const;

    QPlainTextEdit *editor() const { return m_editor; }
    QAbstractButton *publishButton() const;
    QAbstractButton *backButton() const;
    QAbstractButton *audienceChip() const;
    QAbstractButton *toolButton(Tool tool) const;
    QLabel *mediaBadge() const { return m_mediaBadge; }
    QLabel *lengthBadge() const { return m_lengthBadge; }
    QLabel *nameLabel() const { return m_name; }
    PublishImagesGrid *imagesGrid() const { return m_imagesGrid; }
    PublishVideoCard *videoCard() const { return m_videoCard; }
    PublishTopicChips *topicChips() const { return m_topicChips; }
    QWidget *uploadStatusRow() const { return m_statusRow; }
    EmojiPicker *emojiPicker() const { return m_emojiPicker; }

    // The toolbar's and header's actions.
    QCoro::Task<> pickImages();
    QCoro::Task<> takePhoto();
    QCoro::Task<> pickVideo();
    QCoro::Task<> showTopicPicker();
    QCoro::Task<> showVisibilityPicker();
    QCoro::Task<> publish();
    void toggleEmojiPanel();
    void hideEmojiPanel();
    // Puts `sign` (an emoji or "@") in place of the selection, or at the end without a valid one.
    void insertAtCaret(const QString &sign);
    void removeImage(int index);
    void removeVideo();
    void removeTopic(const QString &topic);
    // Embedded: empties the side panel; else pops the page.
    void closePage();

    // The topic sheet's two ways of choosing; true when the sheet closes.
    bool addHotTopic(const QString &name);
    bool addCustomTopic(const QString &typed);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildToolbar();
    QWidget *buildEmojiPanel();
    void refresh();
    void refreshHeader();
    void refreshPublishButton();
    void refreshMedia();
    void refreshEditorHeight();
    void showMediaTypeTip();
    void showUploadFailed();
    void setStatus(std::optional<QString> status);
    QCoro::Task<bool> libraryAccessGranted(QString refusedKey);
    QCoro::Task<> generateVideoThumbnail(QString path, quint64 videoGeneration);
    // Run by followThemeAndLanguage().
    void retranslate();

    bool m_dark;
    Presentation m_presentation;
    MomentVisibility m_visibility = MomentVisibility::Public;
    QStringList m_topics;
    QStringList m_images;
    std::optional<QString> m_video;
    std::optional<QByteArray> m_videoThumbnail;
    quint64 m_videoGeneration = 0;
    bool m_publishing = false;
    bool m_uploading = false;
    std::optional<QString> m_uploadStatus;
    bool m_emojiShown = false;
    bool m_focusAsked = false;
    Subscription m_authWatch;

    QAbstractButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_publish = nullptr;
    ProgressSpinner *m_publishSpinner = nullptr;
    AvatarWidget *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QAbstractButton *m_audience = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_bodyContent = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    PublishImagesGrid *m_imagesGrid = nullptr;
    PublishVideoCard *m_videoCard = nullptr;
    QWidget *m_statusRow = nullptr;
    QLabel *m_statusText = nullptr;
    PublishTopicChips *m_topicChips = nullptr;
    QList<PublishToolButton *> m_tools;
    QLabel *m_mediaBadge = nullptr;
    QLabel *m_lengthBadge = nullptr;
    QWidget *m_emojiBox = nullptr;
    EmojiPicker *m_emojiPicker = nullptr;
    AnimationController *m_emojiSlide = nullptr;
};

} // namespace nimbrel
