// plomtrill-render's files are the same bytes as the recorded ones: the demo phrase and the
// three-minute benchmark file at several rates, block sizes and sample formats. A change to
// the engine, the schedule, the block loop or the writer that moves one bit shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/render_program.h"
#include "tests/tools/wav_file.h"

namespace {

// FNV-1a over the file's bytes: enough to tell two renders apart, no library needed.
std::uint64_t fileHash(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct RecordedRender {
    std::vector<std::string> arguments; // the output file is out.wav
    std::size_t bytes;
    std::uint64_t hash;
};

// Recorded before the voice pool shared its release curves and before the renderer's speed
// work; the three-minute file's notes overlap in all 16 voices and release throughout.
const RecordedRender kRecorded[] = {
    {{"--demo"}, 5999504, 0x2dd2490f0f0bc35cull},
    {{"--demo", "-p", "2"}, 5999504, 0xf408f8817b0d8c9cull},
    {{"--demo", "-r", "384000"}, 52239808, 0xae4f432dd10c6c68ull},
    {{"--demo", "-r", "8000"}, 1088416, 0xc11fbb45809ff0e1ull},
    {{"--demo", "-r", "96000", "--block", "37"}, 13060024, 0x2cda467ab434af9full},
    {{"bench.mid", "--format", "16"}, 31760864, 0xab943b4d06f4a308ull},
    {{"bench.mid", "-r", "48000", "--format", "24"}, 51854444, 0xefb798834a8acd85ull},
};

class RenderReference : public RenderProgramTest {};

TEST_F(RenderReference, FilesAreTheRecordedBytes) {
    ASSERT_EQ(run({"--write-bench-midi", "bench.mid"}).exitCode, 0);
    for (const RecordedRender& recorded : kRecorded) {
        std::vector<std::string> arguments = recorded.arguments;
        SCOPED_TRACE(joined(arguments));
        arguments.insert(arguments.end(), {"-o", "out.wav", "-q", "-f"});
        const RenderRun rendered = run(arguments);
        ASSERT_EQ(rendered.exitCode, 0) << rendered.errors;
        const std::string bytes = fileBytes(work.file("out.wav"));
        EXPECT_EQ(bytes.size(), recorded.bytes);
        EXPECT_EQ(fileHash(bytes), recorded.hash);
    }
}

} // namespace
