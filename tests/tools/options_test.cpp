// The command-line parser: defaults, every option's accepted forms, and the errors that
// make plomtrill-render exit with status 1.
#include <gtest/gtest.h>

#include "tools/render/options.h"

using render::parseOptions;
using render::SampleFormat;

// The smallest valid command line: besides inputs and output, every field asserted below is the
// parser's default, and an empty error string is how parseOptions reports success.
TEST(RenderOptions, DefaultsNeedOnlyAnInputAndAnOutput) {
    const auto parsed = parseOptions({"song.mid", "-o", "song.wav"});
    // ASSERT stops the test here, so a failed parse is reported once instead of again for every
    // field below.
    ASSERT_EQ(parsed.error, "");
    const render::Options& o = parsed.options;
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"song.mid"}));
    EXPECT_EQ(o.output, "song.wav");
    EXPECT_FALSE(o.program.has_value()); // no effSetProgram unless asked
    EXPECT_EQ(o.blockSize, 512);
    EXPECT_EQ(o.sampleRate, 44100);
    EXPECT_FALSE(o.format.has_value()); // the file type decides
    EXPECT_EQ(o.tailSeconds, 5.0);
    EXPECT_FALSE(o.force || o.quiet || o.demo);
    EXPECT_EQ(o.plugin, "");
}

// One line mixes every form: --name=value, a short option with its value attached as in -p3,
// --name followed by a separate value, and a bare flag. The "--" ends option parsing, so
// "-odd.mid" becomes an input; without it, it would parse as -o with the attached value dd.mid.
TEST(RenderOptions, EveryOptionInItsLongShortAndAttachedForms) {
    const auto parsed =
        parseOptions({"--output=a.wav", "-p3", "--block", "8192", "--rate=48000", "--format", "16",
                      "--tail", "0.25", "--force", "-q", "--plugin", "x.so", "--", "-odd.mid"});
    ASSERT_EQ(parsed.error, "");
    const render::Options& o = parsed.options;
    EXPECT_EQ(o.output, "a.wav");
    EXPECT_EQ(o.program, 3);
    EXPECT_EQ(o.blockSize, 8192);
    EXPECT_EQ(o.sampleRate, 48000);
    // --format 16 selects 16-bit integer samples and 24 selects Pcm24 below; other widths such as
    // 32 are errors in the bad cases.
    EXPECT_EQ(o.format, SampleFormat::Pcm16);
    EXPECT_EQ(o.tailSeconds, 0.25);
    EXPECT_TRUE(o.force && o.quiet);
    EXPECT_EQ(o.plugin, "x.so");
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"-odd.mid"})); // after "--" no options

    // --block=1 is accepted: 1 is the smallest block size, one above the 0 that fails in the error
    // cases.
    EXPECT_EQ(parseOptions({"-o", "b.wav", "--format=24", "--block=1", "in.mid"}).options.format,
              SampleFormat::Pcm24);
}

// --demo needs neither an input nor -o, and the output then defaults to plomtrill-demo.wav; -p and
// -o still apply on top of it.
TEST(RenderOptions, DemoNeedsNoInputAndHasADefaultOutput) {
    const auto plain = parseOptions({"--demo"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.options.output, "plomtrill-demo.wav");
    const auto chosen = parseOptions({"--demo", "-p", "2", "-o", "d.wav"});
    ASSERT_EQ(chosen.error, "");
    EXPECT_EQ(chosen.options.program, 2);
    EXPECT_EQ(chosen.options.output, "d.wav");
}

// --help and --version take precedence over any other problem on the line. An out-of-range --block
// or an unknown option still gives an empty error with the flag set, so the program can answer
// with help or its version instead of failing.
TEST(RenderOptions, HelpAndVersionAnswerWhateverElseIsWrong) {
    EXPECT_TRUE(parseOptions({"--block", "0", "--help"}).options.help);
    EXPECT_EQ(parseOptions({"--block", "0", "--help"}).error, "");
    EXPECT_TRUE(parseOptions({"--nonsense", "--version"}).options.version);
    EXPECT_EQ(parseOptions({"--nonsense", "--version"}).error, "");
}

// Each case pairs a bad command line with a piece of text its error must contain. The test checks
// that the message names the option or problem; searching the whole error leaves the wording
// around that piece free to change.
TEST(RenderOptions, BadCommandLinesNameTheirProblem) {
    struct Case {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    // Limits shown here: -p refuses 4, -1 and words, while 1 to 3 pass elsewhere. --block refuses
    // 0 and 8193 but accepts 8192. --rate refuses 100 and a value too large for any integer.
    // --tail refuses negatives and nan. A flag such as --force takes no =value. In combined short
    // flags like -qx, the unknown letter is named. Several inputs need -o ending in /, and two
    // inputs with one base name cannot share that folder.
    const Case cases[] = {
        {{"in.mid", "-o", "o.wav", "--loud"}, "--loud"},
        {{"in.mid", "-o", "o.wav", "-x"}, "-x"},
        {{"in.mid", "-o"}, "-o needs a value"},
        {{"in.mid", "-o", "o.wav", "--block"}, "--block needs a value"},
        {{"in.mid"}, "-o"},
        {{"-o", "o.wav"}, "MIDI file"},
        {{"a.mid", "b.mid", "-o", "o.wav"}, "-o FOLDER/"},
        {{"a.mid", "-o", "o.wav", "-o", "p.wav"}, "two outputs"},
        {{"a.mid", "dir/a.mid", "-o", "out/"}, "both write out/a.wav"},
        {{"-", "-o", "out/"}, "standard input"},
        {{"a.mid", "-o", "o.wav", "-g", "3", "--normalize"}, "--normalize"},
        {{"a.mid", "-o", "o.wav", "--normalize", "3"}, "--normalize"},
        {{"a.mid", "-o", "o.wav", "-g", "loud"}, "--gain"},
        {{"a.mid", "-o", "o.wav", "-qx"}, "-x"},
        {{"--demo", "a.mid"}, "--demo"},
        {{"in.mid", "-o", "o.wav", "-p", "4"}, "--program"},
        {{"in.mid", "-o", "o.wav", "-p", "-1"}, "--program"},
        {{"in.mid", "-o", "o.wav", "-p", "one"}, "--program"},
        {{"in.mid", "-o", "o.wav", "--block", "0"}, "--block"},
        {{"in.mid", "-o", "o.wav", "--block", "8193"}, "--block"},
        {{"in.mid", "-o", "o.wav", "--block", "64k"}, "--block"},
        {{"in.mid", "-o", "o.wav", "--block", ""}, "--block"},
        {{"in.mid", "-o", "o.wav", "--rate", "44.1k"}, "--rate"},
        {{"in.mid", "-o", "o.wav", "--rate", "100"}, "--rate"},
        {{"in.mid", "-o", "o.wav", "--rate", "99999999999999999999"}, "--rate"},
        {{"in.mid", "-o", "o.wav", "--format", "32"}, "--format"},
        {{"in.mid", "-o", "o.wav", "--tail", "-1"}, "--tail"},
        {{"in.mid", "-o", "o.wav", "--tail", "nan"}, "--tail"},
        {{"in.mid", "-o", "o.wav", "--force=yes"}, "--force"},
    };
    for (const Case& c : cases) {
        // The joined command line is built only for the failure message, because the loop has no
        // SCOPED_TRACE to say which case failed.
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        const auto parsed = parseOptions(c.arguments);
        // npos means the expected text is missing from the error; the streamed line and error
        // identify the failing case.
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos)
            << "command line: " << line << "\nerror: " << parsed.error;
    }
}

// Each long option, each short form with the comma that follows it in the help layout, the output
// extensions and the FOLDER/ form must appear. Searching "-o," rather than "-o" matters: "-o"
// alone is also found inside "--output", so it would pass even if -o were undocumented.
TEST(RenderOptions, HelpDocumentsEveryOption) {
    const std::string help = render::helpText();
    for (const char* option :
         {"--output", "-o,",      "--program", "-p,",    "--plugin",    "--block",   "--rate",
          "-r,",      "--format", "--gain",    "-g,",    "--normalize", "--tail",    "--force",
          "-f,",      "--demo",   "--quiet",   "-q,",    "--help",      "--version", "-V,",
          ".flac",    ".ogg",     ".aiff",     "FOLDER/"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(RenderOptions, ShortFormsCombineAndTakeValues) {
    const auto parsed = parseOptions({"-qfr", "48000", "-g-3.5", "-o", "x.flac", "in.mid"});
    ASSERT_EQ(parsed.error, "");
    const render::Options& o = parsed.options;
    EXPECT_TRUE(o.quiet && o.force);
    EXPECT_EQ(o.sampleRate, 48000);
    EXPECT_EQ(o.gainDb, -3.5);
    EXPECT_EQ(o.output, "x.flac");
    EXPECT_TRUE(parseOptions({"-V"}).options.version);
    EXPECT_EQ(parseOptions({"-g", "-6", "-o", "x.wav", "in.mid"}).options.gainDb, -6.0);
}

// --normalize takes the next argument as its level only when a number follows. Otherwise,
// including at the end of the line, the level is -1 dBFS and the next argument stays an input.
TEST(RenderOptions, NormalizeTakesALevelOnlyWhenOneFollows) {
    struct Case {
        std::vector<std::string> arguments;
        double level;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        {{"--normalize", "in.mid", "-o", "x.wav"}, -1.0, {"in.mid"}},
        {{"--normalize", "-3", "in.mid", "-o", "x.wav"}, -3.0, {"in.mid"}},
        {{"--normalize=-0.5", "in.mid", "-o", "x.wav"}, -0.5, {"in.mid"}},
        {{"in.mid", "-o", "x.wav", "--normalize"}, -1.0, {"in.mid"}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseOptions(c.arguments);
        // arguments[1] tells the cases apart in a failure message, since this loop has no trace
        // either.
        ASSERT_EQ(parsed.error, "") << c.arguments[1];
        EXPECT_EQ(parsed.options.normalizeDbfs, c.level) << c.arguments[1];
        EXPECT_EQ(parsed.options.inputs, c.inputs);
    }
}

// Several inputs are accepted when -o ends in /, which outputFolder() reports. outputInFolder
// keeps only the base name: .MID or .midi, in either case, is replaced by .wav, while any other
// extension is kept and .wav appended.
TEST(RenderOptions, SeveralInputsNeedAnOutputFolder) {
    const auto folder = parseOptions({"a.mid", "sub/b.MID", "c.midi", "-o", "out/"});
    ASSERT_EQ(folder.error, "");
    EXPECT_TRUE(folder.options.outputFolder());
    EXPECT_EQ(render::outputInFolder("out/", "sub/b.MID"), "out/b.wav");
    EXPECT_EQ(render::outputInFolder("out/", "c.midi"), "out/c.wav");
    EXPECT_EQ(render::outputInFolder("out/", "song.txt"), "out/song.txt.wav");
}
