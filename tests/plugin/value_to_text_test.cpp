// The value-to-text helpers: the eight-character number layout, the unit conversions
// built on it, integers, and the length limit.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "tests/plugin/test_effect.h"

namespace {

// Selects which TestEffect formatter format() calls.
enum class Helper { Float, Int, Decibels, Hertz, Milliseconds };

struct TextCase {
    Helper helper;
    double value;
    const char* expected;
};

// Floats fill eight characters with the fraction cut, not rounded. 0.7 as a float is 0.69999998,
// hence "0.699999", and 1234567.5 gives "1234567.". dB is 20 log10, so 10 gives 20, while zero or
// below gives "-oo". At the starting rate, Hz 100 gives 441 and ms 441 gives 10, but Hz 0 stays 0.
// Integers beyond eight digits give "Huge!" only when positive; negatives print in full.
const TextCase kCases[] = {
    {Helper::Float, 0.0, "0.000000"},
    {Helper::Float, 1.5, "1.500000"},
    {Helper::Float, -2.25, "-2.25000"},
    {Helper::Float, 100.0, "100.0000"},
    {Helper::Float, 0.7, "0.699999"},
    {Helper::Float, 1234567.5, "1234567."},
    {Helper::Float, -999999.0, "-999999."},
    {Helper::Float, 1e-9, "0.000000"},
    {Helper::Float, 100000000.0, "Huge!"},
    {Helper::Float, -10000000.0, "Huge!"},
    // Eight integer digits, or a sign and seven, leave no room for the point.
    {Helper::Float, 12345678.0, "12345678"},
    {Helper::Float, 99999992.0, "99999992"},
    {Helper::Float, -1234567.0, "-1234567"},
    {Helper::Float, -9999999.0, "-9999999"},
    {Helper::Float, 1.0 / 0.0, "Huge!"},
    {Helper::Float, -1.0 / 0.0, "Huge!"},
    {Helper::Float, 0.0 / 0.0, "NaN"},
    {Helper::Decibels, 1.0, "0.000000"},
    {Helper::Decibels, 10.0, "20.00000"},
    {Helper::Decibels, 0.0, "-oo"},
    {Helper::Decibels, -0.0, "-oo"},
    {Helper::Decibels, -1.0, "-oo"},
    {Helper::Hertz, 0.0, "0.000000"},
    {Helper::Hertz, 100.0, "441.0000"},
    {Helper::Milliseconds, 441.0, "10.00000"},
    {Helper::Milliseconds, 44100.0, "1000.000"},
    {Helper::Int, 0, "0"},
    {Helper::Int, -7, "-7"},
    {Helper::Int, 99999999, "99999999"},
    {Helper::Int, 100000000, "Huge!"},
    {Helper::Int, -123456789, "-123456789"},
    {Helper::Int, -1000000000, "-1000000000"},
    {Helper::Int, INT_MIN, "-2147483648"},
    {Helper::Int, INT_MAX, "Huge!"},
};

// Narrows the test value to float or VstInt32 before calling the helper, so 0.7 reaches the float
// formatter as its nearest float.
void format(TestEffect& effect, Helper helper, double value, char* text, VstInt32 maxLen) {
    switch (helper) {
    case Helper::Float:
        effect.float2string(static_cast<float>(value), text, maxLen);
        break;
    case Helper::Int:
        effect.int2string(static_cast<VstInt32>(value), text, maxLen);
        break;
    case Helper::Decibels:
        effect.dB2string(static_cast<float>(value), text, maxLen);
        break;
    case Helper::Hertz:
        effect.Hz2string(static_cast<float>(value), text, maxLen);
        break;
    case Helper::Milliseconds:
        effect.ms2string(static_cast<float>(value), text, maxLen);
        break;
    }
}

} // namespace

TEST(ValueToText, FormatsEachValueAsTheLayoutSays) {
    TestEffect effect;
    for (const auto& c : kCases) {
        std::array<char, 40> text;
        text.fill('#');
        // The buffer is 40 bytes with a limit of 24. Every byte from index 25 onward must keep its
        // '#', leaving room for at most the text and its terminator.
        format(effect, c.helper, c.value, text.data(), 24);
        EXPECT_STREQ(text.data(), c.expected) << "value " << c.value;
        for (std::size_t i = 25; i < text.size(); ++i)
            ASSERT_EQ(text[i], '#') << c.value;
    }
}

TEST(ValueToText, LimitCutsTheTextAndNeverWritesPastIt) {
    TestEffect effect;
    struct Cut {
        Helper helper;
        double value;
        VstInt32 limit;
        const char* expected;
    };
    // A limit keeps only that many characters. For example, 1.5 at 4 gives "1.50", INT_MIN at 5
    // gives "-2147", and 0 leaves an empty string.
    for (const Cut& c :
         {Cut{Helper::Float, 1.5, 4, "1.50"}, Cut{Helper::Int, 123456, 4, "1234"},
          Cut{Helper::Float, 100000000.0, 3, "Hug"}, Cut{Helper::Int, INT_MIN, 5, "-2147"},
          Cut{Helper::Float, 7.0, 0, ""}, Cut{Helper::Decibels, 0.0, 2, "-o"}}) {
        std::array<char, 16> text;
        text.fill('#');
        format(effect, c.helper, c.value, text.data(), c.limit);
        EXPECT_STREQ(text.data(), c.expected);
        // Index limit holds the terminator; nothing after it may change.
        for (std::size_t i = static_cast<std::size_t>(c.limit) + 1; i < text.size(); ++i)
            ASSERT_EQ(text[i], '#') << c.expected;
    }
}

TEST(ValueToText, UnitConversionsFollowTheSampleRate) {
    TestEffect effect;
    // At 48000 Hz, Hz2string(100) gives 48000 / 100 = 480, and ms2string(480) gives 480 * 1000 /
    // 48000 = 10.
    effect.setSampleRateForTest(48000.0f);
    std::array<char, 32> text{};
    effect.Hz2string(100.0f, text.data(), 24);
    EXPECT_STREQ(text.data(), "480.0000");
    effect.ms2string(480.0f, text.data(), 24);
    EXPECT_STREQ(text.data(), "10.00000");
    // With the rate at zero, the millisecond result is infinite and prints as "Huge!".
    effect.setSampleRateForTest(0.0f);
    effect.ms2string(10.0f, text.data(), 24);
    EXPECT_STREQ(text.data(), "Huge!");
}
