#pragma once

// The entry of a benchmark program: the application object its code needs, then Google Benchmark.
//
//   int main(int argc, char **argv) { return nimbrel::bench::runMain(argc, argv); }   // widgets, offscreen
//   return nimbrel::bench::runMain(argc, argv, {.app = App::Core, .apiHost = kClosedPort});
//   return nimbrel::bench::runMain(argc, argv, {}, [] { Reporter r; benchmark::RunSpecifiedBenchmarks(&r);
//   });

#include <core/services/api/api_config.h>

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace nimbrel::bench {

// An address nothing listens on: calls fail at once, for code that never waits for them.
inline constexpr const char *kClosedPort = "http://127.0.0.1:9";

enum class App { Core, Widgets };

struct MainOptions {
    // Widgets are drawn offscreen.
    App app = App::Widgets;
    // The API host the code under measure is pointed at; unset leaves the build's own.
    const char *apiHost = nullptr;
};

inline int runMain(
    int argc, char **argv, MainOptions options = {},
    const std::function<void()> &run = [] { benchmark::RunSpecifiedBenchmarks(); })
{
    if (options.app == App::Widgets) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (options.apiHost) {
        qputenv(ApiConfig::kApiHostVariable, options.apiHost);
    }
    const std::unique_ptr<QCoreApplication> application =
        options.app == App::Widgets ? std::make_unique<QApplication>(argc, argv)
                                    : std::make_unique<QCoreApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
    run();
    benchmark::Shutdown();
    return 0;
}

} // namespace nimbrel::bench
