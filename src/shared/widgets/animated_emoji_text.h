#pragma once

#include "core/theme/text_style.h"

#include <QWidget>

#include <optional>

namespace nimbrel {

// The lines of `text` wrapped within `width` as AnimatedEmojiText shows them: at most `maxLines`,
// the last shown one ending in an ellipsis when the text is cut (ElideNone cuts without one). For
// views that paint such a text themselves.
QStringList emojiTextLines(const QString &text, const QFont &font, int width, std::optional<int> maxLines,
                           Qt::TextElideMode overflow = Qt::ElideRight);

// A plain text that may hold emoji, wrapped to the width, with an optional limit of lines; the last
// shown line ends in an ellipsis when the text is cut (ElideNone cuts without one). Without a style
// it uses the theme's body text.
class AnimatedEmojiText : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedEmojiText(QString text = QString(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextStyle(std::optional<TextStyle> style);
    void setMaxLines(std::optional<int> maxLines);
    void setOverflow(Qt::TextElideMode mode);

    // The lines shown at `width` (after wrapping, the line limit and the ellipsis).
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TextStyle effectiveStyle() const;
    QFont effectiveFont() const;
    void textChanged();

    QString m_text;
    std::optional<TextStyle> m_style;
    std::optional<int> m_maxLines;
    Qt::TextElideMode m_overflow = Qt::ElideRight;
};

} // namespace nimbrel
