#pragma once

// A small spinning circular progress indicator. It turns only while it is shown.

#include <QColor>
#include <QWidget>

namespace nimbrel {

class Timer;

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int diameter, QWidget *parent = nullptr);

    // The theme's brand colour when unset.
    void setColor(const QColor &color);
    void setLineWidth(double width);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

    // Paints the indicator into `box` at the given angle (for widgets that draw one themselves).
    static void paint(QPainter &painter, const QRectF &box, const QColor &color, double lineWidth, int angle);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Timer *m_timer;
    int m_diameter;
    QColor m_color;
    double m_lineWidth = 2;
    int m_angle = 0;
};

} // namespace nimbrel
