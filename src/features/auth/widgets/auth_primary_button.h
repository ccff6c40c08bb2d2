#pragma once

// The main action of a sign-in screen: a button 52 high in the accent with a white label. It reacts
// to presses only while it is enabled and not loading; while loading a white progress ring takes
// the label's place; a disabled button keeps its colours and fades to 45 % over 180 ms.
//
//   auto *submit = new AuthPrimaryButton(tr(u"ui_register_and_login"_s), this);
//   submit->setActionEnabled(canSubmit());
//   submit->setLoading(true);
//   connect(submit, &AuthPrimaryButton::pressed, ...)   // clicked(): only when it may be pressed

#include "core/utils/clock.h"

#include <QAbstractButton>

namespace nimbrel {

class AnimationController;
class ProgressSpinner;

class AuthPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr double kRadius = 14;
    static constexpr int kLabelSize = 17;
    static constexpr int kSpinnerSize = 22;
    static constexpr double kDisabledOpacity = 0.45;
    static constexpr Millis kFade{180};

    explicit AuthPrimaryButton(const QString &label, QWidget *parent = nullptr);

    bool isActionEnabled() const { return m_actionEnabled; }
    void setActionEnabled(bool enabled);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    // Presses are taken.
    bool canPress() const { return m_actionEnabled && !m_loading; }
    // The opacity the button is drawn at now.
    double opacity() const;
    ProgressSpinner *spinner() const { return m_spinner; }

    // Height and corners, for the screens whose buttons differ only in those.
    void setShape(int height, double radius);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_actionEnabled = true;
    bool m_loading = false;
    int m_height = kHeight;
    double m_radius = kRadius;
    AnimationController *m_fade;
    ProgressSpinner *m_spinner;
};

} // namespace nimbrel
