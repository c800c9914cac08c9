// plomtrill-render with unusual, damaged and endless inputs: every one played (exit 0) or
// refused with the file's name and the reason (exit 2), never a crash; standard input and
// Ctrl-C while it is read; and the length of the render: the latest End-of-Track, then 50 ms of
// silence, whatever the block size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/tools/fixture_events.h"
#include "tests/tools/midi_bytes.h"
#include "tests/tools/render_program.h"
#include "tests/tools/wav_file.h"

using midibytes::Bytes;

// Supplies run(), work, logs and fileBytes() to these tests through RenderProgramTest.
class RenderInputs : public RenderProgramTest {};

// Each crafted file is saved under its name and rendered with a 0.1 s tail, and no case may end by
// a signal. Playable files must exit 0 with more than half a second of audio (22050 frames at
// 44100 Hz). Refused files must exit 2 with a message naming the file and its reason.
TEST_F(RenderInputs, EveryFileIsPlayedOrRefusedWithAReasonNeverCrashes) {
    const Bytes note = {0, 0x90, 60, 100, 96, 0x80, 60, 64};
    // Nine copies of one seven-byte sequence; placed before the note, it makes the file the case
    // below refuses with a reason mentioning 24 hours.
    const Bytes nineLongest = [] {
        Bytes track;
        for (int i = 0; i < 9; ++i)
            track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0});
        return track;
    }();
    struct Case {
        const char* name;
        Bytes file;
        int exitCode;
        const char* reason; // for refusals
    };
    const Case cases[] = {
        {"no-end.mid", midibytes::file(0, 96, {note}), 0, ""},
        {"empty-track.mid", midibytes::file(1, 96, {{}, note}), 0, ""},
        {"escape.mid", midibytes::file(0, 96, {midibytes::joined({{0, 0xF7, 2, 0xF3, 1}, note})}),
         0, ""},
        {"packets.mid",
         midibytes::file(
             0, 96, {midibytes::joined({{0, 0xF0, 2, 0x43, 0x10, 0, 0xF7, 2, 0x01, 0xF7}, note})}),
         0, ""},
        {"unknown-chunk.mid",
         midibytes::joined({midibytes::header(0, 1, 96), midibytes::chunk("Junk", {1, 2}),
                            midibytes::chunk("MTrk", note)}),
         0, ""},
        {"far-deltas.mid", midibytes::file(0, 96, {midibytes::joined({nineLongest, note})}), 2,
         "24 hours"},
        {"five-byte-number.mid", midibytes::file(0, 96, {{0x81, 0x80, 0x80, 0x80, 0, 0x90, 60, 1}}),
         2, "longer than four bytes"},
        {"cut.mid", midibytes::file(0, 96, {note, note}), 2, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.file;
        // cut.mid loses its last three bytes here, after the file is built, so its data ends
        // early; the expected reason is "truncated".
        if (std::string(c.name) == "cut.mid") bytes.resize(bytes.size() - 3);
        midibytes::save(work.file(c.name), bytes);
        // -f because every case writes the same out.wav.
        const RenderRun result = run({c.name, "-o", "out.wav", "-f", "--tail", "0.1"});
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        if (c.exitCode == 0) {
            EXPECT_GT(readWav(work.file("out.wav")).left.size(), 22050u);
        } else {
            EXPECT_NE(result.errors.find(std::string("cannot read MIDI file ") + c.name),
                      std::string::npos)
                << result.errors;
            EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
            // Reasons are written in plain words; the abbreviation SMF must not appear.
            EXPECT_EQ(result.errors.find("SMF"), std::string::npos) << result.errors;
        }
        // Removed so a later case cannot read this case's output.
        std::remove(work.file("out.wav").c_str());
    }
}

// /dev/zero never ends, so reading must give up at the 256 MiB limit with exit 2 instead of
// running forever.
TEST_F(RenderInputs, EndlessOrHugeInputIsRefused) {
    const RenderRun zero = run({"/dev/zero", "-o", "out.wav"});
    EXPECT_EQ(zero.exitCode, 2) << zero.errors;
    EXPECT_NE(zero.errors.find("/dev/zero"), std::string::npos) << zero.errors;
    EXPECT_NE(zero.errors.find("256 MiB"), std::string::npos) << zero.errors;

    // A sparse file past the limit is refused before it is read.
    {
        std::ofstream big(work.file("big.mid"), std::ios::binary);
        // The file's size is (256 << 20) + 2 = 268435458 bytes, just past the limit; closing the
        // stream at the end of the scope finishes the file before the run.
        big.seekp((std::streamoff{256} << 20) + 1);
        big.put(0);
    }
    const RenderRun big = run({"big.mid", "-o", "out.wav"});
    EXPECT_EQ(big.exitCode, 2) << big.errors;
    EXPECT_NE(big.errors.find("256 MiB"), std::string::npos) << big.errors;
    // Only big.mid remains, so no output was started.
    EXPECT_EQ(work.names(), (std::vector<std::string>{"big.mid"}));
}

// The second argument of run is fed to standard input. Rendering through "-" must give a
// byte-identical WAV, and a non-MIDI input through "-" is refused naming standard input instead of
// a file.
TEST_F(RenderInputs, StandardInputPlaysLikeTheFile) {
    const std::string simple = fixtures::path(fixtures::kSimple.file);
    const RenderRun fromFile = run({simple, "-o", "file.wav", "-q"});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
    const RenderRun fromInput = run({"-", "-o", "input.wav"}, simple);
    ASSERT_EQ(fromInput.exitCode, 0) << fromInput.errors;
    EXPECT_EQ(fileBytes(work.file("input.wav")), fileBytes(work.file("file.wav")));

    std::ofstream(work.file("text.txt")) << "not MIDI";
    const RenderRun refused = run({"-", "-o", "bad.wav"}, work.file("text.txt"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.errors.find("standard input"), std::string::npos) << refused.errors;
}

TEST_F(RenderInputs, InterruptionWhileReadingStopsAtOnce) {
    // Standard input from a FIFO the test keeps open: the reading waits for more bytes.
    const std::string fifo = logs.file("input");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // O_RDWR opens the FIFO on Linux without waiting for a reader, and this descriptor keeps a
    // writer present, so the program's reads block instead of seeing end of file.
    const int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    RenderProcess process({"-", "-o", "out.wav"}, work.path(), logs.path(), fifo);
    const Bytes start = midibytes::header(0, 1, 96);
    ASSERT_EQ(write(writer, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // Once the bytes are taken, the program is reading (and catching signals).
    int waiting = 1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waiting > 0 && std::chrono::steady_clock::now() < giveUp) {
        ioctl(writer, FIONREAD, &waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // SIGINT while the read is blocked must give exit 130, a message saying where it stopped, and
    // no output file.
    process.signal(SIGINT);
    const RenderRun result = process.wait();
    close(writer);
    EXPECT_EQ(result.exitCode, 130) << result.errors;
    EXPECT_NE(result.errors.find("interrupted while reading standard input"), std::string::npos)
        << result.errors;
    EXPECT_TRUE(work.names().empty());
}

// 4.5 s at 44100 Hz is 198450 frames and 50 ms is 2205, so the file has 200655 frames. Its length
// follows the End-of-Track, well past the note's release.
TEST_F(RenderInputs, LengthRunsToEndOfTrackThenFiftyMillisecondsOfSilence) {
    // A half-second note and an End-of-Track four seconds later: 4.5 s, then the silence.
    midibytes::save(
        work.file("late-end.mid"),
        midibytes::file(0, 96, {{0, 0x90, 60, 100, 96, 0x80, 60, 64, 0x86, 0x00, 0xFF, 0x2F, 0}}));
    const RenderRun result = run({"late-end.mid", "-o", "end.wav", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(readWav(work.file("end.wav")).left.size(), 198450u + 2205u);
}

// The same file rendered with blocks of 512, 1, 7 and 8192 frames must give byte-identical WAV
// files; the first render is the reference and must last more than half a second.
TEST_F(RenderInputs, EveryBlockSizeGivesTheSameFile) {
    // A held note: the sound starts with a zero sample, which once ended one-frame blocks.
    midibytes::save(work.file("held.mid"),
                    midibytes::file(0, 96, {{0, 0x90, 60, 100, 96, 0x80, 60, 64}}));
    std::string reference;
    for (const char* block : {"512", "1", "7", "8192"}) {
        SCOPED_TRACE(block);
        const RenderRun result = run({"held.mid", "-o", "held.wav", "-f", "--block", block, "-q"});
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        const std::string bytes = fileBytes(work.file("held.wav"));
        // The first block size sets the reference; every later render is compared with it.
        if (reference.empty()) {
            reference = bytes;
            EXPECT_GT(readWav(work.file("held.wav")).left.size(), 22050u);
        }
        EXPECT_TRUE(bytes == reference);
    }
}
