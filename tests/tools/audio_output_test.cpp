// The audio writer: sample conversion to 24 and 16 bits, reproducible dither, gain, level
// measurement, a destination that appears only when the file is complete, where paths
// lead, and the 4 GiB limit of the RIFF and AIFF sizes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>

#include "tests/tools/scratch_folder.h"
#include "tools/render/audio_output.h"

namespace fs = std::filesystem;

namespace {

// Builds a spec from rate, format and type, leaving every other field of OutputSpec at its
// default.
render::OutputSpec wanted(int rate, render::SampleFormat format,
                          render::FileType type = render::FileType::Wav) {
    render::OutputSpec s;
    s.sampleRate = rate;
    s.format = format;
    s.type = type;
    return s;
}

} // namespace

TEST(WavSamples, TwentyFourBitRoundsAndLimits) {
    struct Case {
        float sample;
        std::int32_t value; // 24-bit value, before the shift into the top bits
        bool clipped;
    };
    // 24-bit full scale is 8388608 steps: 0.5 gives 4194304, -1.0 gives -8388608, and 1.4 and -1.6
    // steps round to the nearest step, 1 and -2.
    const Case cases[] = {{0.0f, 0, false},
                          {0.5f, 4194304, false},
                          {-1.0f, -8388608, false},
                          {1.0f, 8388607, true}, // +1.0 is one step beyond the format
                          {3.0f, 8388607, true},
                          {-3.0f, -8388608, true},
                          {1.4f / 8388608.0f, 1, false},
                          {-1.6f / 8388608.0f, -2, false}};
    for (const Case& c : cases) {
        std::int64_t clipped = 0;
        // The result is the 24-bit value times 256, in the top three bytes of a 32-bit sample, and
        // each clipped sample adds one to the counter.
        EXPECT_EQ(render::quantise24(c.sample, clipped), c.value * 256) << c.sample;
        EXPECT_EQ(clipped, c.clipped ? 1 : 0) << c.sample;
    }
}

TEST(WavSamples, SixteenBitDitherIsTriangularAndReproducible) {
    // Two dithers built alike must give the same values sample for sample, so the noise is
    // reproducible from construction.
    render::Dither16 first, second;
    std::map<int, int> histogram;
    std::int64_t clipped = 0;
    double sum = 0.0;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        // 0.25 × 32768 = 8192, so the value lies exactly on a step and any other result comes from
        // the dither.
        const int value = first.quantise(0.25f, clipped); // exactly 8192 steps
        EXPECT_EQ(value, second.quantise(0.25f, clipped)) << "sample " << i;
        ++histogram[value];
        sum += value;
    }
    EXPECT_EQ(clipped, 0);
    // ±1 step of triangular noise: only the neighbours, about 1/8 of the time each.
    ASSERT_EQ(histogram.size(), 3u);
    EXPECT_EQ(histogram.begin()->first, 8191);
    EXPECT_EQ(histogram.rbegin()->first, 8193);
    // With 1/8 on each neighbour, the middle value takes 3/4 of the draws.
    EXPECT_NEAR(histogram[8192] / double(count), 0.75, 0.02);
    // A mean of 8192 shows that the dither adds no offset.
    EXPECT_NEAR(sum / count, 8192.0, 0.02);

    render::Dither16 dither;
    std::int64_t loud = 0;
    // Out-of-range input clips to the 16-bit limits, and both clipped samples are counted.
    EXPECT_EQ(dither.quantise(2.0f, loud), 32767);
    EXPECT_EQ(dither.quantise(-2.0f, loud), -32768);
    EXPECT_EQ(loud, 2);
}

TEST(WavSamples, SixteenBitBlocksEqualSampleBySample) {
    // Values at every edge of the conversion: NaN, infinities, the clipping limits and the
    // rounding boundaries, beside ordinary music; frame counts around the runs of 512 draws
    // the block conversion makes at once, odd and even.
    const float edges[] = {0.0f,
                           -0.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1.0f,
                           -1.0f,
                           32767.0f / 32768.0f,
                           -32768.5f / 32768.0f,
                           -32769.5f / 32768.0f,
                           1e10f,
                           -1e10f,
                           -70000.0f,
                           0.5f / 32768.0f,
                           -0.5f / 32768.0f,
                           std::numeric_limits<float>::denorm_min()};
    // A frame is a left and a right sample, so 256 frames are 512 samples; 255, 256 and 257 sit at
    // one run's edge, and 4097 spans eight runs and one sample.
    for (const std::size_t frames : {1u, 2u, 7u, 255u, 256u, 257u, 512u, 1000u, 4097u}) {
        SCOPED_TRACE(frames);
        std::vector<float> left(frames), right(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            // Every third left sample and every fifth right sample, offset by one, is an edge
            // value; the rest are sines, and the cosine times 1.1 also clips now and then.
            left[i] = i % 3 == 0 ? edges[i % std::size(edges)] : std::sin(0.01f * i) * 0.9f;
            right[i] = i % 5 == 1 ? edges[(i + 7) % std::size(edges)] : std::cos(0.03f * i) * 1.1f;
        }
        render::Dither16 bySample, byBlock;
        std::int64_t clippedBySample = 0, clippedByBlock = 0;
        // Two blocks: the generator carries on from one to the next alike.
        for (int block = 0; block < 2; ++block) {
            // Expected values are interleaved left then right, the layout quantiseFrames writes
            // into 2 × frames samples.
            std::vector<std::int16_t> expected, got(2 * frames);
            for (std::size_t i = 0; i < frames; ++i) {
                expected.push_back(bySample.quantise(left[i], clippedBySample));
                expected.push_back(bySample.quantise(right[i], clippedBySample));
            }
            byBlock.quantiseFrames(left.data(), right.data(), frames, got.data(), clippedByBlock);
            ASSERT_EQ(got, expected) << "block " << block;
        }
        // Clip counts add up over both blocks and must agree too.
        EXPECT_EQ(clippedByBlock, clippedBySample);
    }
}

TEST(WavOutput, FloatFileKeepsEverySampleAndAppearsOnlyOnCommit) {
    ScratchFolder folder;
    const std::string path = folder.file("out.wav");
    std::string error;
    auto output =
        render::AudioOutput::create(path, wanted(22050, render::SampleFormat::Float32), error);
    ASSERT_NE(output, nullptr) << error;
    // -1.5 and 2.0 lie past full scale, and -0.0 and 1e-30 test that a float file stores samples
    // unchanged.
    const std::vector<float> left = {0.0f, 0.5f, -1.5f, 1e-30f};
    const std::vector<float> right = {1.0f, -0.25f, 2.0f, -0.0f};
    ASSERT_TRUE(output->write(left.data(), right.data(), left.size(), error)) << error;
    // Until commit, samples go to a temporary file in the destination's own folder, and the
    // destination itself does not exist.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::path(output->temporaryPath()).parent_path(), fs::path(path).parent_path());
    EXPECT_TRUE(fs::exists(output->temporaryPath()));
    ASSERT_TRUE(output->commit(error)) << error;
    // After commit the folder holds only the destination; the temporary file is gone.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.wav"}));

    // Levels are measured as samples are written: the peak is the largest magnitude, 2.0, and only
    // -1.5 and 2.0 count as over full scale, not 1.0 itself.
    EXPECT_EQ(output->levels().peak, 2.0);
    EXPECT_EQ(output->levels().overFullScale, 2);
    EXPECT_EQ(output->levels().frames, 4);

    SF_INFO info{};
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                           sf_close);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> frames(8);
    EXPECT_EQ(sf_readf_float(file.get(), frames.data(), 4), 4);
    for (std::size_t i = 0; i < 4; ++i) {
        // Compared as bytes, so -0.0 and 1e-30 must come back bit for bit.
        EXPECT_EQ(std::memcmp(&frames[2 * i], &left[i], sizeof(float)), 0) << i;
        EXPECT_EQ(std::memcmp(&frames[2 * i + 1], &right[i], sizeof(float)), 0) << i;
    }
}

TEST(WavOutput, AbandonedFileLeavesNothingAndCommitReplacesAnOldFile) {
    ScratchFolder folder;
    const std::string path = folder.file("song.wav");
    std::ofstream(path) << "old";
    std::string error;
    const float zero = 0.0f;
    {
        auto output =
            render::AudioOutput::create(path, wanted(44100, render::SampleFormat::Pcm16), error);
        ASSERT_NE(output, nullptr) << error;
        ASSERT_TRUE(output->write(&zero, &zero, 1, error));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"song.wav"}));
    // The old three-byte file is untouched and no temporary file is left.
    EXPECT_EQ(fs::file_size(path), 3u);

    auto output =
        render::AudioOutput::create(path, wanted(44100, render::SampleFormat::Pcm24), error);
    ASSERT_NE(output, nullptr) << error;
    ASSERT_TRUE(output->write(&zero, &zero, 1, error));
    ASSERT_TRUE(output->commit(error)) << error;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"song.wav"}));
    // A real header and one frame of samples now replace the three bytes of the old file.
    EXPECT_GT(fs::file_size(path), 40u);
}

TEST(WavOutput, MissingFolderIsAnError) {
    ScratchFolder folder;
    std::string error;
    EXPECT_EQ(render::AudioOutput::create(folder.file("no/such/folder.wav"),
                                          wanted(44100, render::SampleFormat::Float32), error),
              nullptr);
    // The error carries the system's own text for the missing folder.
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(AudioOutput, GainScalesEverySampleBeforeConversion) {
    ScratchFolder folder;
    const std::string path = folder.file("gain.wav");
    render::OutputSpec s = wanted(44100, render::SampleFormat::Float32);
    s.gain = 0.3;
    std::string error;
    auto output = render::AudioOutput::create(path, s, error);
    ASSERT_NE(output, nullptr) << error;
    const std::vector<float> left = {1.0f, -0.7f, 3.0f};
    const std::vector<float> right = {0.1f, 0.0f, -2.5f};
    ASSERT_TRUE(output->write(left.data(), right.data(), 3, error)) << error;
    ASSERT_TRUE(output->commit(error)) << error;
    // The peak is measured after the gain: 3.0 × 0.3 as a float.
    EXPECT_EQ(output->levels().peak, static_cast<double>(static_cast<float>(3.0 * 0.3)));

    SF_INFO info{};
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info),
                                                           sf_close);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(6);
    ASSERT_EQ(sf_readf_float(file.get(), frames.data(), 3), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        // Expected values are computed in double and rounded once to float, so the gain must be
        // applied the same way.
        EXPECT_EQ(frames[2 * i], static_cast<float>(static_cast<double>(left[i]) * 0.3)) << i;
        EXPECT_EQ(frames[2 * i + 1], static_cast<float>(static_cast<double>(right[i]) * 0.3)) << i;
    }
}

TEST(AudioOutput, RendersThatMayPassFourGibibytes) {
    ScratchFolder folder;
    // 2^32 / 8 = 536870912 frames of two 4-byte floats fill exactly 4 GiB; one more frame passes
    // it.
    const std::int64_t beyond = (std::int64_t{1} << 32) / 8 + 1; // float stereo frames
    std::string error;
    // AIFF has no larger sizes: refused before a byte is written.
    render::OutputSpec aiff = wanted(384000, render::SampleFormat::Float32, render::FileType::Aiff);
    aiff.mostFrames = beyond;
    // mostFrames declares the longest possible render, so the limit is checked before any file is
    // made.
    EXPECT_EQ(render::AudioOutput::create(folder.file("long.aiff"), aiff, error), nullptr);
    EXPECT_NE(error.find("4 GiB"), std::string::npos) << error;
    EXPECT_TRUE(folder.names().empty());

    // WAV switches to RF64, which comes out as a plain WAV when the render stays short.
    render::OutputSpec wav = wanted(384000, render::SampleFormat::Float32);
    wav.mostFrames = beyond;
    auto output = render::AudioOutput::create(folder.file("long.wav"), wav, error);
    ASSERT_NE(output, nullptr) << error;
    const float one = 0.5f;
    ASSERT_TRUE(output->write(&one, &one, 1, error));
    ASSERT_TRUE(output->commit(error)) << error;
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(
        sf_open(folder.file("long.wav").c_str(), SFM_READ, &info), sf_close);
    ASSERT_NE(file, nullptr);
    // Only one frame was written, so the file stays small.
    EXPECT_EQ(info.frames, 1);
    std::ifstream in(folder.file("long.wav"), std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // The first four bytes are "RIFF", not "RF64", because the render stayed small.
    EXPECT_EQ(std::string(magic, 4), "RIFF");
}

TEST(AudioOutput, PathsLeadToFilesLinkTargetsOrStreams) {
    ScratchFolder folder;
    fs::create_directory(folder.file("real"));
    // The link's relative target is resolved from the link's own folder, and chain.wav is a link
    // to that link.
    fs::create_symlink("real/song.wav", folder.file("link.wav"));
    fs::create_symlink(folder.file("link.wav"), folder.file("chain.wav"));
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        render::Destination kind;
        std::string resolved;
    };
    const Case cases[] = {
        {"-", render::Destination::StandardOutput, "-"},
        {"/dev/null", render::Destination::Stream, "/dev/null"},
        {folder.file("pipe"), render::Destination::Stream, folder.file("pipe")},
        {folder.file("new.wav"), render::Destination::File, folder.file("new.wav")},
        {folder.file("link.wav"), render::Destination::File, folder.file("real/song.wav")},
        {folder.file("chain.wav"), render::Destination::File, folder.file("real/song.wav")},
    };
    for (const Case& c : cases) {
        std::string resolved;
        // resolved receives the path the destination finally leads to, with every link followed.
        EXPECT_EQ(render::destinationOf(c.path, resolved), c.kind) << c.path;
        EXPECT_EQ(resolved, c.resolved) << c.path;
    }
}

TEST(AudioOutput, TypesComeFromTheNameAndTakeTheirFormats) {
    struct Case {
        const char* name;
        bool known;
        render::FileType type;
    };
    const Case cases[] = {{"a.wav", true, render::FileType::Wav},
                          {"b.WAV", true, render::FileType::Wav},
                          {"c.flac", true, render::FileType::Flac},
                          {"d.ogg", true, render::FileType::Ogg},
                          {"e.aiff", true, render::FileType::Aiff},
                          {"f.aif", true, render::FileType::Aiff},
                          {"g.mp3", false, render::FileType::Wav},
                          {"dir.wav/song", false, render::FileType::Wav},
                          {"noextension", false, render::FileType::Wav}};
    for (const Case& c : cases) {
        render::FileType type = render::FileType::Wav;
        // For an unknown name the type is left unchecked.
        EXPECT_EQ(render::typeFromName(c.name, type), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(type, c.type) << c.name;
        }
    }
    using F = render::SampleFormat;
    render::SampleFormat format = F::Float32;
    std::string error;
    // With no format asked for, FLAC takes Pcm24.
    EXPECT_TRUE(render::formatForType(render::FileType::Flac, std::nullopt, format, error));
    EXPECT_EQ(format, F::Pcm24);
    // FLAC refuses Float32 and Ogg refuses Pcm16, while AIFF accepts Pcm16 and sets it.
    EXPECT_FALSE(render::formatForType(render::FileType::Flac, F::Float32, format, error));
    EXPECT_FALSE(render::formatForType(render::FileType::Ogg, F::Pcm16, format, error));
    EXPECT_TRUE(render::formatForType(render::FileType::Aiff, F::Pcm16, format, error));
    EXPECT_EQ(format, F::Pcm16);
}

TEST(AudioOutput, AStreamOfAnotherTypeIsRefusedBeforeItIsOpened) {
    // Opening a FIFO waits for a reader; there is none here, so a refusal that came after
    // the opening would hang this test.
    ScratchFolder folder;
    // A FIFO whose name gives it a FLAC type.
    ASSERT_EQ(mkfifo(folder.file("pipe.flac").c_str(), 0600), 0);
    render::OutputSpec flac;
    flac.type = render::FileType::Flac;
    flac.format = render::SampleFormat::Pcm24;
    std::string error;
    // The refusal comes before the FIFO is opened, so the test returns at once.
    EXPECT_EQ(render::AudioOutput::create(folder.file("pipe.flac"), flac, error), nullptr);
    EXPECT_NE(error.find("only WAV can be written to a stream"), std::string::npos) << error;
}
