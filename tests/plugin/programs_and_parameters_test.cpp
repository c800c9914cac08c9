// Program switching and naming, and the two parameters that have names but no values.
#include <array>
#include <cstring>
#include <string>

#include "tests/plugin/loaded_plugin.h"

namespace {

const std::array<const char*, 4> kProgramNames = {"Plomtrill Default", "Nokiak Kwak",
                                                  "Marimba Plom", "Interference coin"};

// Reads the current program's name into a 32-byte buffer prefilled with '#', and returns whatever
// precedes the first NUL. The LoadedPlugin argument is unused.
std::string programName(LoadedPlugin& /*unused*/, host::PluginInstance& plugin) {
    std::array<char, 32> name;
    name.fill('#');
    plugin.dispatch(effGetProgramName, 0, 0, name.data());
    return name.data();
}

} // namespace

TEST_F(LoadedPlugin, ProgramsSwitchAndNameThemselves) {
    // A freshly loaded plug-in sits on program 0 and names itself accordingly.
    EXPECT_EQ(dispatch(effGetProgram), 0);
    EXPECT_EQ(programName(*this, *plugin), "Plomtrill Default");
    // Each of the four programs must be selectable, report its own index and give the name listed
    // at that position in kProgramNames.
    for (VstInt32 program = 0; program < 4; ++program) {
        EXPECT_EQ(dispatch(effSetProgram, 0, program), 0);
        EXPECT_EQ(dispatch(effGetProgram), program);
        EXPECT_EQ(programName(*this, *plugin), kProgramNames[static_cast<std::size_t>(program)]);
    }
}

TEST_F(LoadedPlugin, ProgramIndicesOutOfRangeChangeNothing) {
    // Program 1 is selected first so that a rejected index can be told apart from a fall back to
    // 0.
    dispatch(effSetProgram, 0, 1);
    // These are the values just past the top, negative values and both 32-bit extremes. The lowest
    // is written as -2147483647 - 1 because 2147483648 on its own is not an int literal.
    for (VstIntPtr bad : {4, 5, -1, -2147483647 - 1, 2147483647}) {
        dispatch(effSetProgram, 0, bad);
        EXPECT_EQ(dispatch(effGetProgram), 1) << bad;
        EXPECT_EQ(programName(*this, *plugin), "Nokiak Kwak") << bad;
    }
}

TEST_F(LoadedPlugin, IndexedProgramNamesIgnoreTheCategory) {
    for (VstInt32 index = 0; index < 4; ++index) {
        // The category argument must make no difference to the name, whether it is 0, -1 or 7.
        for (VstIntPtr category : {0, -1, 7}) {
            std::array<char, 32> name{};
            EXPECT_EQ(dispatch(effGetProgramNameIndexed, index, category, name.data()), 1);
            EXPECT_STREQ(name.data(), kProgramNames[static_cast<std::size_t>(index)]);
        }
    }
    // Out-of-range indices return 0 and must not write a single byte of the buffer.
    for (VstInt32 index : {4, -1, 100}) {
        std::array<char, 32> name;
        name.fill('#');
        EXPECT_EQ(dispatch(effGetProgramNameIndexed, index, 0, name.data()), 0) << index;
        for (char c : name)
            ASSERT_EQ(c, '#') << index;
    }
}

TEST_F(LoadedPlugin, ParameterTextsWriteOnlyWhatTheyDefine) {
    std::array<char, 16> buffer;

    buffer.fill('#');
    // Parameter 0's name is "qwak" padded with NULs through byte 8, nine bytes in all. Bytes 9 to
    // 15 must keep their '#'.
    dispatch(effGetParamName, 0, 0, buffer.data());
    EXPECT_EQ(std::memcmp(buffer.data(), "qwak\0\0\0\0\0", 9), 0);
    for (std::size_t i = 9; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << i;

    buffer.fill('#');
    // Its label is nine NUL bytes, the same width, with nothing written beyond them.
    dispatch(effGetParamLabel, 0, 0, buffer.data());
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(buffer[i], '\0') << i;
    for (std::size_t i = 9; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '#') << i;

    struct Untouched {
        VstInt32 opcode;
        VstInt32 index;
    };
    // Parameter 1's name and label, the display of both parameters and a negative name index all
    // return 0 and leave the whole 16-byte buffer untouched.
    for (const Untouched& c : {Untouched{effGetParamName, 1}, Untouched{effGetParamLabel, 1},
                               Untouched{effGetParamDisplay, 0}, Untouched{effGetParamDisplay, 1},
                               Untouched{effGetParamName, -1}}) {
        buffer.fill('#');
        EXPECT_EQ(dispatch(c.opcode, c.index, 0, buffer.data()), 0);
        for (char ch : buffer)
            ASSERT_EQ(ch, '#') << c.opcode << "/" << c.index;
    }
}
