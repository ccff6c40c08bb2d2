#pragma once

// The pictures of a moment: one picture in a box of its own, or a grid of square cells, each loaded
// through the chat picture cache at a fixed decode size, faded in, with the loading and
// broken-picture boxes of the chat pictures. A click on a picture hands its index to the owner:
//
//   auto *grid = new MomentPictureGrid(moment.mediaUrls, {.columns = 3, .maxCells = 9, .decodeWidth = 300});
//   connect(grid, &MomentPictureGrid::pictureClicked, this, &Card::openViewer);

#include <QStringList>
#include <QWidget>

namespace nimbrel {

class ChatPicture;

// One picture, cropped to fill its box; optionally under a dark veil with "+N".
class MomentPicture : public QWidget {
    Q_OBJECT
public:
    MomentPicture(const QString &url, int decodeWidth, double cornerRadius, QWidget *parent = nullptr);

    const QString &url() const { return m_url; }
    // Another picture in the same box (a reused row).
    void setUrl(const QString &url);
    ChatPicture *picture() const { return m_picture; }
    // "+N" over the picture; empty for none.
    void setOverflowText(const QString &text);
    const QString &overflowText() const { return m_overflow; }
    // A play mark in the middle and a small badge with `label` at the lower right (a video's cover);
    // a dark box stands in while there is no picture.
    void setVideoMark(const QString &label);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_url;
    int m_decodeWidth;
    double m_radius;
    ChatPicture *m_picture;
    QString m_overflow;
    QString m_videoMark;
    bool m_pressed = false;
};

// Square cells in rows of `columns`, as high as its rows need for its width.
class MomentPictureGrid : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int columns = 3;
        int maxCells = 0; // 0: every picture; else at most this many, the last with "+N"
        int decodeWidth = 300;
        double spacing = 4;
        double cornerRadius = 8;
    };

    MomentPictureGrid(const QStringList &urls, Options options, QWidget *parent = nullptr);

    const QList<MomentPicture *> &cells() const { return m_cells; }
    int columns() const { return m_options.columns; }
    double cellSideFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void pictureClicked(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int rows() const;

    Options m_options;
    QList<MomentPicture *> m_cells;
};

} // namespace nimbrel
