// The one-line progress display of plomtrill-render on a terminal's standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace render {

class ProgressLine {
  public:
    // Shows nothing unless enabled (not quiet, and standard error is a terminal). The
    // elapsed time counts from here.
    explicit ProgressLine(bool enabled);
    // [main thread] Redraws the line at most ten times a second, led by what is being
    // done ("reading", "measuring", "writing"); peak is left out when negative.
    void update(const char* phase, std::int64_t done, std::int64_t total, double peak);
    // [main thread] Wipes the line so that the next message starts on a clean one.
    void clear();

  private:
    bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDrawn;
};

// "-3.2 dBFS", or "-inf dBFS" for silence.
std::string peakText(double peak);

// "m:ss" for a number of seconds.
std::string clockText(double seconds);

} // namespace render
