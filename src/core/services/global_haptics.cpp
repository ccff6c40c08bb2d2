/*
 * Plays haptic feedback of four kinds through alertFeedback(), each only if shouldVibrate() allows
 * it. The setting comes from the container given to setContainer(), which is not owned and must be
 * reset before it is destroyed.
 */
#include "core/services/global_haptics.h"

#include "core/services/alert_feedback.h"
#include "core/services/notification_sound_service.h"
#include "core/state/provider_container.h"

namespace nimbrel {
namespace {

ProviderContainer *g_globalHapticsContainer = nullptr;

} // namespace

void GlobalHaptics::setContainer(ProviderContainer *container)
{
    g_globalHapticsContainer = container;
}

bool GlobalHaptics::shouldVibrate()
{
    if (!g_globalHapticsContainer) {
        return true;
    }
    // Read afresh for every request, so a changed setting applies from the next one.
    return g_globalHapticsContainer->read(notificationSoundServiceProvider).state().inAppVibrate;
}

void GlobalHaptics::light()
{
    if (shouldVibrate()) {
        alertFeedback().haptic(HapticKind::Light);
    }
}

void GlobalHaptics::medium()
{
    if (shouldVibrate()) {
        alertFeedback().haptic(HapticKind::Medium);
    }
}

void GlobalHaptics::heavy()
{
    if (shouldVibrate()) {
        alertFeedback().haptic(HapticKind::Heavy);
    }
}

void GlobalHaptics::selection()
{
    if (shouldVibrate()) {
        alertFeedback().haptic(HapticKind::Selection);
    }
}

} // namespace nimbrel
