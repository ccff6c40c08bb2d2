/*
 * Hands two fakes to a registry and points the application's platform at it until destruction.
 */
#include "support/fake_platform.h"

namespace nimbrel::test {

FakePlatform::FakePlatform()
{
    auto prefs = std::make_unique<RecordingPreferenceStore>();
    auto window = std::make_unique<FakeWindowManager>();
    // Taken before the moves below empty both owners.
    m_prefs = prefs.get();
    m_window = window.get();
    m_registry.registerService(std::move(prefs));
    m_registry.registerService(std::move(window));
    setPlatform(&m_registry);
}

FakePlatform::~FakePlatform()
{
    setPlatform(nullptr);
}

} // namespace nimbrel::test
