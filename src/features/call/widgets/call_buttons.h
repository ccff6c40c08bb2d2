#pragma once

// The buttons of the call screens: a round (or rounded) control with its label under it, and the
// small buttons of a call window's title row. Both act on a single click and show the pointing hand.

#include "features/call/utils/call_screen_rules.h"

#include <QAbstractButton>

namespace nimbrel {

class CallControlButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Plain, Highlighted, End, Accept };

    struct Shape {
        int side = 54;      // px, the disc or square
        int iconSize = 22;  // px
        double radius = 27; // px; half the side for a disc
        int labelPixelSize = 12;
        bool glow = false; // a soft glow around an End button
    };

    CallControlButton(Shape shape, QWidget *parent = nullptr);

    void setGlyph(CallGlyph glyph);
    void setLook(Look look);
    void setLabel(const QString &label);
    // Glyph, look and label of a button of the call screens' tables.
    void apply(const CallButtonSpec &spec, const QString &label);

    CallGlyph glyph() const { return m_glyph; }
    Look look() const { return m_look; }
    const QString &label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    CallGlyph m_glyph = CallGlyph::Phone;
    Look m_look = Look::Plain;
    QString m_label;
};

class CallTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { Plain, Close };

    CallTitleButton(CallGlyph glyph, QSize target, int iconSize, Role role, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return m_target; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    CallGlyph m_glyph;
    QSize m_target;
    int m_iconSize;
    Role m_role;
    bool m_hovered = false;
};

} // namespace nimbrel
