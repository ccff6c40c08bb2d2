#pragma once

// Small pieces shared by the sticker panel, store, pack sheet and emoji-status picker.

#include "core/utils/clock.h"
#include "features/stickers/models/sticker.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;

namespace nimbrel {

class AnimationController;
class ProgressSpinner;
class StickerView;

// The accent blue of active controls and the red of destructive ones.

// One sticker centred in a cell, the whole cell a click target. A press held for half a second, or a
// right click, is a long press. A selected tile has a tinted rounded square behind the sticker.
class StickerTile : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kLongPress{500};

    StickerTile(const Sticker &sticker, double stickerSize, QWidget *parent = nullptr);

    const Sticker &sticker() const { return m_sticker; }
    StickerView *view() const { return m_view; }
    void setSelectedTint(const QColor &tint, double radius);
    const QColor &selectedTint() const { return m_tint; }

Q_SIGNALS:
    void clicked();
    void longPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Sticker m_sticker;
    StickerView *m_view;
    Timer *m_hold;
    bool m_pressed = false;
    bool m_longPressFired = false;
    QColor m_tint = Qt::transparent;
    double m_radius = 0;
};

// A painted icon of the sticker screens.
enum class StickerIcon { Clock, Add, More, Emoji, Close };
void paintStickerIcon(QPainter &painter, StickerIcon icon, const QRectF &box, const QColor &colour);

// A clickable square holding a painted icon or a child widget.
class StickerIconButton : public QAbstractButton {
    Q_OBJECT
public:
    StickerIconButton(StickerIcon icon, int side, int iconSize, QWidget *parent = nullptr);
    void setColor(const QColor &colour);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StickerIcon m_icon;
    int m_side;
    int m_iconSize;
    QColor m_colour;
};

// A filled or plain button of the sticker screens: text, or a small spinner while busy (and then it
// ignores clicks). The colours ease to new ones over 180 ms.
class StickerPillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kColourChange{180};

    StickerPillButton(int height, double radius, int horizontalPadding, int fontSize,
                      QWidget *parent = nullptr);

    void setColors(const QColor &background, const QColor &foreground);
    void setBusy(bool busy, int spinnerSize = 14);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_height;
    double m_radius;
    int m_padding;
    int m_fontSize;
    QColor m_background;
    QColor m_foreground;
    QColor m_fromBackground;
    QColor m_fromForeground;
    AnimationController *m_fade;
    ProgressSpinner *m_spinner;
    bool m_busy = false;
};

// The top of the sticker dialogs: an optional grab handle, then a 52-high row with the title (and
// an optional subtitle) centred between an empty 48-wide space and a close button.
class StickerDialogHeader : public QWidget {
    Q_OBJECT
public:
    enum class Handle { No, Yes };

    StickerDialogHeader(Handle handle, QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }
    StickerIconButton *closeButton() const { return m_close; }
    void applyTheme();

Q_SIGNALS:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_handle;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_trailing;
    StickerIconButton *m_close;
};

// Closes the dialog that holds `widget`, if any.
void closeStickerDialog(QWidget *widget);

} // namespace nimbrel
