#pragma once

// A wrapping paragraph made of coloured pieces of text, some of which react to a click: the
// agreement lines of the sign-in screens ("I agree to" + "the User Agreement" + "and" + ...).
//
//   auto *line = new TapParagraph(this);
//   line->setPieces({{tr(u"agree_terms_prefix"_s), grey, u"prefix"_s},
//                    {tr(u"ui_user_agreement_link"_s), link, u"user"_s, TapParagraph::Link}}, 13);
//   connect(line, &TapParagraph::pieceClicked, this, [](const QString &id) { ... });
//
// A click anywhere else in the widget reports an empty id. Links show a pointing hand.

#include <QColor>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace nimbrel {

class TapParagraph : public QWidget {
    Q_OBJECT
public:
    enum Kind { Plain, Link };

    struct Piece {
        QString text;
        QColor color;
        QString id; // reported by a click on the piece; empty: the piece is not told apart
        Kind kind = Plain;
    };

    explicit TapParagraph(QWidget *parent = nullptr);

    void setPieces(const QList<Piece> &pieces, double pixelSize, double lineHeight = 1.4,
                   Qt::Alignment alignment = Qt::AlignHCenter);
    const QList<Piece> &pieces() const { return m_pieces; }
    QString plainText() const;

    // The id of the piece under a point of the widget; empty when there is none.
    QString pieceAt(const QPointF &point) const;
    // A point inside the first character of the piece with this id (for clicks in tests and
    // screenshots); a null point when there is no such piece.
    QPoint pointOf(const QString &id) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void pieceClicked(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void layoutTo(int width) const;

    QList<Piece> m_pieces;
    double m_pixelSize = 13;
    double m_lineHeight = 1.4;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    mutable QTextDocument m_document;
    bool m_pressed = false;
};

} // namespace nimbrel
