// The MIDI file reader: the unusual files players accept (missing or early End-of-Track,
// empty tracks, unknown chunks, escapes and packets, type 2, SMPTE time, RIFF wrapping), the
// song's length, program changes and ignored messages, and damaged files refused with a
// reason that says what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/midi_bytes.h"
#include "tools/render/midi_schedule.h"

using midibytes::Bytes;
using midibytes::kEnd;

namespace {

// Every expected frame in these tests is worked out at 48000 frames a second.
constexpr int kRate = 48000;

// Reads the bytes from memory, fails the test when the status differs from expected (printing the
// reader's reason), and returns the reason through problem when one is given; the result is
// returned even when the file was refused.
render::MidiPlay play(const Bytes& bytes, render::ReadStatus expected = render::ReadStatus::Read,
                      std::string* problem = nullptr) {
    render::MidiPlay result;
    std::string error;
    EXPECT_EQ(render::readMidiData(bytes.data(), bytes.size(), kRate, result, error), expected)
        << error;
    if (problem != nullptr) *problem = error;
    return result;
}

// Note-on frames of a schedule, in order.
std::vector<std::int64_t> onsets(const render::MidiPlay& p) {
    // Only events of kind Midi count, and the mask matches a note-on on any of the 16 channels.
    std::vector<std::int64_t> frames;
    for (const render::ScheduledEvent& e : p.schedule)
        if (e.kind == render::EventKind::Midi && (e.status & 0xF0) == 0x90)
            frames.push_back(e.frame);
    return frames;
}

// 96 pulses a quarter at 120 beats a minute: 192 pulses a second, 250 frames each at 48 kHz.
constexpr int kPpqn = 96;
// Its note-off at delta 96 lands on frame 24000, so a file that ends with it has endFrame 24001,
// one past its last event.
const Bytes kNoteAt0 = {0, 0x90, 60, 100, 96, 0x80, 60, 64}; // half a second long

} // namespace

TEST(MidiReader, AcceptsWhatPlayersAccept) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::int64_t> onsets;
        // The cases expect one past the last played event, or the End-of-Track time when that is
        // later: a delta of 0x86 0x00 is 6×128 = 768 pulses = 4 s = 192000 frames after the
        // note-off at 24000, giving 216000, while an End-of-Track at frame 24000 still gives
        // 24001.
        std::int64_t endFrame;
    };
    // The final 62 0 is a note-on with velocity 0 under the reused 0x90, and it ends the note 96
    // pulses later, at frame 24000.
    const Bytes sysexPackets = {0,  0x90, 62, 100,              // a note, then
                                0,  0xF0, 3,  0x43, 0x12, 0x00, // a first packet, no F7
                                0,  0xF7, 2,  0x07, 0xF7,       // the last packet
                                0,  0xF7, 2,  0xF3, 0x01,       // an escape: raw bytes
                                96, 62,   0}; // its end in running status, kept across them
    // Type 2: the first track ends at 192 pulses, 1 s, so the second track starts at frame 48000;
    // its tempo 0x0F4240 is 1,000,000 µs a quarter, so its 96-pulse note ends at 96000. SMPTE: the
    // high byte 0xE7 is −25 frames and 0x28 is 40 ticks, so 1000 ticks a second and 100 ticks give
    // 4800 frames; 0xE3 is −29, read as 29.97, so 443 ticks last 443×1001/3000000 s.
    const Case cases[] = {
        {"no End-of-Track", midibytes::file(0, kPpqn, {kNoteAt0}), {0}, 24001},
        {"an empty track",
         midibytes::file(1, kPpqn, {{}, midibytes::joined({kNoteAt0, kEnd})}),
         {0},
         24001},
        {"system exclusive in packets and an escape",
         midibytes::file(0, kPpqn, {sysexPackets}),
         {0},
         24001},
        {"unknown chunks before and between tracks",
         midibytes::joined({midibytes::header(1, 2, kPpqn), midibytes::chunk("XFIH", {1, 2, 3}),
                            midibytes::chunk("MTrk", kEnd), midibytes::chunk("junk", {}),
                            midibytes::chunk("MTrk", kNoteAt0)}),
         {0},
         24001},
        {"events after End-of-Track are not played",
         midibytes::file(0, kPpqn, {midibytes::joined({kNoteAt0, kEnd, {0, 0x90, 64, 1}})}),
         {0},
         24001},
        {"End-of-Track four seconds after the last note",
         midibytes::file(0, kPpqn, {midibytes::joined({kNoteAt0, {0x86, 0x00, 0xFF, 0x2F, 0}})}),
         {0},
         192000 + 24000},
        {"type 2: tracks one after another",
         midibytes::file(2, kPpqn,
                         {midibytes::joined({kNoteAt0, {96, 0xFF, 0x2F, 0}}),
                          midibytes::joined({{0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}, kNoteAt0})}),
         {0, 48000},
         96000 + 1}, // the second track at 60 beats a minute
        {"SMPTE time, 25 frames of 40 ticks",
         midibytes::file(0, 0xE728, {{100, 0x90, 60, 1}}),
         {4800},
         4801},
        {"SMPTE time, 29.97 frames of 100 ticks",
         midibytes::file(0, 0xE364, {{0x83, 0x3B, 0x90, 60, 1}}), // 443 ticks
         {render::songFrame(443 * 1001, 3000000, kRate)},
         render::songFrame(443 * 1001, 3000000, kRate) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const render::MidiPlay p = play(c.file);
        EXPECT_EQ(onsets(p), c.onsets);
        EXPECT_EQ(p.endFrame, c.endFrame);
    }

    // A RIFF MIDI file wraps the same bytes.
    const Bytes smf = midibytes::file(0, kPpqn, {kNoteAt0});
    // The RIFF size field is left at 0, and the "data" chunk's length follows in little-endian
    // order, low byte first, written by the loop below.
    Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    for (int i = 0; i < 4; ++i)
        riff.push_back(static_cast<unsigned char>((smf.size() >> (8 * i)) & 0xFF));
    riff.insert(riff.end(), smf.begin(), smf.end());
    // The wrapped and the bare file must give identical schedules, so the wrapper adds nothing and
    // drops nothing.
    EXPECT_EQ(play(riff).schedule, play(smf).schedule);
}

TEST(MidiReader, TempoChangesInAnyTrackTimeEveryTrack) {
    // Track 2 halves the tempo after one beat; track 1's note at beat 2 lands at 1.5 s.
    const Bytes file = midibytes::file(
        1, kPpqn, {{0x81, 0x40, 0x90, 60, 1}, {96, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40}}); // 192 pulses
    // One beat at 120 beats a minute is 0.5 s and the next at 60 is 1 s, so 1.5 s × 48000 = 72000.
    EXPECT_EQ(onsets(play(file)), (std::vector<std::int64_t>{72000}));
}

TEST(MidiReader, ProgramChangesAreSwitchesAndIgnoredMessagesAreCounted) {
    // In order: program 2 on channel 0, a note-on, controller 7, a controller in running status
    // (64 1), a pitch bend, polyphonic aftertouch, pressure on channels 0 and 1, then 96 pulses
    // later program 1 on channel 1 and the note-off. That makes 2 controllers, 1 bend and 3
    // aftertouch messages.
    const Bytes track = {0,  0xC0, 2,    0,    0x90, 60,   100, 0,    0xB0, 7,  100, 0,
                         64, 1,    0,    0xE0, 0,    0x40, 0,   0xA0, 60,   10, 0,   0xD0,
                         5,  0,    0xD1, 6,    96,   0xC1, 1,   0,    0x80, 60, 0};
    const render::MidiPlay p = play(midibytes::file(0, kPpqn, {track}));
    ASSERT_FALSE(p.schedule.empty());
    // At frame 0 the program change stays ahead of the note-on that shares its time.
    EXPECT_EQ(p.schedule.front().kind, render::EventKind::Program);
    EXPECT_EQ(p.schedule.front().program, 2);
    EXPECT_EQ(p.schedule.front().frame, 0);
    std::vector<std::pair<std::int64_t, int>> switches;
    for (const auto& e : p.schedule)
        if (e.kind == render::EventKind::Program) switches.push_back({e.frame, e.program});
    // The change on channel 1 is also listed as a switch, so switches are not kept apart by
    // channel; 96 pulses gives frame 24000.
    EXPECT_EQ(switches, (std::vector<std::pair<std::int64_t, int>>{{0, 2}, {24000, 1}}));
    EXPECT_EQ(p.ignored.controllers, 2);
    EXPECT_EQ(p.ignored.pitchBends, 1);
    EXPECT_EQ(p.ignored.aftertouch, 3);
}

TEST(MidiReader, DamagedFilesAreRefusedWithTheirReason) {
    // FF FF FF 7F is the largest four-byte number, 0x0FFFFFFF = 268435455 ticks. Eight such deltas
    // total 2147483640, just under 2^31, and nine total 2415919095, past it. Each carries an empty
    // text meta event (FF 01 0).
    const Bytes nineLongest = [] {
        Bytes track;
        for (int i = 0; i < 9; ++i)
            track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0});
        return midibytes::joined({track, {0, 0x90, 60, 1}});
    }();
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // The five-byte number sets the continuation bit on four bytes; the meta case declares 9 bytes
    // but only 'a' follows; the cut chunk declares 0x100 bytes and has none; 0xE1 as a signed byte
    // is −31 frames.
    const Case cases[] = {
        {"five-byte number",
         midibytes::file(0, kPpqn, {{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}}),
         "longer than four bytes"},
        {"deltas past 2^31 ticks", midibytes::file(0, kPpqn, {nineLongest}), "24 hours"},
        {"no status byte", midibytes::file(0, kPpqn, {{0, 60, 100}}), "no status byte"},
        {"data byte above 127", midibytes::file(0, kPpqn, {{0, 0x90, 0x90, 1}}), "above 127"},
        {"system message", midibytes::file(0, kPpqn, {{0, 0xF2, 1, 2}}), "0xF2"},
        {"no tracks", midibytes::header(1, 0, kPpqn), "no tracks"},
        {"format 3", midibytes::file(3, kPpqn, {kEnd}), "format 3"},
        {"zero division", midibytes::file(0, 0, {kEnd}), "zero pulses"},
        {"SMPTE 31 frames", midibytes::file(0, 0xE108, {kEnd}), "SMPTE frame rate 31"},
        {"meta event past its track", midibytes::file(0, kPpqn, {{0, 0xFF, 1, 9, 'a'}}),
         "runs past the end of its track"},
        {"unknown chunk cut short",
         midibytes::joined({midibytes::header(0, 1, kPpqn), {'X', 'X', 'X', 'X', 0, 0, 1, 0}}),
         "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        play(c.file, render::ReadStatus::Refused, &problem);
        // Only a piece of the reason is matched, so rewording the rest of the message keeps these
        // cases passing.
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

// With 100000 events the reading is long enough for the progress callback to be reached at least
// three times.
TEST(MidiReader, ProgressCanStopTheReading) {
    Bytes track;
    for (int i = 0; i < 100000; ++i)
        track.insert(track.end(), {0, 0x90, 60, 1});
    const Bytes file = midibytes::file(0, kPpqn, {track});
    render::MidiPlay p;
    std::string error;
    std::size_t calls = 0;
    // The callback returns true to go on; on its third call it returns false, and the reader must
    // then report Stopped.
    EXPECT_EQ(render::readMidiData(file.data(), file.size(), kRate, p, error,
                                   [&calls](std::size_t done, std::size_t total) {
                                       EXPECT_LE(done, total);
                                       return ++calls < 3;
                                   }),
              render::ReadStatus::Stopped);
    // Exactly three calls: once the callback says stop, the reader must not call it again.
    EXPECT_EQ(calls, 3u);
}
