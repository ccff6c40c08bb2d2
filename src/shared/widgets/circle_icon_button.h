#pragma once

#include "shared/widgets/glyph_icon.h"

#include <QAbstractButton>

namespace nimbrel {

// A round button holding one glyph, in the theme's input fill and text colour.
class CircleIconButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleIconButton(Glyph glyph, int diameter, int iconSize, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Glyph m_glyph;
    int m_diameter;
    int m_iconSize;
    bool m_hovered = false;
};

} // namespace nimbrel
