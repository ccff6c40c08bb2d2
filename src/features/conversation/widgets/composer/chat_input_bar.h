#pragma once

// The composer's row at the bottom of a conversation: the attach button, a text field of one to
// five lines, the emoji button and a trailing button that is a microphone while there is nothing
// to send and the send button otherwise. It owns no message logic; it says what the user asked for:
//
//   auto *bar = new ChatInputBar(parent);
//   connect(bar, &ChatInputBar::sendRequested, composer, ...);   // Enter or the send button
//   bar->setHasPendingMedia(true);                                 // the send button shows
//
// Enter sends the field's text when it is not blank; Shift+Enter breaks the line.

#include "features/stickers/models/sticker.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace nimbrel {

class ComposerButton;
class EmojiOverlay;

// The text field: Enter submits, Shift+Enter inserts a line break.
class ComposerTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerTextEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void submitted();
    void pressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class ChatInputBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 48;  // px
    static constexpr int kMaxHeight = 140; // px
    static constexpr int kMaxLines = 5;
    static constexpr int kRadius = 8; // px
    static constexpr int kTextPx = 16;

    explicit ChatInputBar(QWidget *parent = nullptr);
    // Closes the panel without telling the screen (the screen's flag stays as it is).
    ~ChatInputBar() override;

    ComposerTextEdit *input() const { return m_input; }
    QAbstractButton *attachButton() const;
    QAbstractButton *emojiButton() const;
    QAbstractButton *trailingButton() const;
    // The trailing button sends (true) or records a voice message (false).
    bool trailingSends() const;

    void setHasPendingMedia(bool pending);
    void setShowEmojiPicker(bool shown);
    bool showEmojiPicker() const { return m_showEmojiPicker; }
    void applyTheme();

    // The floating emoji panel: opens it (when the emoji button is laid out) or closes it.
    void toggleEmojiPanel();
    EmojiOverlay *emojiOverlay() const;
    // An emoji into the field: over the selection, or at the caret; the caret goes after it.
    void insertEmoji(const QString &emoji);

Q_SIGNALS:
    void sendRequested(const QString &text);
    void attachRequested();
    void voiceRequested();
    // The panel opened or closed (by the button, its dismiss layer or a sticker pick).
    void emojiToggleRequested();
    void stickerPicked(const Sticker &sticker);
    // A press on the field while the emoji panel is open.
    void fieldPressedWithEmojiOpen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void removeOverlay();
    void refreshTrailing();
    void fitHeight();
    void onTrailingClicked();

    ComposerTextEdit *m_input = nullptr;
    ComposerButton *m_attach = nullptr;
    ComposerButton *m_emoji = nullptr;
    ComposerButton *m_trailing = nullptr;
    bool m_hasPendingMedia = false;
    bool m_showEmojiPicker = false;
    bool m_sends = false;
    QPointer<EmojiOverlay> m_overlay;
};

} // namespace nimbrel
