// Where and how plomtrill-render writes: the same bytes from the same command in every
// format, symbolic links kept, FIFOs and standard output written as WAV streams instead of
// replaced, a full disk reported under the output's name, unknown types refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/tools/fixture_events.h"
#include "tests/tools/render_program.h"
#include "tests/tools/wav_file.h"

namespace fs = std::filesystem;

// Fixture for these tests. Each test gets fresh work and logs folders from RenderProgramTest, and
// simple is the kSimple fixture's path, always passed as the first argument.
class RenderOutputs : public RenderProgramTest {
  protected:
    const std::string simple = fixtures::path(fixtures::kSimple.file);
};

// Each output spec is rendered twice, more than a second apart, so the clock's seconds differ
// between the runs. Identical bytes show that nothing time-dependent reaches the file in any of
// WAV, FLAC, Ogg or AIFF.
TEST_F(RenderOutputs, SameCommandGivesTheSameBytesInEveryFormat) {
    const std::vector<std::vector<std::string>> outputs = {{"-o", "a.wav"},
                                                           {"-o", "a.wav", "--format", "24"},
                                                           {"-o", "a.wav", "--format", "16"},
                                                           {"-o", "a.flac"},
                                                           {"-o", "a.ogg"},
                                                           {"-o", "a.aiff"}};
    for (std::vector<std::string> arguments : outputs) {
        SCOPED_TRACE(joined(arguments));
        // The score goes first and "-f -q" last, so arguments[2] is always the output name. For
        // example, {"-o", "a.flac"} becomes {simple, "-o", "a.flac", "-f", "-q"}. The -f is needed
        // because the second run must overwrite the first run's file.
        arguments.insert(arguments.begin(), simple);
        arguments.insert(arguments.end(), {"-f", "-q"});
        ASSERT_EQ(run(arguments).exitCode, 0);
        const std::string first = fileBytes(work.file(arguments[2]));
        std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // a new time stamp
        ASSERT_EQ(run(arguments).exitCode, 0);
        EXPECT_TRUE(fileBytes(work.file(arguments[2])) == first);
        // readWav opens every one of these formats through libsndfile. More than 44100 frames in
        // the left channel shows that the render is not empty.
        EXPECT_GT(readWav(work.file(arguments[2])).left.size(), 44100u);
    }
}

// Without -f, an existing output behind a link is refused with exit 2 and the target keeps "old".
// With -f, the data goes through the link into store/song.wav and the link itself stays a link.
TEST_F(RenderOutputs, SymbolicLinkStaysAndItsTargetIsWritten) {
    fs::create_directory(work.file("store"));
    std::ofstream(work.file("store/song.wav")) << "old";
    fs::create_symlink("store/song.wav", work.file("link.wav"));
    const RenderRun refused = run({simple, "-o", "link.wav", "-q"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(fileBytes(work.file("store/song.wav")), "old");

    const RenderRun written = run({simple, "-o", "link.wav", "-q", "-f"});
    ASSERT_EQ(written.exitCode, 0) << written.errors;
    EXPECT_TRUE(fs::is_symlink(work.file("link.wav")));
    EXPECT_GT(readWav(work.file("store/song.wav")).left.size(), 44100u);
    // names() includes hidden entries, so this also shows that nothing extra was left beside the
    // link or in place of it.
    EXPECT_EQ(work.names(), (std::vector<std::string>{"link.wav", "store"}));
}

TEST_F(RenderOutputs, FifoAndStandardOutputGetWavStreamsOfTheSameSound) {
    ASSERT_EQ(run({simple, "-o", "file.wav", "-q"}).exitCode, 0);
    const Wav reference = readWav(work.file("file.wav"));

    // A FIFO is written through, not replaced: a reader on the other end gets the stream.
    ASSERT_EQ(mkfifo(work.file("pipe").c_str(), 0600), 0);
    std::string streamed;
    // Opening a FIFO for reading blocks until a writer opens it, so the read runs on its own
    // thread started before the program. fileBytes returns when the writer closes its end.
    std::thread reader([&] { streamed = fileBytes(work.file("pipe")); });
    const RenderRun toFifo = run({simple, "-o", "pipe", "-q"});
    // Should the program not have opened the FIFO, this lets the reader go.
    const int release = open(work.file("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    ASSERT_EQ(toFifo.exitCode, 0) << toFifo.errors;
    EXPECT_TRUE(fs::is_fifo(work.file("pipe")));
    // The stream is saved in logs rather than work, so the work folder keeps only what the program
    // made. readWav needs a path to read from.
    std::ofstream(logs.file("fifo.wav"), std::ios::binary) << streamed;
    const Wav fromFifo = readWav(logs.file("fifo.wav"));
    EXPECT_TRUE(fromFifo.left == reference.left && fromFifo.right == reference.right);
    // Without --format, the output is WAV with float samples, and the FIFO stream gets the same
    // type as a named file.
    EXPECT_EQ(fromFifo.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    // Standard output, here a file: the summary names it.
    const RenderRun toOutput = run({simple, "-o", "-", "--format", "16"});
    // "-o -" selects standard output, which RenderProcess sends to stdout.txt in logs. Without -q,
    // the summary on standard error says "wrote standard output".
    ASSERT_EQ(toOutput.exitCode, 0) << toOutput.errors;
    EXPECT_NE(toOutput.errors.find("wrote standard output"), std::string::npos);
    std::ofstream(logs.file("out16.wav"), std::ios::binary) << toOutput.output;
    ASSERT_EQ(run({simple, "-o", "file16.wav", "--format", "16", "-q"}).exitCode, 0);
    // The 16-bit stream on standard output must match, byte for byte, a 16-bit file written by
    // name.
    EXPECT_TRUE(fileBytes(logs.file("out16.wav")) == fileBytes(work.file("file16.wav")));
}

TEST_F(RenderOutputs, FullDiskNamesTheOutputAndLeavesNothing) {
    // The 20000-byte limit becomes RLIMIT_FSIZE in the child with SIGXFSZ ignored, so writes past
    // it fail with EFBIG, as on a full disk.
    const RenderRun result = run({simple, "-o", "out.wav"}, "/dev/null", 20000);
    EXPECT_EQ(result.exitCode, 2) << result.errors;
    // rfind with position 0 returns 0 only when the errors begin with this text, so this is a
    // prefix test.
    EXPECT_EQ(result.errors.rfind("plomtrill-render: cannot write out.wav: ", 0), 0u)
        << result.errors;
    // The message must name out.wav as given, never a name containing ".out.wav.", and the work
    // folder must end up empty.
    EXPECT_EQ(result.errors.find(".out.wav."), std::string::npos) << result.errors;
    EXPECT_TRUE(work.names().empty());
}

TEST_F(RenderOutputs, TypesComeFromTheExtension) {
    // An unknown extension exits with 1 and the message lists the known ones, such as .flac. FLAC
    // with --format float is refused with 1 as well, and neither run leaves a file.
    const RenderRun unknown = run({simple, "-o", "song.mp3"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.errors.find(".flac"), std::string::npos) << unknown.errors;
    const RenderRun floatFlac = run({simple, "-o", "song.flac", "--format", "float"});
    EXPECT_EQ(floatFlac.exitCode, 1);
    EXPECT_TRUE(work.names().empty());

    struct Case {
        const char* file;
        int format;
    };
    // The type follows the extension, and the match ignores case ("S.WAV"). ".aif" works as well
    // as ".aiff". FLAC gets 24-bit PCM by default, while AIFF and WAV get float.
    const Case cases[] = {{"s.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                          {"s.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          {"s.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                          {"S.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};
    for (const Case& c : cases) {
        ASSERT_EQ(run({simple, "-o", c.file, "-q"}).exitCode, 0) << c.file;
        EXPECT_EQ(readWav(work.file(c.file)).format, c.format) << c.file;
    }
}
