#pragma once

// The letter index along the right edge of the contact list: a column of 16 px cells, one per
// section, centred vertically.
//
//   auto *bar = new AlphabetIndexBar(this);
//   bar->setLetters({u'A', u'K', u'#'});
//   connect(bar, &AlphabetIndexBar::letterSelected, this, &Page::scrollToLetter);
//   connect(bar, &AlphabetIndexBar::letterHighlighted, this, &Page::showOverlay);
//   connect(bar, &AlphabetIndexBar::released, this, &Page::hideOverlay);
//
// A click on a letter selects and highlights it and releases 500 ms later. A drag over the bar
// selects and highlights each new letter under the pointer once, marks it in the bar, and releases
// when the button goes up. Positions above the first cell or below the last select nothing.

#include "core/utils/clock.h"

#include <QChar>
#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

namespace nimbrel {

class AlphabetIndexBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 16;
    static constexpr int kPadding = 4;
    static constexpr std::chrono::milliseconds kTapHold{500};

    explicit AlphabetIndexBar(QWidget *parent = nullptr);

    void setLetters(const QList<QChar> &letters);
    const QList<QChar> &letters() const { return m_letters; }
    // The letter under the running drag.
    std::optional<QChar> currentLetter() const { return m_current; }

    // The cell of a letter, in the bar's coordinates.
    QRect cellRect(int index) const;
    // The letter whose cell lies at a height; none outside the column.
    std::optional<QChar> letterAt(int y) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void letterSelected(QChar letter);
    void letterHighlighted(QChar letter);
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int columnTop() const;
    void handleDrag(int y);

    QList<QChar> m_letters;
    std::optional<QChar> m_current;
    std::optional<int> m_pressY;
    bool m_dragging = false;
    Timer m_tapRelease;
};

} // namespace nimbrel
