#pragma once

// A small icon button for the right-hand slot of a sign-in field (the eye that shows or hides a
// password): an icon of 20 in the palette's grey, with a round press highlight of radius 18.

#include "features/auth/widgets/auth_glyphs.h"

#include <QAbstractButton>

namespace nimbrel {

class AuthFieldIcon : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    static constexpr int kRippleRadius = 18;

    explicit AuthFieldIcon(AuthGlyph glyph, QWidget *parent = nullptr);

    AuthGlyph glyph() const { return m_glyph; }
    void setGlyph(AuthGlyph glyph);

    QSize sizeHint() const override { return QSize(2 * kRippleRadius, 2 * kRippleRadius); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthGlyph m_glyph;
};

} // namespace nimbrel
