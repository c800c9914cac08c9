// The manual page against the code: it names every program as the engine does, and the piano
// rows as the computer keyboard plays them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "instrument/plomtrill_engine.h"
#include "standalone/computer_keyboard.h"

namespace {

std::string manualPage() {
    std::ifstream in(PLOMTRILL_SOURCE_DIR "/docs/plomtrill.1.in");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ManualPage, NamesEveryProgramByNumberAsTheEngineDoes) {
    const std::string page = manualPage();
    ASSERT_FALSE(page.empty());
    for (std::int32_t p = 0; p < PlomtrillEngine::kNumPrograms; ++p)
        EXPECT_NE(page.find(std::to_string(p) + " \"" + PlomtrillEngine::programName(p) + "\""),
                  std::string::npos)
            << p;
}

TEST(ManualPage, ShowsThePianoRowsTheKeyboardPlays) {
    const std::string page = manualPage();
    const struct {
        const char* row;
        const char* keys;
    } rows[] = {{"    W E   T Y U   O P", "wetyuop"}, {"   A S D F G H J K L ; '", "asdfghjkl;'"}};
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (const auto& r : rows) {
        const std::size_t at = page.find(r.row);
        ASSERT_NE(at, std::string::npos) << r.row;
        const std::string line = page.substr(at, page.find('\n', at) - at);
        // The note names after the row, in order, are the notes its keys play.
        std::size_t from = line.find(':');
        ASSERT_NE(from, std::string::npos) << line;
        for (const char* key = r.keys; *key; ++key) {
            standalone::ComputerKeyboard keyboard;
            const int note = keyboard.press(1, *key).message[1];
            const std::string name = std::string(" ") + names[note % 12];
            const std::size_t found = line.find(name, from);
            ASSERT_NE(found, std::string::npos) << *key << " in " << line;
            from = found + name.size();
            EXPECT_TRUE(from == line.size() || line[from] == ' ') << *key << " in " << line;
        }
    }
}

} // namespace
