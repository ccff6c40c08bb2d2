#pragma once

// A text whose web addresses are links: drawn in the link style, with a hand cursor, and opened on a
// click (LinkUtils::openLink: in the in-app browser, or by the system for phone and mail links).
// Room can be kept after the last character (a message bubble keeps it for the time):
//
//   auto *text = new LinkText(message, bodyStyle, bodyStyle.withColor(linkColor), QSizeF(48, 14));

#include "core/theme/text_style.h"
#include "shared/utils/link_utils.h"

#include <QSizeF>
#include <QWidget>

class QTextDocument;

namespace nimbrel {

class LinkText : public QWidget {
    Q_OBJECT
public:
    LinkText(const QString &text, const TextStyle &style, const TextStyle &linkStyle,
             QSizeF trailingSpace = {}, QWidget *parent = nullptr);
    ~LinkText() override;

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The pieces shown, in order: plain text and links.
    const QList<LinkSpan> &spans() const { return m_spans; }
    // The link at a point of the widget; empty when there is none.
    QString linkAt(const QPointF &pos) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // A link was clicked (it is being opened).
    void linkActivated(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuild();
    int spanAt(const QPointF &pos) const;

    QString m_text;
    TextStyle m_style;
    TextStyle m_linkStyle;
    QSizeF m_trailingSpace;
    QList<LinkSpan> m_spans;
    QTextDocument *m_document;
    int m_pressedSpan = -1;
};

} // namespace nimbrel
