#pragma once

// A bubble's text laid out once for a width: wrapped lines at a fixed line height, web addresses
// underlined in the link colour, and room kept after the last character for the time drawn over the
// bubble's corner (when the last line has no room for it, the text takes one more short row):
//
//   BubbleTextLayout text;
//   text.setText(item->content, font, 17 * 1.4, BubbleTextLayout::Links::Marked, linkColor, 54);
//   const QSizeF size = text.layout(maxWidth);
//   text.paint(painter, topLeft, textColor);
//   const QString link = text.linkAt(pointInText);

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace nimbrel {

class BubbleTextLayout {
public:
    enum class Links { Plain, Marked };
    // The height of the row added when the kept room does not fit after the last line.
    static constexpr double kGapRowHeight = 14;

    void setText(const QString &text, const QFont &font, double lineHeight, Links links,
                 const QColor &linkColor, double trailingGap);
    // Lays the text out for at most `maxWidth` and gives the size it takes, the room included.
    QSizeF layout(double maxWidth);
    QSizeF size() const { return m_size; }
    int lineCount() const;

    void paint(QPainter &painter, QPointF topLeft, const QColor &color) const;
    // The link under a point relative to the text's top-left corner; empty when there is none.
    QString linkAt(QPointF point) const;

private:
    struct LinkRange {
        int start;
        int length;
        QString url;
    };

    std::unique_ptr<QTextLayout> m_layout;
    QList<LinkRange> m_links;
    double m_lineHeight = 0;
    double m_trailingGap = 0;
    double m_laidOutWidth = -1;
    QSizeF m_size;
};

} // namespace nimbrel
