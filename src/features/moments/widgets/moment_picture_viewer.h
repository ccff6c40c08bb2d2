#pragma once

// The full-window viewers of a moment's pictures: one picture at a time, paged with the arrow keys
// or the side buttons, each fitted uncropped, zoomable from half its size up (Ctrl+wheel or a pinch,
// a drag pans), and closed by a click without a drag (the shared-media viewer's picture page). The
// preview (the detail page's) has a round close button at the top right and the position "i / n"
// in a pill near the bottom; the viewer (the card's) has a top bar with close, the position and a
// more button that offers nothing, and a row of dots. Neither shows a position for a single
// picture:
//
//   openMomentPictureViewer(this, moment.mediaUrls, index, MomentPictureViewer::Style::Viewer);

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace nimbrel {

class MomentGlyphButton;
class ProfileImageViewer;

class MomentPictureViewer : public QWidget {
    Q_OBJECT
public:
    enum class Style { Preview, Viewer };

    MomentPictureViewer(QStringList urls, int index, Style style, QWidget *parent = nullptr);

    int index() const { return m_index; }
    int count() const { return int(m_urls.size()); }
    // "2 / 3", or empty for a single picture.
    QString positionText() const;
    // The viewer's row of dots (two pictures or more) and the one drawn wider and brighter.
    bool showsDots() const { return m_style == Style::Viewer && count() > 1; }
    int highlightedDot() const { return showsDots() ? m_index : -1; }
    ProfileImageViewer *page() const { return m_page; }
    QAbstractButton *closeButton() const;
    // The viewer's more button (none in the preview).
    QAbstractButton *moreButton() const;

    void showPage(int index);
    void next() { showPage(m_index + 1); }
    void previous() { showPage(m_index - 1); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QStringList m_urls;
    int m_index = 0;
    Style m_style;
    ProfileImageViewer *m_page = nullptr;
    QLabel *m_position;
    MomentGlyphButton *m_previous;
    MomentGlyphButton *m_next;
    QWidget *m_dots;
    QAbstractButton *m_close = nullptr; // the preview's own
    MomentGlyphButton *m_more = nullptr;
};

// Opens the viewer over the window of `context` on a fading route over black at 87 %.
void openMomentPictureViewer(QWidget *context, const QStringList &urls, int index,
                             MomentPictureViewer::Style style);

} // namespace nimbrel
