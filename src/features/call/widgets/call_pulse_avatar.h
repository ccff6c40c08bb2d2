#pragma once

// The other party's round avatar on the call screens, drawn at a scale (the pulse of a ringing or
// unanswered call), optionally inside a tinted disc with a thin ring. The avatar view itself is
// kept out of sight and drawn from its picture, so scaling never lays anything out again.

#include "shared/widgets/avatar_widget.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace nimbrel {

class CallPulseAvatar : public QWidget {
    Q_OBJECT
public:
    struct Disc {
        int side = 140; // px
        QColor fill;    // the tinted disc
        QColor ring;    // the thin ring right around the avatar
    };

    // `maxScale` sizes the widget so the largest swell fits.
    CallPulseAvatar(int avatarSide, std::optional<Disc> disc, double maxScale, QWidget *parent = nullptr);

    void setPerson(const QString &name, const QString &avatar, const QString &id);
    void setScale(double scale);
    double scale() const { return m_scale; }
    AvatarWidget *avatar() const { return m_avatar; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    std::optional<Disc> m_disc;
    double m_maxScale;
    double m_scale = 1.0;
    AvatarWidget *m_avatar;
    QPixmap m_picture;
};

} // namespace nimbrel
