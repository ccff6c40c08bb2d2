#pragma once

// The blurred backdrop of the call screens: the other party's picture (or, without one, the
// colours of their placeholder gradient) blurred, under a darkening gradient. It fills its parent.
//
//   auto *backdrop = new CallAvatarBackground(this);
//   backdrop->setPerson({.name = call.callerName, .avatar = call.avatar.value_or(QString()),
//                        .userId = call.callerId});
//
// The picture comes from the avatar cache, decoded 256 pixels wide and blurred once, on a small
// copy, when it arrives; painting only scales what is ready. It fades in over 250 ms.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include "core/avatar/avatar_palette.h"

#include <QImage>
#include <QWidget>

namespace nimbrel {

class AnimationController;

class CallAvatarBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDecodeWidth = 256; // px
    static constexpr double kDefaultBlur = 40;

    struct Person {
        QString name;
        QString avatar; // empty: the colour gradient alone
        QString userId;
        double blur = kDefaultBlur;
        bool operator==(const Person &) const = default;
    };

    explicit CallAvatarBackground(QWidget *parent = nullptr);
    ~CallAvatarBackground() override;

    void setPerson(const Person &person);
    const Person &person() const { return m_person; }

    // The colours of the base layer, and the blurred picture once it has arrived.
    const ColorPair &gradient() const { return m_gradient; }
    bool hasPicture() const { return !m_blurred.isNull(); }
    // How many pictures were blurred (once per picture, whatever the paints and sizes).
    int blurCount() const { return m_blurCount; }

    // The darkening over everything: black at these opacities at the top, at 0.45 of the height and
    // at the bottom.
    static constexpr double kShadeTop = 0.45;
    static constexpr double kShadeMiddle = 0.25;
    static constexpr double kShadeMiddleStop = 0.45;
    static constexpr double kShadeBottom = 0.60;

Q_SIGNALS:
    // The blurred picture is ready to show.
    void pictureReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadPicture(quint64 generation, QString url);
    void takePicture(const QString &path);
    void fitParent();

    Person m_person;
    ColorPair m_gradient;
    QImage m_blurred;
    int m_blurCount = 0;
    quint64 m_generation = 0;
    AnimationController *m_fade;
};

} // namespace nimbrel
