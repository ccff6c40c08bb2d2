#pragma once

// The toast that slides down near the top of the window to confirm an action, stays two seconds and
// slides back; then it says so (dismissed) and its owner removes it. Several may show at once.
//
//   auto *toast = new TopToast(tr(u"cd_forwarded_to"_s, {{u"name", name}}), theme.isDark());
//   connect(toast, &TopToast::dismissed, ...);
//   OverlayHost::of(this)->insert(toast);

#include "core/widgets/overlay_host.h"

#include <QString>

#include <chrono>

namespace nimbrel {

class AnimationController;

class TopToast : public OverlayEntry {
    Q_OBJECT
public:
    static constexpr auto kSlideDuration = std::chrono::milliseconds{300};
    static constexpr auto kShowDuration = std::chrono::seconds{2};
    static constexpr int kSideMargin = 16; // px
    static constexpr int kTop = 60;        // px below the window's top
    static constexpr int kSlideDistance = 50;
    static constexpr int kHeight = 44;
    static constexpr int kRadius = 22;
    static constexpr int kCheckCircle = 22;
    static constexpr int kCheckGap = 10;
    static constexpr int kTextPx = 15;
    static constexpr int kPadding = 16; // px inside the pill, left and right

    TopToast(QString text, bool isDark, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // The pill's place in the window at this moment.
    QRect pillRect() const;
    double slide() const; // -1 (above) to 0 (in place)
    double fade() const;  // 0 to 1

    void layoutIn(const QRect &hostRect) override;

Q_SIGNALS:
    // Slid out; the owner removes the entry.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize pillSize() const;

    QString m_text;
    bool m_dark;
    AnimationController *m_controller;
    bool m_leaving = false;
};

} // namespace nimbrel
