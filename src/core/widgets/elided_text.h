#pragma once

// A text of at most a given number of lines; what does not fit ends in an ellipsis (or is cut off).
// It wraps at word boundaries and asks for the height its width needs.
//
//   auto *title = new ElidedText(pageTitle);
//   title->setMaxLines(2);
//   title->setAlignment(Qt::AlignHCenter);

#include <QColor>
#include <QWidget>

class QTextLayout;

namespace nimbrel {

enum class TextOverflow {
    Ellipsis, // the last line that fits ends in "…"
    Clip,     // lines beyond the limit are left out
};

class ElidedText : public QWidget {
    Q_OBJECT
public:
    explicit ElidedText(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The palette's window-text colour when unset.
    void setColor(const QColor &color);
    QColor color() const;
    // 0: no limit.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setOverflow(TextOverflow overflow);
    void setAlignment(Qt::Alignment alignment);

    // The lines as they are drawn at a width (tests read what shows).
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Laid {
        QStringList lines;
        qreal lineHeight = 0;
    };
    Laid layOut(int width) const;
    void changed();

    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    TextOverflow m_overflow = TextOverflow::Ellipsis;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace nimbrel
