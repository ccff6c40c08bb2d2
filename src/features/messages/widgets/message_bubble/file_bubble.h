#pragma once

// The bubble of a file message: a coloured glyph chosen by the file's extension, the name, the size,
// the time and the delivery mark. A tap downloads the file into the application's own downloads
// folder, with a progress ring and percentage; once it is there a tap opens it: pictures in the
// local picture viewer, anything else with the desktop's default application (a file the desktop
// would run instead of open has its folder shown), and when the desktop cannot open it, a sheet to
// share the file or copy its path. It is a child of MessageBubble, which paints the card under it
// and hands it the tap:
//
//   m_file = new FileBubbleView(this);
//   m_file->setInputs({.message = item, .palette = palette});
//   const QSizeF size = m_file->layoutFor(maxColumnWidth);
//   m_file->tap();
//
// Each message's file has a folder of its own (named by a hash of the conversation and message
// ids), so "downloaded" means this message's file is there, never a file of the same name that
// another message brought.

#include "core/theme/app_theme.h"
#include "features/chat/providers/message_item.h"
#include "features/messages/widgets/message_bubble/bubble_palette.h"
#include "features/messages/widgets/message_bubble/file_glyphs.h"

#include <QCoroTask>

#include <QWidget>

#include <chrono>
#include <optional>

namespace nimbrel {

class AnimationController;

// The extension of a file name, in lower case: the text after its last "." (the whole name without
// one; empty when there is no name).
QString fileExtensionOf(const std::optional<QString> &fileName);

struct FileKind {
    FileGlyph glyph = FileGlyph::GenericFile;
    QRgb color = kBrandColor;
};
FileKind fileKindOf(const QString &extension);
// Whether the file opens in the picture viewer.
bool opensAsPicture(const QString &extension);
// The size under the name: "0 B" for nothing (or a missing size), else as the media chips write it.
QString fileSizeText(qint64 bytes);
// The percentage shown before the size while downloading: whole percent, "%" and two blanks.
QString downloadPercentText(double progress);
// Where a file message's file is kept: a folder of its own in the downloads folder, under a safe
// form of its name ("file" without one).
QString fileMessageTarget(const MessageItem &item);

class FileBubbleView : public QWidget {
    Q_OBJECT
public:
    enum class State { NotDownloaded, Downloading, Downloaded };
    Q_ENUM(State)

    static constexpr double kMaxWidth = 260;
    static constexpr auto kPulsePeriod = std::chrono::milliseconds{1500};
    static constexpr auto kReceiveTimeout = std::chrono::seconds{30};

    struct Inputs {
        MessageItem message;
        BubblePalette palette;
    };

    explicit FileBubbleView(QWidget *parent = nullptr);
    ~FileBubbleView() override;

    void setInputs(Inputs inputs);
    const QString &messageId() const { return m_in.message->id; }
    QSizeF layoutFor(double maxWidth);

    State state() const { return m_state; }
    double progress() const { return m_progress; }
    const QString &localPath() const { return m_localPath; }
    QString extension() const { return fileExtensionOf(m_in.message->fileName); }
    FileKind kind() const { return fileKindOf(extension()); }
    QColor iconColor() const;
    QString nameText() const;
    // The row under the name: the percentage while downloading, then the size.
    QString detailText() const;
    double pulseScale() const;

    // Opens the file when it is here, else downloads it.
    void tap();
    QCoro::Task<> downloadFile();
    QCoro::Task<> openFile();
    void showFileOptions();

Q_SIGNALS:
    void stateChanged(nimbrel::FileBubbleView::State state);
    void progressChanged(double progress);
    // A failure was shown to the user (download or open), with its text.
    void failed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void checkIfDownloaded();
    void setState(State state);
    void showError(const QString &text);

    Inputs m_in;
    State m_state = State::NotDownloaded;
    double m_progress = 0;
    QString m_localPath;
    AnimationController *m_pulse;
    AnimationController *m_fade; // 1: the download glyph shown
    QSizeF m_size;
};

} // namespace nimbrel
