#pragma once

// The chat settings' two pickers, each a bottom sheet with a live preview; every choice applies at
// once and "done" only closes the sheet.
//
//   BackgroundPickerSheet::open(page);    // 85 % of the window: solid colours, gradients, the colour dialog
//   BubbleColorPickerSheet::open(page);   // 70 %: the 21 bubble colour presets

#include "core/state/watch.h"
#include "core/theme/bubble_colors.h"
#include "core/theme/chat_background_notifier.h"

#include <QList>
#include <QWidget>

class QAbstractButton;

namespace nimbrel {

class AnimationController;
class ChatWallpaper;
class ModalRoute;
class PreviewBubble;

// One background tile (a solid colour under the texture, or a gradient) or one preset cell; the
// mark fades in and out over 200 ms.
class ChatLookTile : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Solid, Gradient, Preset };
    static constexpr int kMarkMs = 200;

    ChatLookTile(Kind kind, int index, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    int index() const { return m_index; }
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    double markValue() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind m_kind;
    int m_index;
    bool m_marked = false;
    AnimationController *m_mark;
};

class BackgroundPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundPickerSheet(bool isDark, QWidget *parent = nullptr);
    static ModalRoute *open(QWidget *context);

    bool isDark() const { return m_dark; }
    ChatWallpaper *preview() const { return m_preview; }
    const QList<ChatLookTile *> &tiles() const { return m_tiles; }
    QAbstractButton *albumButton() const { return m_album; }
    QAbstractButton *solidColorButton() const { return m_solid; }
    // The colour dialog: the eight further colours, unmarked; a click applies one and closes only
    // the dialog.
    ModalRoute *openColorDialog();

private:
    void choose(ChatLookTile *tile);
    void rebuild();

    bool m_dark;
    Watch<ChatBackgroundNotifier> m_background;
    Watch<BubbleColorNotifier> m_colors;
    ChatWallpaper *m_preview = nullptr;
    QList<PreviewBubble *> m_bubbles;
    QList<ChatLookTile *> m_tiles;
    QAbstractButton *m_album;
    QAbstractButton *m_solid;
};

class BubbleColorPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit BubbleColorPickerSheet(bool isDark, QWidget *parent = nullptr);
    static ModalRoute *open(QWidget *context);

    int selectedIndex() const { return m_selectedIndex; }
    const QList<ChatLookTile *> &cells() const { return m_cells; }
    PreviewBubble *incomingSample() const { return m_incoming; }
    PreviewBubble *outgoingSample() const { return m_outgoing; }
    // The preview's base: the chat background's gradient, else the default three colours.
    QList<QColor> previewGradient() const;
    void choose(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    bool m_dark;
    int m_selectedIndex = 0;
    Watch<ChatBackgroundNotifier> m_background;
    Watch<BubbleColorNotifier> m_colors;
    QWidget *m_previewBox;
    PreviewBubble *m_incoming;
    PreviewBubble *m_outgoing;
    QList<ChatLookTile *> m_cells;
};

} // namespace nimbrel
