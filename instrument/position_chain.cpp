// The closed form of a voice's position chain within one power-of-two range.
#include "instrument/position_chain.h"

#include <cstring>

namespace {

constexpr std::int64_t kTwoTo52 = std::int64_t{1} << 52;
constexpr std::int64_t kTwoTo53 = std::int64_t{1} << 53;

double fromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool startChain(double position, double step, std::int32_t frameCount, PositionChain& chain) {
    chain.valid = false;
    std::uint64_t bits;
    std::memcpy(&bits, &position, sizeof bits);
    const auto exponentField = static_cast<std::int64_t>(bits >> 52);
    if (exponentField < 63 || exponentField > 1023 + 52) return false;
    const std::int64_t e = exponentField - 1023;
    const std::int64_t m = static_cast<std::int64_t>(bits & (kTwoTo52 - 1)) | kTwoTo52;
    const double unit = fromBits(static_cast<std::uint64_t>(exponentField - 52) << 52);
    const double units = step / unit; // exact: a power of two
    if (!(units < static_cast<double>(kTwoTo53))) return false;
    const auto whole = static_cast<std::int64_t>(units);
    const double fraction = units - static_cast<double>(whole);
    std::int64_t d;
    if (fraction == 0.5) {
        // Ties round to an even unit: from an even position the sum's parity is the
        // whole part's, so every step adds the even one of whole and whole + 1.
        if ((m & 1) != 0) return false;
        d = whole + (whole & 1);
    } else {
        d = whole + (fraction > 0.5 ? 1 : 0);
    }
    // A step stays in this range's units while m + whole stays below 2^53.
    if (m + whole > kTwoTo53 - 1) return false;
    chain.steps = d == 0 ? PositionChain::kEndless : (kTwoTo53 - 1 - whole - m) / d + 1;
    chain.stride = static_cast<double>(d) * unit;
    chain.endFrame = frameCount;
    if (frameCount <= 0) {
        chain.toEnd = 0;
    } else if (e < 0 || static_cast<std::int64_t>(frameCount) >= (std::int64_t{2} << e)) {
        chain.toEnd = PositionChain::kEndless; // the whole range lies before the end
    } else {
        const std::int64_t limit = static_cast<std::int64_t>(frameCount) << (52 - e);
        chain.toEnd = m >= limit ? 0 : d == 0 ? PositionChain::kEndless : (limit - m + d - 1) / d;
    }
    chain.valid = true;
    return true;
}
