#include "core/services/alert_feedback.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace nimbrel {
namespace {

constexpr auto kAlertSound = "qrc:/sounds/alert.wav";
constexpr float kAlertVolume = 0.6f;

// The alert sound of the application, played through the sound system, so it sounds on every
// desktop; the display's bell where the sound cannot play. Desktop computers give no haptic
// feedback.
class PlatformAlertFeedback final : public AlertFeedback {
public:
    void playSystemSound() override
    {
        // Windowless runs (tests, scripts) have nobody to hear: they stay off the sound system.
        const QString display = QGuiApplication::platformName();
        if (display == QLatin1String("offscreen") || display == QLatin1String("minimal")) {
            QApplication::beep();
            return;
        }
        if (!m_effect) {
            m_effect = std::make_unique<QSoundEffect>();
            m_effect->setSource(QUrl(QString::fromLatin1(kAlertSound)));
            m_effect->setVolume(kAlertVolume);
        }
        if (m_effect->status() == QSoundEffect::Error) {
            QApplication::beep();
            return;
        }
        m_effect->play();
    }

    void haptic(HapticKind) override {}

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

AlertFeedback *g_feedback = nullptr;

} // namespace

AlertFeedback &alertFeedback()
{
    if (g_feedback) {
        return *g_feedback;
    }
    static PlatformAlertFeedback platformFeedback;
    return platformFeedback;
}

void setAlertFeedback(AlertFeedback *feedback)
{
    g_feedback = feedback;
}

} // namespace nimbrel
