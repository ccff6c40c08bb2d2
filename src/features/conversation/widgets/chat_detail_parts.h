#pragma once

// Small parts of the conversation screen: the back button with the unread badge of the other
// conversations, the round scroll-to-bottom button and the overlay shown while files are dragged
// over the screen.

#include "core/widgets/paint_cache.h"

#include <QAbstractButton>
#include <QWidget>

namespace nimbrel {

class AnimationController;

// A back arrow in the accent blue and, when other conversations have unread messages, a badge with
// their sum ("99+" above 99). At least 44 by 44 px.
class ChatBackButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinSide = 44; // px
    static constexpr int kBadgeCap = 99;

    explicit ChatBackButton(QWidget *parent = nullptr);

    void setUnread(int count);
    int unread() const { return m_unread; }
    // The badge's text; empty when no badge shows.
    QString badgeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_unread = 0;
};

// A 40 px circle with a down arrow; scales in over 200 ms when shown.
class ScrollToBottomButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 40; // px
    static constexpr auto kScaleIn = std::chrono::milliseconds{200};

    explicit ScrollToBottomButton(QWidget *parent = nullptr);
    void setDark(bool dark);
    QSize sizeHint() const override { return {kSize + 8, kSize + 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void paintContent(QPainter &p) const;

    AnimationController *m_scale;
    bool m_dark = false;
    PaintCache m_paintCache;
};

// The accent blue at 15 % over the whole screen, with a card in the middle: an upload icon,
// "drop to send" and the kinds of files that can be sent.
class FileDropOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardRadius = 16; // px

    explicit FileDropOverlay(QWidget *parent = nullptr);
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dark = false;
};

} // namespace nimbrel
