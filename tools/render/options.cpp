// plomtrill-render's command-line parser: strict numbers, every error named, --help text.
#include "tools/render/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

// Whole-string integer in [low, high]; false for anything else.
bool parseInteger(const std::string& text, long low, long high, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0 ||
        parsed > kMaxTailSeconds)
        return false;
    value = parsed;
    return true;
}

bool parseFormat(const std::string& text, SampleFormat& format) {
    if (text == "float")
        format = SampleFormat::Float32;
    else if (text == "24")
        format = SampleFormat::Pcm24;
    else if (text == "16")
        format = SampleFormat::Pcm16;
    else
        return false;
    return true;
}

enum class Takes { Nothing, Value };

struct OptionName {
    const char* longName;
    char shortName; // 0 when the option has no short form
    Takes takes;
};

constexpr OptionName kOptionNames[] = {
    {"output", 'o', Takes::Value},
    {"program", 'p', Takes::Value},
    {"plugin", 0, Takes::Value},
    {"block", 0, Takes::Value},
    {"rate", 0, Takes::Value},
    {"format", 0, Takes::Value},
    {"tail", 0, Takes::Value},
    {"force", 0, Takes::Nothing},
    {"quiet", 'q', Takes::Nothing},
    {"demo", 0, Takes::Nothing},
    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
    {"write-bench-midi", 0, Takes::Value},
};

const OptionName* findLong(const std::string& name) {
    for (const OptionName& option : kOptionNames)
        if (name == option.longName) return &option;
    return nullptr;
}

const OptionName* findShort(char name) {
    for (const OptionName& option : kOptionNames)
        if (option.shortName != 0 && name == option.shortName) return &option;
    return nullptr;
}

// Stores one option's value; answers an error text or an empty string.
std::string apply(Options& options, const std::string& name, const std::string& value) {
    if (name == "output") {
        if (value.empty()) return "--output needs a file name";
        options.output = value;
    } else if (name == "program") {
        int program = 0;
        if (!parseInteger(value, 0, kProgramCount - 1, program))
            return "--program wants a program number from 0 to " +
                   std::to_string(kProgramCount - 1) + ", not '" + value + "'";
        options.program = program;
    } else if (name == "plugin") {
        if (value.empty()) return "--plugin needs a file name";
        options.plugin = value;
    } else if (name == "block") {
        if (!parseInteger(value, kMinBlockSize, kMaxBlockSize, options.blockSize))
            return "--block wants a whole number of frames from " + std::to_string(kMinBlockSize) +
                   " to " + std::to_string(kMaxBlockSize) + ", not '" + value + "'";
    } else if (name == "rate") {
        if (!parseInteger(value, kMinSampleRate, kMaxSampleRate, options.sampleRate))
            return "--rate wants a whole number of hertz from " + std::to_string(kMinSampleRate) +
                   " to " + std::to_string(kMaxSampleRate) + ", not '" + value + "'";
    } else if (name == "format") {
        if (!parseFormat(value, options.format))
            return "--format wants float, 24 or 16, not '" + value + "'";
    } else if (name == "tail") {
        if (!parseSeconds(value, options.tailSeconds))
            return "--tail wants seconds from 0 to 3600, not '" + value + "'";
    } else if (name == "write-bench-midi") {
        if (value.empty()) return "--write-bench-midi needs a file name";
        options.benchMidi = value;
    } else if (name == "force") {
        options.force = true;
    } else if (name == "quiet") {
        options.quiet = true;
    } else if (name == "demo") {
        options.demo = true;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    }
    return {};
}

} // namespace

ParseResult parseOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    Options& options = result.options;
    std::vector<std::string> inputs;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        const OptionName* option = nullptr;
        std::string shown; // the option as the user wrote it, for messages
        std::optional<std::string> attached;
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            shown = "--" + name;
            if (equals != std::string::npos) attached = argument.substr(equals + 1);
            option = findLong(name);
        } else {
            shown = argument.substr(0, 2);
            if (argument.size() > 2) attached = argument.substr(2);
            option = findShort(argument[1]);
        }
        if (option == nullptr) {
            if (result.error.empty()) result.error = "unknown option " + shown;
            continue;
        }

        std::string value;
        if (option->takes == Takes::Value) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                if (result.error.empty()) result.error = shown + " needs a value";
                continue;
            }
        } else if (attached) {
            if (result.error.empty()) result.error = shown + " takes no value";
            continue;
        }
        const std::string problem = apply(options, option->longName, value);
        if (!problem.empty() && result.error.empty()) result.error = problem;
    }

    if (options.help || options.version) {
        result.error.clear();
        return result;
    }
    if (!result.error.empty()) return result;

    if (!options.benchMidi.empty()) {
        if (!inputs.empty()) result.error = "--write-bench-midi takes no input file";
        return result;
    }
    if (options.demo) {
        if (!inputs.empty()) {
            result.error = "--demo plays its own phrase and takes no input file";
        } else if (options.output.empty()) {
            options.output = kDemoOutput;
        }
        return result;
    }
    if (inputs.empty()) {
        result.error = "no MIDI file given (or use --demo)";
    } else if (inputs.size() > 1) {
        result.error = "one MIDI file at a time, got '" + inputs[0] + "' and '" + inputs[1] + "'";
    } else if (options.output.empty()) {
        result.error = "no output file given: add -o FILE.wav";
    } else {
        options.input = inputs[0];
    }
    return result;
}

std::string helpText() {
    return R"(Usage: plomtrill-render [options] INPUT.mid -o OUTPUT.wav
       plomtrill-render --demo [-o OUTPUT.wav] [-p N] [options]

Plays a Standard MIDI File (type 0 or 1) through a VST 2.4 instrument, block by
block as a host would, and writes the audio to a stereo WAV file.

Options:
  -o, --output FILE   WAV file to write (required, except with --demo, where it
                      defaults to plomtrill-demo.wav in the current folder)
  -p, --program N     program to select before playing, 0 to 3 (default 0):
                      0 Plomtrill Default, 1 Nokiak Kwak, 2 Marimba Plom,
                      3 Interference coin; with --demo, play the phrase on N only
      --plugin PATH   instrument binary to load (default: $PLOMTRILL_PLUGIN when
                      set, else PlomTrillVST beside this program, else in
                      ../lib/vst/ from this program's folder)
      --block N       frames per processing block, 1 to 8192 (default 512)
      --rate HZ       output sample rate, 8000 to 384000 (default 44100); the
                      instrument plays its 44100 Hz sounds one sample per frame
                      at any rate, by design, so other rates shift pitch and length
      --format F      float (32-bit float, default), 24 (24-bit PCM) or 16
                      (16-bit PCM with reproducible TPDF dither); PCM clips at
                      full scale, float keeps peaks beyond it
      --tail SECONDS  after the last MIDI event, render until one whole block is
                      silent or this much time has passed (default 5)
      --force         overwrite OUTPUT if it exists (otherwise it is refused)
      --demo          render the built-in phrase: all four programs in turn and
                      a 16-note chord, in C major; no MIDI file needed
  -q, --quiet         no progress bar, warnings or summary; errors still show
  -h, --help          show this text
      --version       show the version

Exit status: 0 done, 1 bad command line, 2 failure while loading or rendering
(plug-in, MIDI file, output file), 130 interrupted (nothing is left behind).
)";
}

} // namespace render
