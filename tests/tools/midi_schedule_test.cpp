// MIDI file reading (tempo maps, tracks, running status, velocity-0 note-offs, rounding
// to frames, unreadable data) and the shape of the built-in demo phrase.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/tools/fixture_events.h"
#include "tools/render/midi_schedule.h"

namespace {

// Frames come from llround, which rounds halves away from zero, so for these nonnegative times
// halves go up. Fields other than the frame and the three message bytes keep their ScheduledEvent
// defaults.
render::Schedule expectedSchedule(const fixtures::MidiFixture& fixture, int rate) {
    render::Schedule schedule;
    for (const auto& m : fixture.messages) {
        render::ScheduledEvent e;
        e.frame = std::llround(m.seconds * rate);
        e.status = m.status;
        e.data1 = m.data1;
        e.data2 = m.data2;
        schedule.push_back(e);
    }
    return schedule;
}

// Values are printed in decimal, status included (144 for 0x90), so a failing comparison shows
// both schedules side by side.
std::string describe(const render::Schedule& schedule) {
    std::string text;
    for (const auto& e : schedule)
        text += std::to_string(e.frame) + ": " + std::to_string(e.status) + " " +
                std::to_string(e.data1) + " " + std::to_string(e.data2) + "\n";
    return text;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(MidiSchedule, FixturesGiveTheirMessagesAtTheirFramesAtSeveralRates) {
    for (const fixtures::MidiFixture* fixture :
         {&fixtures::kSimple, &fixtures::kTempoChanges, &fixtures::kThreeTracks}) {
        // 44100 makes fractional products such as 49612.5, and 8000 is a low rate where more times
        // fall near a rounding boundary.
        for (const int rate : {44100, 48000, 8000}) {
            render::MidiPlay play;
            std::string error;
            ASSERT_EQ(render::readMidiFile(fixtures::path(fixture->file), rate, play, error),
                      render::ReadStatus::Read)
                << fixture->file << ": " << error;
            const render::Schedule& schedule = play.schedule;
            const render::Schedule expected = expectedSchedule(*fixture, rate);
            EXPECT_EQ(schedule, expected) << fixture->file << " at " << rate << " Hz\ngot:\n"
                                          << describe(schedule) << "expected:\n"
                                          << describe(expected);
        }
    }
}

TEST(MidiSchedule, TimesRoundToTheNearestFrameWithHalvesGoingUp) {
    // Hand-worked frames at 44.1 kHz where seconds × rate ends in .25 or .5.
    struct Case {
        const fixtures::MidiFixture* fixture;
        std::size_t index;
        std::int64_t frame;
    };
    // 3.0625 s rounds down from .25; 0.3 has no exact double, so its product lies just beside
    // 13230 and must still round to it.
    const Case cases[] = {{&fixtures::kSimple, 6, 49613},        // 1.125 s = 49612.5
                          {&fixtures::kTempoChanges, 1, 5513},   // 0.125 s = 5512.5
                          {&fixtures::kTempoChanges, 6, 135056}, // 3.0625 s = 135056.25
                          {&fixtures::kTempoChanges, 7, 137813}, // 3.125 s = 137812.5
                          {&fixtures::kThreeTracks, 2, 13230}};  // 0.3 s
    for (const Case& c : cases) {
        render::MidiPlay play;
        std::string error;
        ASSERT_EQ(render::readMidiFile(fixtures::path(c.fixture->file), 44100, play, error),
                  render::ReadStatus::Read);
        const render::Schedule& schedule = play.schedule;
        // Guards the indexing below, so a short schedule fails here instead of reading past its
        // end.
        ASSERT_GT(schedule.size(), c.index);
        EXPECT_EQ(schedule[c.index].frame, c.frame) << c.fixture->file << " event " << c.index;
    }
}

// The file reader and the in-memory reader are both given the same bytes, so their schedules and
// end frames must match exactly.
TEST(MidiSchedule, MemoryAndFileReadersAgree) {
    const std::vector<char> bytes = fileBytes(fixtures::path(fixtures::kThreeTracks.file));
    render::MidiPlay fromMemory, fromFile;
    std::string error;
    ASSERT_EQ(render::readMidiData(bytes.data(), bytes.size(), 44100, fromMemory, error),
              render::ReadStatus::Read)
        << error;
    ASSERT_EQ(
        render::readMidiFile(fixtures::path(fixtures::kThreeTracks.file), 44100, fromFile, error),
        render::ReadStatus::Read);
    EXPECT_EQ(fromMemory.schedule, fromFile.schedule);
    EXPECT_EQ(fromMemory.endFrame, fromFile.endFrame);
}

TEST(MidiSchedule, UnreadableDataIsRefusedWithAReason) {
    const std::vector<char> good = fileBytes(fixtures::path(fixtures::kSimple.file));
    const std::string text = "not a MIDI file at all";
    const std::vector<char> cut(good.begin(), good.begin() + 20);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    // A one-track file around the given track body, with the track length it declares.
    auto withTrack = [](std::vector<int> body, std::uint32_t declared, int tracksNamed = 1) {
        std::vector<char> bytes = {'M', 'T', 'h', 'd', 0,   0,
                                   0,   6,   0,   0,   0,   static_cast<char>(tracksNamed),
                                   0,   96,  'M', 'T', 'r', 'k'};
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((declared >> shift) & 0xFF));
        for (int b : body)
            bytes.push_back(static_cast<char>(b));
        return bytes;
    };
    const std::vector<int> noteAndEnd = {0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0};
    // The 20-byte cut keeps the 14-byte header, the MTrk id and two of its four length bytes; 0xFF
    // ×4 sets the continuation bit on every byte of the time; "second track missing" names two
    // tracks but holds one.
    const Case cases[] = {
        {"text", {text.begin(), text.end()}},
        {"header only", {good.begin(), good.begin() + 14}},
        {"track cut short", cut},
        {"track longer than the file", withTrack(noteAndEnd, 1000)},
        {"note cut inside its track", withTrack({0, 0x90, 60}, 3)},
        {"meta length past the track", withTrack({0, 0xFF, 0x01, 0x7F, 'a'}, 5)},
        {"running status with no status", withTrack({0, 60, 100}, 3)},
        {"endless time quantity", withTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x90, 60, 1}, 7)},
        {"second track missing", withTrack(noteAndEnd, 8, 2)},
    };
    for (const Case& c : cases) {
        render::MidiPlay play;
        std::string error;
        EXPECT_EQ(render::readMidiData(c.bytes.data(), c.bytes.size(), 44100, play, error),
                  render::ReadStatus::Refused)
            << c.what;
        // Only that the reason is not empty is checked here, not its wording.
        EXPECT_NE(error, "") << c.what;
    }
    render::MidiPlay play;
    std::string error;
    EXPECT_EQ(render::readMidiFile("/nonexistent/song.mid", 44100, play, error),
              render::ReadStatus::Refused);
    // The reason for a path that does not exist must carry the system's own text for it.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Notes held and voices still fading, followed through the demo's events.
class DemoPhrase : public ::testing::Test {
  protected:
    static constexpr int kRate = 44100;
    // The instrument's release takes 1334 frames at its 44.1 kHz.
    static constexpr std::int64_t kReleaseFrames = 1334;
};

// Each program change must come while no note is held and at least kReleaseFrames after the last
// release. lastRelease starts at −1334, so a change at frame 0 passes: 0 − (−1334) = 1334.
TEST_F(DemoPhrase, SwitchesProgramsInTurnWithEveryVoiceSilent) {
    const render::Schedule demo = render::demoSchedule(kRate, std::nullopt);
    std::set<int> held;
    std::int64_t lastRelease = -kReleaseFrames;
    std::vector<int> programs;
    for (const auto& e : demo) {
        if (e.kind == render::EventKind::Program) {
            programs.push_back(e.program);
            EXPECT_TRUE(held.empty()) << "notes held at the switch to " << e.program;
            EXPECT_GE(e.frame - lastRelease, kReleaseFrames) << "fade still on at " << e.frame;
            continue;
        }
        // A note-on with velocity above 0 starts a note; every other message, a note-off or a
        // velocity-0 note-on, ends one. insert fails when the note is already held.
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) {
            EXPECT_TRUE(held.insert(e.data1).second) << "note " << int(e.data1) << " restarted";
        } else {
            EXPECT_EQ(held.erase(e.data1), 1u) << "note " << int(e.data1) << " ended twice";
            lastRelease = e.frame;
        }
    }
    EXPECT_TRUE(held.empty());
    // The demo must switch to programs 1, 2 and 3 in that order and hold no note when it ends.
    EXPECT_EQ(programs, (std::vector<int>{1, 2, 3}));
}

// Voices count as busy while a note is held and for kReleaseFrames after its release; the largest
// count ever seen must be exactly 16.
TEST_F(DemoPhrase, ReachesSixteenVoicesAndNeverNeedsASeventeenth) {
    const render::Schedule demo = render::demoSchedule(kRate, std::nullopt);
    // Voices busy: held notes, plus released ones until their fade is over.
    std::multiset<std::int64_t> fadingUntil;
    int heldCount = 0;
    int mostBusy = 0;
    for (const auto& e : demo) {
        if (e.kind != render::EventKind::Midi) continue;
        // A fade that ends at this very frame frees its voice before the event here is counted.
        while (!fadingUntil.empty() && *fadingUntil.begin() <= e.frame)
            fadingUntil.erase(fadingUntil.begin());
        if ((e.status & 0xF0) == 0x90) {
            ++heldCount;
            const int busy = heldCount + static_cast<int>(fadingUntil.size());
            mostBusy = std::max(mostBusy, busy);
        } else {
            --heldCount;
            fadingUntil.insert(e.frame + kReleaseFrames);
        }
    }
    EXPECT_EQ(mostBusy, 16);
}

TEST_F(DemoPhrase, StaysInCMajorAroundMiddleC) {
    // The pitch classes of C major, with 0 for C.
    const std::set<int> scale = {0, 2, 4, 5, 7, 9, 11};
    for (const auto& e : render::demoSchedule(kRate, std::nullopt)) {
        if (e.kind != render::EventKind::Midi) continue;
        EXPECT_EQ(scale.count(e.data1 % 12), 1u) << int(e.data1);
        // 36 and 84 lie two octaves below and above middle C, 60.
        EXPECT_GE(e.data1, 36);
        EXPECT_LE(e.data1, 84);
        // Below 0xA0 only note-off and note-on messages remain.
        EXPECT_LT(e.status, 0xA0);
    }
}

// For each of programs 0 to 3, the one-program demo must hold just the note events of the full
// demo, at the same frames with the same status and note numbers; only velocities may differ.
TEST_F(DemoPhrase, OneProgramPlaysTheSameNotesWithoutSwitching) {
    const render::Schedule all = render::demoSchedule(kRate, std::nullopt);
    for (int program = 0; program < 4; ++program) {
        const render::Schedule one = render::demoSchedule(kRate, program);
        render::Schedule notesOfAll;
        for (const auto& e : all)
            if (e.kind == render::EventKind::Midi) notesOfAll.push_back(e);
        ASSERT_EQ(one.size(), notesOfAll.size()) << program;
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].kind, render::EventKind::Midi);
            EXPECT_EQ(one[i].frame, notesOfAll[i].frame);
            EXPECT_EQ(one[i].status, notesOfAll[i].status);
            EXPECT_EQ(one[i].data1, notesOfAll[i].data1);
            EXPECT_GE(one[i].data2, 1); // levels differ per program, never a silent note-on
        }
    }
}
