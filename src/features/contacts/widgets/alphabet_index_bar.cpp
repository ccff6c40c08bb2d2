/*
 * Turns pointer positions on a column of letters into signals, and paints that column. Painting
 * and hit testing both derive from columnTop(), so a letter is picked exactly where it is drawn. A
 * press only records its height; the move handler then decides whether it has become a drag, and
 * the release handler ends the gesture either way. The highlighted letter is set by drags alone,
 * so a plain click reports its letter without marking it.
 */
#include "features/contacts/widgets/alphabet_index_bar.h"

#include "core/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>

namespace nimbrel {
namespace {

// A mouse moves by a pixel or two while clicking; beyond this it drags.
constexpr int kAlphabetIndexBarDragSlop = 3;
constexpr int kLetterPixelSize = 10;
constexpr double kAlphabetIndexBarMarkRadius = 4;
constexpr double kDimmedAlpha = 0.55;

} // namespace

AlphabetIndexBar::AlphabetIndexBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alphabetIndexBar"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    m_tapRelease.setSingleShot(true);
    connect(&m_tapRelease, &Timer::timeout, this, &AlphabetIndexBar::released);
}

void AlphabetIndexBar::setLetters(const QList<QChar> &letters)
{
    if (letters == m_letters) {
        return;
    }
    // Sections can change in the middle of a drag. A marked letter that is no longer listed is
    // dropped, since no cell is left to show it.
    m_letters = letters;
    if (m_current && !m_letters.contains(*m_current)) {
        m_current.reset();
    }
    updateGeometry();
    update();
}

QSize AlphabetIndexBar::sizeHint() const
{
    return {kCell, int(m_letters.size()) * kCell + 2 * kPadding};
}

int AlphabetIndexBar::columnTop() const
{
    const int column = int(m_letters.size()) * kCell;
    // At the hinted height this equals the padding: 3 letters make a column of 48 in a height of
    // 56, so the top is 4. In a shorter widget it goes negative and both ends are cut equally.
    return (height() - column) / 2;
}

QRect AlphabetIndexBar::cellRect(int index) const
{
    return {(width() - kCell) / 2, columnTop() + index * kCell, kCell, kCell};
}

std::optional<QChar> AlphabetIndexBar::letterAt(int y) const
{
    const int offset = y - columnTop();
    // This has to be tested before the division, which truncates toward zero: an offset of -5
    // would give index 0 and pick the first letter.
    if (offset < 0) {
        return std::nullopt;
    }
    const int index = offset / kCell;
    if (index >= m_letters.size()) {
        return std::nullopt;
    }
    return m_letters[index];
}

void AlphabetIndexBar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(kLetterPixelSize);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    QColor dimmed = theme.textColor;
    dimmed.setAlphaF(float(kDimmedAlpha));
    for (int i = 0; i < m_letters.size(); ++i) {
        const QRect cell = cellRect(i);
        const bool marked = m_current == m_letters[i];
        if (marked) {
            QPainterPath square;
            square.addRoundedRect(QRectF(cell), kAlphabetIndexBarMarkRadius, kAlphabetIndexBarMarkRadius);
            p.fillPath(square, theme.brand());
        }
        p.setPen(marked ? QColor(Qt::white) : dimmed);
        p.drawText(cell, Qt::AlignCenter, QString(m_letters[i]));
    }
}

void AlphabetIndexBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressY = int(event->position().y());
    m_dragging = false;
    event->accept();
}

void AlphabetIndexBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressY) {
        return;
    }
    const int y = int(event->position().y());
    if (!m_dragging && std::abs(y - *m_pressY) < kAlphabetIndexBarDragSlop) {
        return;
    }
    if (!m_dragging) {
        m_dragging = true;
        // A drag takes over from a click's pending release.
        m_tapRelease.stop();
    }
    handleDrag(y);
}

void AlphabetIndexBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressY || event->button() != Qt::LeftButton) {
        return;
    }
    const int y = int(event->position().y());
    const bool dragged = m_dragging;
    // The gesture state is cleared before any signal goes out, so a slot finds the bar idle again.
    m_pressY.reset();
    m_dragging = false;
    if (dragged) {
        m_current.reset();
        update();
        Q_EMIT released();
        return;
    }
    const std::optional<QChar> letter = letterAt(y);
    if (!letter) {
        return;
    }
    Q_EMIT letterSelected(*letter);
    Q_EMIT letterHighlighted(*letter);
    m_tapRelease.start(kTapHold);
}

void AlphabetIndexBar::handleDrag(int y)
{
    const std::optional<QChar> letter = letterAt(y);
    // Leaving the column keeps the last letter marked, and coming back to that same letter emits
    // nothing.
    if (!letter || letter == m_current) {
        return;
    }
    m_current = letter;
    update();
    Q_EMIT letterSelected(*letter);
    Q_EMIT letterHighlighted(*letter);
}

} // namespace nimbrel
