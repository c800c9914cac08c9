// Identity texts copied into the host's buffers: exact bytes, zero filling, and nothing
// written past the limit.
#include <array>
#include <cstring>

#include "tests/plugin/loaded_plugin.h"

namespace {

// limit is the last byte index the plug-in may write: first the text, then zeros up to and
// including that index.
struct TextCase {
    VstInt32 opcode;
    const char* text;
    int limit;
};

// The effect name may fill 33 bytes, and the vendor and product strings 65 each.
const TextCase kIdentityTexts[] = {
    {effGetEffectName, "PlomTrillVST", 32},
    {effGetVendorString, "Kestrune Inc", 64},
    {effGetProductString, "Plom Trill VST", 64},
};

struct CanDoCase {
    const char* text;
    VstIntPtr expected;
};

// Matching is exact and case-sensitive: only the first two strings answer 1, while near misses,
// the empty string and other capabilities answer -1.
const CanDoCase kCanDo[] = {
    {"receiveVstEvents", 1},
    {"receiveVstMidiEvent", 1},
    {"receiveVstMidiEvents", -1},
    {"ReceiveVstEvents", -1},
    {"", -1},
    {"sendVstEvents", -1},
    {"receiveVstEvent", -1},
    {"receiveVstTimeInfo", -1},
};

} // namespace

TEST_F(LoadedPlugin, IdentityTextsFillTheirLimitWithZerosAndStop) {
    for (const auto& c : kIdentityTexts) {
        // Filled with '#', so any byte the plug-in leaves alone stays visible. For a 12-character
        // text with limit 32, bytes 0-11 hold the text, bytes 12-32 are zeros, and bytes 33-79
        // must still be '#'.
        std::array<char, 80> buffer;
        buffer.fill('#');
        EXPECT_EQ(dispatch(c.opcode, 0, 0, buffer.data()), 1) << c.text;
        const std::size_t length = std::strlen(c.text);
        EXPECT_EQ(std::memcmp(buffer.data(), c.text, length), 0) << c.text;
        for (int i = static_cast<int>(length); i <= c.limit; ++i)
            EXPECT_EQ(buffer[static_cast<std::size_t>(i)], '\0') << c.text << " byte " << i;
        for (std::size_t i = static_cast<std::size_t>(c.limit) + 1; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '#') << c.text << " guard byte " << i;
    }
}

TEST_F(LoadedPlugin, CanDoAnswersOnlyItsTwoCapabilities) {
    for (const auto& c : kCanDo) {
        std::array<char, 32> text{};
        // Copied into a zeroed, writable buffer, because the dispatcher's pointer is not const.
        std::strcpy(text.data(), c.text);
        EXPECT_EQ(dispatch(effCanDo, 0, 0, text.data()), c.expected) << '"' << c.text << '"';
    }
}
