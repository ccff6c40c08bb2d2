/*
 * Splits a text into plain and link pieces and lays them out in one QTextDocument, which also
 * answers the hit tests. rebuild() stores a link's index in m_spans as its anchor, and spanAt()
 * turns a mouse position back into that index. A press remembers the index; a release on the same
 * link emits linkActivated and starts opening it. m_spans and the document have to change
 * together, because an index read from one is looked up in the other.
 */
#include "shared/widgets/link_text.h"

#include "core/utils/async.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <cmath>

namespace nimbrel {
namespace {

// An inline object that only takes room.
constexpr int kSpaceObjectType = QTextFormat::UserObject + 71;
constexpr int kSpaceSizeProperty = QTextFormat::UserProperty + 71;
const QString kLinkPrefix = QStringLiteral("link:");

class SpaceObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    // The layout asks for this size when it places the object's character, so the room travels in
    // the character format and one handler serves any size.
    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        return format.property(kSpaceSizeProperty).toSizeF();
    }
    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override {}
};

// A style without a valid colour sets no foreground, which leaves the text to the palette's
// colour.
QTextCharFormat formatOf(const TextStyle &style, const QFont &base)
{
    QTextCharFormat format;
    format.setFont(style.font(base));
    if (style.color.isValid()) {
        format.setForeground(style.color);
    }
    return format;
}

} // namespace

LinkText::LinkText(const QString &text, const TextStyle &style, const TextStyle &linkStyle,
                   QSizeF trailingSpace, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_linkStyle(linkStyle)
    , m_trailingSpace(trailingSpace)
    , m_document(new QTextDocument(this))
{
    setObjectName(QStringLiteral("linkText"));
    // Without tracking, move events would arrive only while a button is held and the hand cursor
    // would not show on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_document->setDocumentMargin(0);
    m_document->documentLayout()->registerHandler(kSpaceObjectType, new SpaceObject(m_document));
    rebuild();
}

LinkText::~LinkText() = default;

void LinkText::setText(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    rebuild();
}

void LinkText::rebuild()
{
    // The links of the previous text go with it.
    m_pressedSpan = -1;
    m_spans = LinkUtils::splitLinks(m_text);
    // The document is emptied rather than replaced, so the space handler registered on its layout
    // in the constructor stays in force.
    m_document->clear();
    m_document->setDefaultFont(m_style.font(font()));

    QTextCursor cursor(m_document);
    QTextBlockFormat block;
    // The style's line height is a factor and Qt expects a percentage: 1.4 becomes 140.
    block.setLineHeight(m_style.lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    const QTextCharFormat plain = formatOf(m_style, font());
    for (int i = 0; i < m_spans.size(); ++i) {
        const LinkSpan &span = m_spans.at(i);
        if (!span.isLink) {
            cursor.insertText(span.text, plain);
            continue;
        }
        QTextCharFormat link = formatOf(m_linkStyle, font());
        link.setFontUnderline(true);
        link.setAnchor(true);
        // The href carries the index, not the address: the third piece gets "link:2". Two links
        // with the same text therefore stay distinct in press and release.
        link.setAnchorHref(kLinkPrefix + QString::number(i));
        cursor.insertText(span.text, link);
    }
    // A size with a zero or negative side counts as empty and adds no object. Otherwise the room
    // is one character at the end, which takes part in line breaking: when the last line has no
    // place for it, it wraps and the text grows taller.
    if (!m_trailingSpace.isEmpty()) {
        QTextCharFormat space;
        space.setObjectType(kSpaceObjectType);
        space.setProperty(kSpaceSizeProperty, m_trailingSpace);
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), space);
    }
    // A text width of -1 turns wrapping off, for a widget that has no width yet; resizeEvent()
    // sets the real one later.
    m_document->setTextWidth(width() > 0 ? width() : -1);
    updateGeometry();
    update();
}

int LinkText::spanAt(const QPointF &pos) const
{
    const QString href = m_document->documentLayout()->anchorAt(pos);
    if (!href.startsWith(kLinkPrefix)) {
        return -1;
    }
    bool ok = false;
    const int index = href.mid(kLinkPrefix.size()).toInt(&ok);
    // An index is accepted only when it parses, lies within m_spans and names a link, so callers
    // can use any result other than -1 without checking it again.
    return ok && index >= 0 && index < m_spans.size() && m_spans.at(index).isLink ? index : -1;
}

QString LinkText::linkAt(const QPointF &pos) const
{
    const int index = spanAt(pos);
    return index < 0 ? QString() : m_spans.at(index).text;
}

QSize LinkText::sizeHint() const
{
    const qreal ideal = m_document->idealWidth();
    // Both sides are rounded up, since a width cut by a fraction of a pixel could push the last
    // word onto another line.
    return QSize(int(std::ceil(ideal)), heightForWidth(int(std::ceil(ideal))));
}

int LinkText::heightForWidth(int width) const
{
    // Laying out at another width must not disturb the shown layout.
    std::unique_ptr<QTextDocument> copy(m_document->clone());
    // The clone has a layout of its own that knows no handlers; without this one the trailing room
    // would be missing from the measured height.
    copy->documentLayout()->registerHandler(kSpaceObjectType, new SpaceObject(copy.get()));
    copy->setTextWidth(width);
    return int(std::ceil(copy->size().height()));
}

void LinkText::resizeEvent(QResizeEvent *)
{
    m_document->setTextWidth(width());
}

void LinkText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_document->drawContents(&p, QRectF(rect()));
}

void LinkText::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(spanAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void LinkText::mousePressEvent(QMouseEvent *event)
{
    m_pressedSpan = event->button() == Qt::LeftButton ? spanAt(event->position()) : -1;
    if (m_pressedSpan >= 0) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LinkText::mouseReleaseEvent(QMouseEvent *event)
{
    // The remembered press is cleared whatever the outcome, so a release away from the link cannot
    // pair with a later one.
    const int pressed = std::exchange(m_pressedSpan, -1);
    if (pressed >= 0 && event->button() == Qt::LeftButton && spanAt(event->position()) == pressed) {
        // The text is copied before the signal goes out, because a slot may call setText() and
        // replace m_spans.
        const QString link = m_spans.at(pressed).text;
        Q_EMIT linkActivated(link);
        spawn(u"Link", LinkUtils::openLink(this, link));
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LinkText::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

} // namespace nimbrel

#include "link_text.moc"
