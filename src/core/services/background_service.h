#pragma once

namespace nimbrel {

// Keeps the connection alive in the background on platforms that offer such a worker. Desktops
// keep the whole program running, so it never runs here.
class BackgroundService {
public:
    // The process-wide instance.
    static BackgroundService &instance();

    bool isRunning() const { return false; }
    // Nothing to start on a desktop.
    void start() {}
};

} // namespace nimbrel
