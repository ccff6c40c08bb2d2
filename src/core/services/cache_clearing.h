#pragma once

// The caches a user may empty from the data and storage settings. Each cache registers the one call
// that empties it and keeps its own index consistent, with one line in its own folder:
//
//   NIMBREL_CACHE_CLEAR_STEP("chat pictures", [](ProviderContainer &c) -> QCoro::Task<bool> {
//       c.read(chatPictureCacheProvider).clear();
//       co_return true;
//   });
//
// A step answers false when files stayed behind. Files in use (temp_files.h) stay wherever they are.

// QCoroTask before anything that pulls in <concepts>: moc cannot parse that header on its own.
#include <QCoroTask>

#include <functional>
#include <vector>

namespace nimbrel {

class ProviderContainer;

struct CacheClearStep {
    const char *name;
    std::function<QCoro::Task<bool>(ProviderContainer &)> run;
};

// Every registered step, in the order they were added.
std::vector<CacheClearStep> cacheClearSteps();

namespace detail {
struct CacheClearStepRegistration {
    CacheClearStepRegistration(const char *name, std::function<QCoro::Task<bool>(ProviderContainer &)> run);
};
} // namespace detail

} // namespace nimbrel

#define NIMBREL_CACHE_CLEAR_CONCAT_INNER(a, b) a##b
#define NIMBREL_CACHE_CLEAR_CONCAT(a, b) NIMBREL_CACHE_CLEAR_CONCAT_INNER(a, b)
// Adds a cache clearing step; write it at namespace scope in a .cpp file of the cache's folder.
// Named by __COUNTER__, not __LINE__: a unity batch compiles several files as one unit, and two
// of them can register on the same line.
#define NIMBREL_CACHE_CLEAR_STEP(name, ...)                                                                  \
    static const ::nimbrel::detail::CacheClearStepRegistration NIMBREL_CACHE_CLEAR_CONCAT(                   \
        cacheClearStep_, __COUNTER__)(name, __VA_ARGS__)
