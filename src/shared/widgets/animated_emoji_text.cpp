/*
 * Wraps a text to a width, limits its lines and paints them one below the other. emojiTextLines
 * does the wrapping without a widget; the widget calls it through visibleLines both for measuring
 * and for painting, so the height it asks for matches the rows it draws. Nothing is cached: the
 * lines are worked out anew on each call, and a setter only has to announce a new geometry and a
 * repaint.
 */
#include "shared/widgets/animated_emoji_text.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace nimbrel {

QStringList emojiTextLines(const QString &text, const QFont &font, int width, std::optional<int> maxLines,
                           Qt::TextElideMode overflow)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line beyond the limit is created only to learn that text is left over. With a limit
        // of 2 and text for 4 lines, the third createLine() sets `cut` and two lines stay. A limit
        // of 0 leaves none, hence the isEmpty() check below.
        if (maxLines && starts.size() >= *maxLines) {
            cut = true;
            break;
        }
        line.setLineWidth(width);
        starts.append(line.textStart());
        QString shown = text.mid(line.textStart(), line.textLength());
        // The layout counts a line's closing newlines in textLength(); they are not to be painted.
        while (shown.endsWith(u'\n')) {
            shown.chop(1);
        }
        lines.append(shown);
    }
    layout.endLayout();
    if (cut && !lines.isEmpty() && overflow != Qt::ElideNone) {
        // The last shown line takes the rest of the text and ends in the ellipsis.
        const QString rest = text.mid(starts.last()).replace(u'\n', u' ');
        lines.last() = QFontMetrics(font).elidedText(rest, overflow, width);
    }
    return lines;
}

AnimatedEmojiText::AnimatedEmojiText(QString text, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("animatedEmojiText"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AnimatedEmojiText::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        textChanged();
    }
}

void AnimatedEmojiText::setTextStyle(std::optional<TextStyle> style)
{
    m_style = std::move(style);
    textChanged();
}

void AnimatedEmojiText::setMaxLines(std::optional<int> maxLines)
{
    m_maxLines = maxLines;
    textChanged();
}

void AnimatedEmojiText::setOverflow(Qt::TextElideMode mode)
{
    m_overflow = mode;
    textChanged();
}

void AnimatedEmojiText::textChanged()
{
    // Text, style, limit and overflow can all change the height, so a repaint alone would leave
    // the old space reserved.
    updateGeometry();
    update();
}

TextStyle AnimatedEmojiText::effectiveStyle() const
{
    return m_style.value_or(AppTheme::current().text(TextRole::BodyMedium));
}

QFont AnimatedEmojiText::effectiveFont() const
{
    return effectiveStyle().font(font());
}

QStringList AnimatedEmojiText::visibleLines(int width) const
{
    return emojiTextLines(m_text, effectiveFont(), width, m_maxLines, m_overflow);
}

int AnimatedEmojiText::heightForWidth(int width) const
{
    // An empty text still takes one line's height. Three lines of 19.5 px make 58.5, rounded up to
    // 59 so that the last row is not clipped.
    const qsizetype count = std::max<qsizetype>(1, visibleLines(width).size());
    return int(std::ceil(count * effectiveStyle().lineHeightPx()));
}

QSize AnimatedEmojiText::sizeHint() const
{
    const QFontMetrics metrics(effectiveFont());
    int widest = 0;
    for (const QString &paragraph : m_text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(paragraph));
    }
    // The pixel added to the widest paragraph leaves room for rounding, so the text is not wrapped
    // at its own preferred width.
    return QSize(widest + 1, heightForWidth(widest + 1));
}

QSize AnimatedEmojiText::minimumSizeHint() const
{
    // The width of 0 lets a layout make the widget narrower than its text, which then wraps.
    return QSize(0, int(std::ceil(effectiveStyle().lineHeightPx())));
}

void AnimatedEmojiText::paintEvent(QPaintEvent *)
{
    const TextStyle style = effectiveStyle();
    QPainter painter(this);
    painter.setFont(style.font(font()));
    painter.setPen(style.color);
    const double lineHeight = style.lineHeightPx();
    double y = 0;
    for (const QString &line : visibleLines(width())) {
        painter.drawText(QRectF(0, y, width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

void AnimatedEmojiText::changeEvent(QEvent *event)
{
    // The style's font is built on the widget's own font, so a new one can change the wrapping as
    // well as the look.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        textChanged();
    }
    QWidget::changeEvent(event);
}

} // namespace nimbrel
