// What users of plomtrill-render reach for: gain and peak normalisation, the count of the
// messages the instrument ignores, and several inputs rendered into one folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/tools/fixture_events.h"
#include "tests/tools/midi_bytes.h"
#include "tests/tools/render_program.h"
#include "tests/tools/wav_file.h"

class RenderFeatures : public RenderProgramTest {
  protected:
    // The simple fixture's path, the input of most renders here.
    const std::string simple = fixtures::path(fixtures::kSimple.file);
};

namespace {

// Largest absolute sample over both channels, widened to double so the comparisons below are not
// rounded.
double peakOf(const Wav& wav) {
    double most = 0.0;
    for (const std::vector<float>* side : {&wav.left, &wav.right})
        for (const float x : *side)
            most = std::max(most, std::fabs(static_cast<double>(x)));
    return most;
}

} // namespace

// Renders the same file four ways: plain, with -6.5 dB gain, normalised to -3 dBFS, and normalised
// with no level, which means -1 dBFS. Each scaled file must equal the plain one sample for sample,
// multiplied in double by its factor and then rounded to float. For example, -6.5 dB is
// 10^(-6.5/20) ≈ 0.473.
TEST_F(RenderFeatures, GainAndNormalizeScaleEverySample) {
    ASSERT_EQ(run({simple, "-o", "plain.wav", "-q"}).exitCode, 0);
    ASSERT_EQ(run({simple, "-o", "quiet.wav", "-q", "-g", "-6.5"}).exitCode, 0);
    ASSERT_EQ(run({simple, "-o", "norm.wav", "-q", "--normalize", "-3"}).exitCode, 0);
    ASSERT_EQ(run({simple, "-o", "norm1.wav", "-q", "--normalize"}).exitCode, 0);
    const Wav plain = readWav(work.file("plain.wav"));
    const double peak = peakOf(plain);
    // Because the peak exceeds 1, normalising here lowers the level, which tests the division by
    // the peak.
    ASSERT_GT(peak, 1.0); // the instrument does not limit its output
    struct Case {
        const char* file;
        double gain;
    };
    // Normalising uses a gain equal to the target's linear level divided by the plain peak, so the
    // loudest sample lands on the target; -3 dBFS ≈ 0.708.
    const Case cases[] = {{"quiet.wav", std::pow(10.0, -6.5 / 20.0)},
                          {"norm.wav", std::pow(10.0, -3.0 / 20.0) / peak},
                          {"norm1.wav", std::pow(10.0, -1.0 / 20.0) / peak}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Wav scaled = readWav(work.file(c.file));
        ASSERT_EQ(scaled.left.size(), plain.left.size());
        std::size_t differences = 0;
        for (std::size_t i = 0; i < plain.left.size(); ++i) {
            differences +=
                scaled.left[i] != static_cast<float>(static_cast<double>(plain.left[i]) * c.gain);
            differences +=
                scaled.right[i] != static_cast<float>(static_cast<double>(plain.right[i]) * c.gain);
        }
        EXPECT_EQ(differences, 0u);
    }
    // The normalised peak equals peak times the gain rounded to float, the same per-sample rule as
    // above.
    EXPECT_EQ(peakOf(readWav(work.file("norm.wav"))),
              static_cast<double>(static_cast<float>(peak * (std::pow(10.0, -3.0 / 20.0) / peak))));
}

// The summary names the input and counts, by kind, the messages in the file the instrument does
// not act on. With -qf, -q silences that summary and -f lets i.wav be overwritten.
TEST_F(RenderFeatures, SummaryCountsTheMessagesTheInstrumentIgnores) {
    const midibytes::Bytes track = {0, 0x90, 60, 100,  0, 0xB0, 7,  90, 0,    0xB0, 10, 64,
                                    0, 0xE0, 0,  0x50, 0, 0xD0, 30, 96, 0x80, 60,   0};
    midibytes::save(work.file("ignored.mid"), midibytes::file(0, 96, {track}));
    const RenderRun loud = run({"ignored.mid", "-o", "i.wav"});
    ASSERT_EQ(loud.exitCode, 0) << loud.errors;
    EXPECT_NE(loud.errors.find("ignored.mid: the instrument ignores 2 controller changes, 1 pitch "
                               "bend and 1 aftertouch message"),
              std::string::npos)
        << loud.errors;
    const RenderRun quiet = run({"ignored.mid", "-o", "i.wav", "-qf"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.errors;
    EXPECT_EQ(quiet.errors, "");
}

// Three inputs go into out/. The broken one is reported while the other two are still rendered;
// the run nevertheless exits 2 because one input failed.
TEST_F(RenderFeatures, SeveralInputsGiveOneFileEachAndFailIfAnyFails) {
    std::filesystem::create_directory(work.file("out"));
    std::ofstream(work.file("broken.mid")) << "not MIDI";
    const std::string threeTracks = fixtures::path(fixtures::kThreeTracks.file);
    const RenderRun result = run({simple, "broken.mid", threeTracks, "-o", "out/"});
    EXPECT_EQ(result.exitCode, 2) << result.errors;
    // Three lines: two "wrote" summaries and one error.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 3) << result.errors;
    EXPECT_NE(result.errors.find("wrote out/simple.wav"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("wrote out/three-tracks.wav"), std::string::npos);
    EXPECT_NE(result.errors.find("cannot read MIDI file broken.mid"), std::string::npos);
    // The first entry of out/ must be a .wav file; each output keeps its input's base name.
    EXPECT_EQ(std::vector<std::string>(
                  {std::filesystem::directory_iterator(work.file("out"))->path().extension()}),
              std::vector<std::string>{".wav"});
    EXPECT_GT(readWav(work.file("out/simple.wav")).left.size(), 0u);
    EXPECT_GT(readWav(work.file("out/three-tracks.wav")).left.size(), 0u);
}
