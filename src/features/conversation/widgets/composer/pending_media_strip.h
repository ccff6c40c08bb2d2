#pragma once

// The photos and videos waiting to be sent, in a row above the input bar: a 72 × 72 px tile each
// (the picture cropped to fill it, or a grey box with a camera for a video) with a remove button
// in its top-right corner. Pictures are decoded off the interface's thread and kept for a while, so
// a strip built again shows them at once.
//
//   auto *strip = new PendingMediaStrip(composer->pendingMedia(), dark, parent);
//   connect(strip, &PendingMediaStrip::removeRequested, ...);   // the tile's index

#include <QList>
#include <QWidget>

class QAbstractButton;
class QScrollArea;

namespace nimbrel {

struct PendingMedium;

class PendingMediaStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;      // px of the row
    static constexpr int kSideMargin = 12;  // px left and right
    static constexpr int kBottomMargin = 6; // px below
    static constexpr int kTile = 72;        // px
    static constexpr int kTileRadius = 10;  // px
    static constexpr int kSpacing = 8;      // px between tiles
    static constexpr int kCloseSize = 20;   // px of the remove button
    static constexpr int kCloseInset = 2;   // px from the tile's corner

    PendingMediaStrip(const QList<PendingMedium> &media, bool dark, QWidget *parent = nullptr);

    int tileCount() const { return int(m_tiles.size()); }
    QWidget *tile(int index) const { return m_tiles.value(index); }
    QAbstractButton *removeButton(int index) const { return m_removes.value(index); }
    // Every picture is decoded (off the interface's thread) and shown, or known to be unreadable.
    bool picturesSettled() const;

Q_SIGNALS:
    void removeRequested(int index);

private:
    QScrollArea *m_scroll;
    QList<QWidget *> m_tiles;
    QList<QAbstractButton *> m_removes;
};

} // namespace nimbrel
