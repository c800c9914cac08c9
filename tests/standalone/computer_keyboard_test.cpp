// The computer keyboard's piano rows: which key plays which note, the octave shift and its
// ends, held keys' repeats, releases after a shift, the program keys.
#include <gtest/gtest.h>

#include "standalone/computer_keyboard.h"

namespace {

using standalone::ComputerKeyboard;
using Kind = standalone::KeyAction::Kind;

// Each character of shifts is pressed once, in order, before key.
struct NoteCase {
    const char* shifts; // octave keys pressed first
    char key;
    int note;
};
// 'x' raises and 'z' lowers by 12: seven 'z' presses stop at 0 (60 - 5 × 12), and seven 'x'
// presses on ''' stop at 125 (77 + 4 × 12).
const NoteCase kNotes[] = {
    {"", 'a', 60},  {"", 'w', 61},  {"", 's', 62},   {"", 'e', 63},       {"", 'd', 64},
    {"", 'f', 65},  {"", 't', 66},  {"", 'j', 71},   {"", 'k', 72},       {"", 'p', 75},
    {"", '\'', 77}, {"x", 'a', 72}, {"zz", 'a', 36}, {"zzzzzzz", 'a', 0}, {"xxxxxxx", '\'', 125},
};

TEST(ComputerKeyboard, RowsPlayFromMiddleCAndShiftByOctavesWithinMidi) {
    for (const NoteCase& c : kNotes) {
        ComputerKeyboard keyboard;
        // Each octave key gets its own code, and key uses 10, so no press is taken as a held key's
        // repeat.
        std::uint32_t code = 100;
        for (const char* s = c.shifts; *s; ++s)
            EXPECT_EQ(keyboard.press(code++, *s).kind, Kind::none);
        const auto action = keyboard.press(10, c.key);
        ASSERT_EQ(action.kind, Kind::message) << c.key;
        // 0x90 is a note-on on the first MIDI channel.
        EXPECT_EQ(action.message[0], 0x90);
        EXPECT_EQ(action.message[1], c.note) << c.shifts << " " << c.key;
        EXPECT_EQ(action.message[2], ComputerKeyboard::kVelocity);
    }
}

TEST(ComputerKeyboard, HeldKeyRepeatsNothingAndItsReleaseEndsTheNoteItStarted) {
    ComputerKeyboard keyboard;
    EXPECT_EQ(keyboard.press(38, 'a').kind, Kind::message);
    // The same code pressed again, as a held key repeats, sends nothing.
    EXPECT_EQ(keyboard.press(38, 'a').kind, Kind::none);
    keyboard.press(53, 'x'); // shifted while held
    const auto off = keyboard.release(38);
    ASSERT_EQ(off.kind, Kind::message);
    EXPECT_EQ(off.message[0], 0x80);
    // The note-off names 60, the note the key started, not 72 as the shift would give now.
    EXPECT_EQ(off.message[1], 60);
    EXPECT_EQ(keyboard.release(38).kind, Kind::none);
    // Once released, the key plays again, now one octave up.
    EXPECT_EQ(keyboard.press(38, 'a').message[1], 72);
    keyboard.press(39, 's');
    keyboard.press(52, 'z'); // held while the keyboard is lost: no note to release
    // One note-off for each sounding note, 72 and 62; the held 'z' adds none.
    EXPECT_EQ(keyboard.releaseAll().size(), 2u);
    EXPECT_TRUE(keyboard.releaseAll().empty());
}

TEST(ComputerKeyboard, HeldOctaveKeyShiftsOnce) {
    ComputerKeyboard keyboard;
    for (int repeat = 0; repeat < 4; ++repeat)
        keyboard.press(52, 'z');
    EXPECT_EQ(keyboard.octave(), -1);
    keyboard.release(52);
    // Only after its release does the octave key shift again, to -2, so 'a' plays 60 - 24 = 36.
    keyboard.press(52, 'z');
    EXPECT_EQ(keyboard.octave(), -2);
    EXPECT_EQ(keyboard.press(38, 'a').message[1], 36);
}

TEST(ComputerKeyboard, NumberKeysOneToFourChooseThePrograms) {
    ComputerKeyboard keyboard;
    for (char key = '1'; key <= '4'; ++key) {
        const auto action = keyboard.press(10, key);
        EXPECT_EQ(action.kind, Kind::program);
        // Keys '1' to '4' give programs 0 to 3.
        EXPECT_EQ(action.program, key - '1');
    }
    for (char key : {'0', '5', 'q', 'b', '\0'})
        EXPECT_EQ(keyboard.press(11, key).kind, Kind::none) << key;
}

} // namespace
