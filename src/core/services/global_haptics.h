#pragma once

namespace nimbrel {

class ProviderContainer;

// The interface's haptic feedback, silent while the in-app vibration switch is off.
class GlobalHaptics {
public:
    static void light();
    static void medium();
    static void heavy();
    static void selection();

    // The state container of the process, recorded once at start-up; until then every feedback is
    // given.
    static void setContainer(ProviderContainer *container);

private:
    static bool shouldVibrate();
};

} // namespace nimbrel
