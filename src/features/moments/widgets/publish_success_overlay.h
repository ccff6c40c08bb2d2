#pragma once

// The short celebration after a moment was published: a gift picture and "published" in the middle
// of the window, on the window's overlay, so it stays while the composer (or its panel) closes
// beneath it. It grows in, stays, fades out and removes itself; clicks pass through.
//
//   PublishSuccessOverlay::show(window());

#include "core/widgets/overlay_host.h"

namespace nimbrel {

class AnimationController;

class PublishSuccessOverlay : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr int kPictureSide = 120; // px

    // Inserts one into the overlay of `context`'s window; nullptr when it has none.
    static PublishSuccessOverlay *show(QWidget *context);

    explicit PublishSuccessOverlay(QWidget *parent = nullptr);

    AnimationController *animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AnimationController *m_animation;
    QString m_text;
};

} // namespace nimbrel
