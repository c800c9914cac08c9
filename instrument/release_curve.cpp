// The process's release curves: one per release step, found under a lock by the pools that
// resume at that rate, and freed with the last pool that holds it.
#include "instrument/release_curve.h"

#include <mutex>
#include <vector>

namespace instrument {

namespace {

std::shared_ptr<ReleaseCurve> makeCurve(double step) {
    auto curve = std::make_shared<ReleaseCurve>();
    curve->step = step;
    // The index grows by repeated addition, as a voice's would frame by frame: the same
    // rounding, so the same levels.
    std::int64_t frames = 0;
    double index = 0.0;
    while (index < ReleaseCurve::kLevelTableSize && frames < ReleaseCurve::kMaxFrames) {
        index += step;
        ++frames;
    }
    curve->levels.reset(new double[static_cast<std::size_t>(frames)]);
    index = 0.0;
    for (std::int64_t i = 0; i < frames; ++i) {
        curve->levels[static_cast<std::size_t>(i)] = releaseLevel(index);
        index += step;
    }
    curve->frames = frames;
    curve->open = index < ReleaseCurve::kLevelTableSize;
    curve->tailIndex = index;
    return curve;
}

} // namespace

std::shared_ptr<const ReleaseCurve> sharedReleaseCurve(double step) {
    // Weak entries: the registry keeps no curve alive, and a rate no instance uses any more
    // costs nothing.
    static std::mutex lock;
    static std::vector<std::weak_ptr<const ReleaseCurve>> curves;
    const std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<const ReleaseCurve> found;
    for (auto entry = curves.begin(); entry != curves.end();) {
        std::shared_ptr<const ReleaseCurve> curve = entry->lock();
        if (!curve) {
            entry = curves.erase(entry);
            continue;
        }
        if (curve->step == step) found = std::move(curve);
        ++entry;
    }
    if (found) return found;
    std::shared_ptr<const ReleaseCurve> made = makeCurve(step);
    curves.push_back(made);
    return made;
}

} // namespace instrument
