// plomtrill-render run as a process: its WAV files against the host harness driven with
// the same events, the tail rule, refusals, failures, bad command lines, the demo and
// interruption.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "host/plugin_host.h"
#include "tests/tools/fixture_events.h"
#include "tests/tools/midi_bytes.h"
#include "tests/tools/render_program.h"
#include "tests/tools/scratch_folder.h"
#include "tests/tools/wav_file.h"

namespace {

// Both channels of a render, shaped like Wav's left and right so firstDifference can compare them
// directly.
struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// What a host hears from the plug-in with these messages at these times: the reference the
// renderer must reproduce. Driven directly through the harness, block by block.
// A program switch the harness makes before the block starting at frame.
struct Switch {
    // Takes effect only when equal to the first frame of a block; harnessRender never applies a
    // switch at any other frame.
    std::size_t frame;
    // Sent as the value of effSetProgram.
    int program;
};

// Loads the default plug-in, starts it with rate, block and program, then renders frames frames in
// blocks of block, the last block shorter when frames is not a multiple of block. Each message
// goes into the block holding its rounded frame, at its offset within that block. For example,
// 0.25 s at 44100 Hz is frame 11025; with block 512 it lands in the block starting at 10752, at
// offset 273.
Stereo harnessRender(const std::vector<fixtures::TimedMessage>& messages, int rate, int block,
                     std::optional<int> program, std::size_t frames,
                     const std::vector<Switch>& switches = {}) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error);
    // On a load failure the test is marked failed and empty channels come back, which differ in
    // size from any WAV, so firstDifference reports 0.
    if (!plugin) {
        ADD_FAILURE() << error;
        return {};
    }
    plugin->start(static_cast<float>(rate), block, program);
    Stereo out;
    // Reused for every block; after each render call their contents are appended to out.
    std::vector<float> left, right;
    // start advances by whole blocks, and end clamps the last block to frames.
    for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(block)) {
        const std::size_t end = std::min(frames, start + static_cast<std::size_t>(block));
        // Switches are dispatched before the block's MIDI is sent, so that block's events already
        // play on the new program.
        for (const Switch& s : switches)
            if (s.frame == start) plugin->dispatch(effSetProgram, 0, s.program);
        std::vector<host::MidiMessage> events;
        for (const auto& m : messages) {
            // The time is rounded to the nearest frame; a message whose frame is at or beyond
            // frames is never sent.
            const auto frame = static_cast<std::size_t>(std::llround(m.seconds * rate));
            if (frame >= start && frame < end)
                events.push_back(
                    {static_cast<VstInt32>(frame - start), m.status, m.data1, m.data2});
        }
        // Blocks without events make no sendMidi call.
        if (!events.empty()) plugin->sendMidi(events);
        plugin->render(static_cast<VstInt32>(end - start), left, right);
        out.left.insert(out.left.end(), left.begin(), left.end());
        out.right.insert(out.right.end(), right.begin(), right.end());
    }
    // effMainsChanged with 0 is the VST 2 call that switches the plug-in off; it is made before
    // plugin goes out of scope.
    plugin->dispatch(effMainsChanged, 0, 0);
    return out;
}

// Returns -1 when the vectors hold the same bits, otherwise the index of the first differing
// sample, and 0 when the sizes differ. memcmp compares bit patterns, so 0.0f and -0.0f count as
// different.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
    return -1;
}

// True when every sample in [from, to) is exactly zero; the caller must keep both bounds within
// samples.
bool silent(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    return std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(from),
                       samples.begin() + static_cast<std::ptrdiff_t>(to),
                       [](float x) { return x == 0.0f; });
}

// Largest absolute value in [from, to). The loop also stops at the vector's end, so a range past
// it measures only what exists, and an empty range gives 0.
double peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double most = 0.0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i)
        most = std::max(most, std::fabs(static_cast<double>(samples[i])));
    return most;
}

} // namespace

// run(), work, logs and joined() come from RenderProgramTest; this subclass only names the test
// group.
class RenderProgram : public RenderProgramTest {};

// Each fixture is rendered to a float WAV and compared bit for bit with harnessRender, using the
// same messages, rate, block and program over the WAV's own length. Block sizes that do not divide
// the rate, such as 333 or 100, must still match exactly.
TEST_F(RenderProgram, FilesSoundExactlyAsTheHarnessPlaysTheirEvents) {
    struct Case {
        const fixtures::MidiFixture* fixture;
        std::vector<std::string> options;
        int rate;
        int block;
        std::optional<int> program;
    };
    const Case cases[] = {
        {&fixtures::kSimple, {}, 44100, 512, std::nullopt},
        {&fixtures::kSimple, {"-p", "2", "--block", "333"}, 44100, 333, 2},
        {&fixtures::kTempoChanges, {"--rate", "48000", "--block", "100"}, 48000, 100, std::nullopt},
        {&fixtures::kTempoChanges, {"--block", "8192", "-p", "1"}, 44100, 8192, 1},
        {&fixtures::kThreeTracks, {"--block", "64"}, 44100, 64, std::nullopt},
    };
    for (const Case& c : cases) {
        // --force lets each case overwrite the out.wav left by the case before.
        std::vector<std::string> arguments = {fixtures::path(c.fixture->file), "-o", "out.wav",
                                              "--force"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Prefixes every failure inside this iteration with its command line.
        SCOPED_TRACE(joined(arguments));
        const RenderRun result = run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        // Not a terminal: no progress bar, just the summary line; no pitch warning at any rate.
        EXPECT_EQ(result.errors.find('\r'), std::string::npos);
        // rfind with position 0 matches only at the start, so standard error must begin with the
        // summary.
        EXPECT_EQ(result.errors.rfind("plomtrill-render: wrote out.wav", 0), 0u) << result.errors;
        // Exactly one newline, so the summary is the only line written.
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;

        const Wav wav = readWav(work.file("out.wav"));
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Tail: it ends on 50 ms of silence, the frame before them still sounding.
        const auto silence = static_cast<std::size_t>(std::llround(0.05 * c.rate));
        ASSERT_GT(wav.left.size(), silence);
        const std::size_t end = wav.left.size();
        EXPECT_TRUE(silent(wav.left, end - silence, end) && silent(wav.right, end - silence, end));
        // The one frame just before the silence must be nonzero on some side, so the silence
        // begins where the sound stops and the tail is no longer than 50 ms.
        EXPECT_GT(std::max(peak(wav.left, end - silence - 1, end - silence),
                           peak(wav.right, end - silence - 1, end - silence)),
                  0.0);

        const Stereo expected =
            harnessRender(c.fixture->messages, c.rate, c.block, c.program, wav.left.size());
        EXPECT_EQ(firstDifference(wav.left, expected.left), -1);
        EXPECT_EQ(firstDifference(wav.right, expected.right), -1);
    }
}

TEST_F(RenderProgram, ProgramChangesInTheFileSwitchAtTheirFrame) {
    // 96 pulses a quarter at 120 beats a minute: 48 pulses are a quarter of a second. A note
    // on program 1 (chosen with -p), a switch to program 2 at 0.5 s and a second note there.
    const midibytes::Bytes track = {0,    0x90, 60,  100, 48,   0x80, 60, 64, 48,   0xC0, 2, 0,
                                    0x90, 64,   100, 48,  0x80, 64,   64, 0,  0xFF, 0x2F, 0};
    midibytes::save(work.file("programs.mid"), midibytes::file(0, 96, {track}));
    const RenderRun result =
        run({"programs.mid", "-o", "p.wav", "-p", "1", "--block", "2205", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const Wav wav = readWav(work.file("p.wav"));
    const std::vector<fixtures::TimedMessage> messages = {
        {0.0, 0x90, 60, 100}, {0.25, 0x80, 60, 64}, {0.5, 0x90, 64, 100}, {0.75, 0x80, 64, 64}};
    // 0.5 s at 44100 Hz is frame 22050, exactly the start of the eleventh block of 2205 frames,
    // the only kind of frame at which harnessRender applies a switch.
    const Stereo expected = harnessRender(messages, 44100, 2205, 1, wav.left.size(), {{22050, 2}});
    EXPECT_EQ(firstDifference(wav.left, expected.left), -1);
    EXPECT_EQ(firstDifference(wav.right, expected.right), -1);
    // Not the same as staying on program 1.
    const Stereo unswitched = harnessRender(messages, 44100, 2205, 1, wav.left.size());
    EXPECT_NE(firstDifference(wav.left, unswitched.left), -1);
}

TEST_F(RenderProgram, TempoChangesStartEachNoteAtItsFrame) {
    // The sounds begin with one zero sample, so a note starting at frame f is first heard
    // at f + 1; before that, since the previous note's fade ended, all is silent.
    const RenderRun result =
        run({fixtures::path(fixtures::kTempoChanges.file), "-o", "t.wav", "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, ""); // -q
    const Wav wav = readWav(work.file("t.wav"));
    // Where the previous note-off's release ends. Silence is checked from there up to the next
    // note's first sounding frame, from frame 0 before any note-off.
    std::size_t quietFrom = 0;
    for (const auto& m : fixtures::kTempoChanges.messages) {
        const auto frame = static_cast<std::size_t>(std::llround(m.seconds * 44100));
        if (m.status == 0x80) {
            quietFrom = frame + 1334; // the release's length
            continue;
        }
        // frame + 1 must lie inside the file for the note's first sound to be checked.
        ASSERT_LT(frame + 1, wav.left.size());
        EXPECT_TRUE(silent(wav.left, quietFrom, frame + 1))
            << "before the note at " << m.seconds << " s";
        EXPECT_NE(wav.left[frame + 1], 0.0f) << "note at " << m.seconds << " s";
    }
}

// Without --force an existing output is refused with exit 2; its contents stay unchanged and no
// other file appears. With --force the file is replaced, and the folder still holds only that one
// file.
TEST_F(RenderProgram, ExistingOutputIsKeptUnlessForced) {
    const std::string out = work.file("taken.wav");
    std::ofstream(out) << "keep me";
    const RenderRun refused = run({fixtures::path(fixtures::kSimple.file), "-o", "taken.wav"});
    // A refusal of an existing output counts as a failure (2), not as a bad command line (1).
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.errors.rfind("plomtrill-render: ", 0), 0u) << refused.errors;
    EXPECT_NE(refused.errors.find("--force"), std::string::npos) << refused.errors;
    std::ifstream kept(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()),
              "keep me");
    // work.names() lists the whole folder, so any temporary file left behind would fail this.
    EXPECT_EQ(work.names(), (std::vector<std::string>{"taken.wav"}));

    const RenderRun forced =
        run({fixtures::path(fixtures::kSimple.file), "-o", "taken.wav", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.errors;
    EXPECT_GT(readWav(out).left.size(), 0u);
    EXPECT_EQ(work.names(), (std::vector<std::string>{"taken.wav"}));
}

TEST_F(RenderProgram, FailuresExitTwoAndLeaveNoFileBehind) {
    std::ofstream(work.file("text.mid")) << "MThd? no, just text";
    std::ifstream good(fixtures::path(fixtures::kSimple.file), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(good), std::istreambuf_iterator<char>()};
    std::ofstream(work.file("cut.mid"), std::ios::binary) << bytes.substr(0, 30);
    std::filesystem::create_directory(work.file("folder.mid"));
    // The complete folder listing expected after every case, in alphabetical order.
    const std::vector<std::string> inputs = {"cut.mid", "folder.mid", "text.mid"};
    const std::string simple = fixtures::path(fixtures::kSimple.file);

    struct Case {
        std::vector<std::string> arguments;
        const char* named; // what the message must name
    };
    // The last two cases fail at the output: a path through folders that do not exist, and an
    // existing directory that --force must not replace.
    const Case cases[] = {
        {{"missing.mid", "-o", "out.wav"}, "missing.mid"},
        {{"text.mid", "-o", "out.wav"}, "text.mid"},
        {{"cut.mid", "-o", "out.wav"}, "cut.mid"},
        {{"folder.mid", "-o", "out.wav"}, "folder.mid"},
        {{simple, "-o", "out.wav", "--plugin", "no-such-plugin.so"}, "no-such-plugin.so"},
        {{simple, "-o", "out.wav", "--plugin", "text.mid"}, "text.mid"},
        {{simple, "-o", "no/such/folder/out.wav"}, "no/such/folder/out.wav"},
        {{simple, "-o", "folder.mid", "--force"}, "folder.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const RenderRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.errors;
        EXPECT_EQ(result.errors.rfind("plomtrill-render: ", 0), 0u) << result.errors;
        EXPECT_NE(result.errors.find(c.named), std::string::npos) << result.errors;
        EXPECT_EQ(work.names(), inputs);
    }
}

// Each command line is refused by the parser, giving exit 1 rather than the 2 of a failed render.
// The message carries the program-name prefix, and no file is created in the work folder.
TEST_F(RenderProgram, BadCommandLinesExitOne) {
    const std::string simple = fixtures::path(fixtures::kSimple.file);
    const std::vector<std::vector<std::string>> cases = {
        {simple, "-o", "out.wav", "--bogus"},
        {simple, "-o"},
        {simple},
        {},
        {simple, "-o", "out.wav", "-p", "4"},
        {simple, "-o", "out.wav", "--program=-1"},
        {simple, "-o", "out.wav", "--block", "0"},
        {simple, "-o", "out.wav", "--block", "9000"},
        {simple, "-o", "out.wav", "--rate", "fast"},
        {simple, "-o", "out.wav", "--tail", "-2"},
        {simple, "-o", "out.wav", "--format", "8"},
        {simple, simple, "-o", "out.wav"},
        {"--demo", simple},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(joined(arguments));
        const RenderRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.errors;
        EXPECT_EQ(result.errors.rfind("plomtrill-render: ", 0), 0u) << result.errors;
        EXPECT_TRUE(work.names().empty());
    }
}

// Help and version go to standard output with exit 0; the version line is compared exactly,
// newline included.
TEST_F(RenderProgram, HelpAndVersionGoToStandardOutput) {
    const RenderRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "plomtrill-render 1.2.0\n");
    const RenderRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("Usage: plomtrill-render", 0), 0u);
}

// Checks each case's rate and sample format, then that all four sections have sound while staying
// below full scale.
TEST_F(RenderProgram, DemoPlaysEverySectionInStereo) {
    struct Case {
        std::vector<std::string> arguments;
        const char* file;
        int rate;
        int format;
    };
    const Case cases[] = {
        {{"--demo"}, "plomtrill-demo.wav", 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {{"--demo", "-p", "2", "-o", "two.wav", "--rate", "48000", "--format", "16"},
         "two.wav",
         48000,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {{"--demo", "-p", "3", "-o", "three.wav", "--format", "24"},
         "three.wav",
         44100,
         SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const RenderRun result = run(c.arguments);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        const Wav wav = readWav(work.file(c.file));
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.format, c.format);
        // Four sections of four seconds, each with sound; levels chosen to stay below full scale.
        ASSERT_GT(wav.left.size(), static_cast<std::size_t>(16 * c.rate));
        for (int section = 0; section < 4; ++section) {
            // Section s covers frames [4·s·rate, 4·(s+1)·rate); at 48000 Hz section 2 starts at
            // frame 384000.
            const auto from = static_cast<std::size_t>(section * 4 * c.rate);
            const double loudest =
                peak(wav.left, from, from + static_cast<std::size_t>(4 * c.rate));
            // Only the left channel is measured; for float output the right channel is shown to be
            // identical below.
            EXPECT_GT(loudest, 0.05) << "section " << section;
            EXPECT_LT(loudest, 1.0) << "section " << section;
        }
        // Both channels carry the same voices; PCM dither differs between them.
        if (c.format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT)) {
            EXPECT_EQ(firstDifference(wav.left, wav.right), -1);
        }
    }
}

// For each signal, the test waits up to 20 s for the render's temporary file to appear, then
// signals the process. The run must exit with 130, report that it was interrupted, and leave the
// work folder empty.
TEST_F(RenderProgram, InterruptionRemovesTheUnfinishedFile) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        // One frame per block at a high rate: long enough to be caught mid-way.
        RenderProcess process(
            {"--demo", "-o", "long.wav", "--block", "1", "--rate", "384000", "-q"}, work.path(),
            logs.path());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 2 ms until the first file appears or time runs out.
        while (work.names().empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(work.names().size(), 1u) << "no temporary file appeared";
        // The file being written has another name, so long.wav exists only once a render is
        // complete.
        EXPECT_NE(work.names()[0], "long.wav");
        process.signal(signalNumber);
        const RenderRun result = process.wait();
        EXPECT_EQ(result.exitCode, 130) << result.errors;
        EXPECT_NE(result.errors.find("interrupted"), std::string::npos) << result.errors;
        EXPECT_TRUE(work.names().empty());
    }
}
