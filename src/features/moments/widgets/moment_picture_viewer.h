#pragma once

// The full-window viewers of a moment's pictures: one picture at a time, paged with the arrow keys
// or the side buttons, each zoomable and closed by a click or a drag (the shared-media viewer's
// picture page). The preview (the detail page's) shows the position "i / n" near the bottom; the
// viewer (the card's) shows it at the top with a row of dots. Neither shows a position for a
// single picture:
//
//   openMomentPictureViewer(this, moment.mediaUrls, index, MomentPictureViewer::Style::Viewer);

#include <QStringList>
#include <QWidget>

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
    ProfileImageViewer *page() const { return m_page; }

    void showPage(int index);
    void next() { showPage(m_index + 1); }
    void previous() { showPage(m_index - 1); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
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
};

// Opens the viewer over the window of `context` on a fading route over black at 87 %.
void openMomentPictureViewer(QWidget *context, const QStringList &urls, int index,
                             MomentPictureViewer::Style style);

} // namespace nimbrel
