#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

namespace nimbrel {

class PatternOverlay;

// The header of the group and channel profiles: a vertical gradient through `colors` (top to bottom),
// the shared pattern in white at 20 % over it, and the header's content on top.
class ProfileHeaderBackground : public QWidget {
    Q_OBJECT
public:
    explicit ProfileHeaderBackground(QList<QColor> colors, QWidget *parent = nullptr);

    const QList<QColor> &colors() const { return m_colors; }
    void setColors(QList<QColor> colors);

    // The content shown over the background (owned by this widget; replaces the previous one).
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    PatternOverlay *overlay() const { return m_overlay; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    PatternOverlay *m_overlay;
    QWidget *m_child = nullptr;
};

} // namespace nimbrel
