#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace nimbrel {

// The soft page background shared by list and settings screens. Dark: a plain fill of `base` (black
// when none). Light: a horizontal tint from #E8F0FF to #F1ECFF that fades into `base` (white when
// none) between 6 % and 36 % of the height. Decoration only: ignores the mouse.
//
//   PageGradientBackground::layer(page, theme.isDark());       // behind the page's content
//   PageGradientBackground::appBarSlice(titleBar, theme.isDark()); // the same top slice in the bar
//
// Both measure the gradient against the screen's height, so bar and page line up whatever the height
// of the page.
class PageGradientBackground : public QWidget {
    Q_OBJECT
public:
    // Which height the gradient's stops are measured against.
    enum class Span { Widget, Screen };

    explicit PageGradientBackground(bool isDark, std::optional<QColor> base = std::nullopt,
                                    QWidget *parent = nullptr, Span span = Span::Widget);

    // A background attached to the left, top and right edges of `page`, as tall as the screen, below
    // the page's other children; it follows the page's width.
    static PageGradientBackground *layer(QWidget *page, bool isDark,
                                         std::optional<QColor> base = std::nullopt);
    // A background filling `bar`, showing the top slice of the screen-tall page gradient.
    static PageGradientBackground *appBarSlice(QWidget *bar, bool isDark,
                                               std::optional<QColor> base = std::nullopt);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    std::optional<QColor> base() const { return m_base; }
    void setBase(std::optional<QColor> base);

    // Paints the background for a box of `gradientHeight` pixels starting at the top of `rect`.
    static void paint(QPainter &painter, const QRectF &rect, double gradientHeight, bool isDark,
                      std::optional<QColor> base);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Fit { Fill, TopScreenTall };
    void followParent(Fit fit);
    void fitToParent();
    double gradientHeight() const;

    bool m_dark;
    std::optional<QColor> m_base;
    Span m_span;
    Fit m_fit = Fit::Fill;
    bool m_followsParent = false;
};

} // namespace nimbrel
