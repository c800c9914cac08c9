// Progress bar drawing: percentage, elapsed and remaining time, peak so far.
#include "tools/render/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace render {

// The negated test sends zero, negative and NaN peaks to "-inf dBFS"; otherwise 0.5 gives
// 20·log10(0.5) ≈ -6.02, shown as "-6.0 dBFS".
std::string peakText(double peak) {
    if (!(peak > 0.0)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(peak));
    return text;
}

std::string clockText(double seconds) {
    // Rounds to whole seconds and floors negatives at zero: 125.4 gives "2:05"; minutes are not
    // folded into hours, so 3600 gives "60:00".
    const long whole = std::max(0L, std::lround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

ProgressLine::ProgressLine(bool enabled)
    : enabled(enabled), started(std::chrono::steady_clock::now()) {}

void ProgressLine::update(const char* phase, std::int64_t done, std::int64_t total, double peak) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call always draws because drawn is still false; later calls within 100 ms of the
    // last drawing are dropped.
    if (drawn && now - lastDrawn < std::chrono::milliseconds(100)) return;
    lastDrawn = now;
    drawn = true;

    // A zero or negative total counts as finished, so the bar is full.
    const double fraction =
        total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0)
                  : 1.0;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    // Extrapolates from the rate so far: 10 s elapsed at 25% gives 30 s, "0:30"; at 0% there is no
    // estimate.
    const std::string remaining =
        fraction > 0.0 ? clockText(elapsed * (1.0 - fraction) / fraction) : std::string("-:--");
    constexpr int kWidth = 24;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    const std::string peakPart = peak >= 0.0 ? "  peak " + peakText(peak) : std::string();
    // The trailing spaces cover what is left of a longer earlier line, since \r only returns to
    // its start.
    std::fprintf(stderr, "\r%-9s [%s] %3d%%  %s elapsed  %s left%s   ", phase, bar.c_str(),
                 static_cast<int>(fraction * 100.0), clockText(elapsed).c_str(), remaining.c_str(),
                 peakPart.c_str());
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (!enabled || !drawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    // Cleared, the next update draws at once instead of waiting out the 100 ms.
    drawn = false;
}

} // namespace render
