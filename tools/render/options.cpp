// plomtrill-render's command-line parser: strict numbers, every error named, --help text.
#include "tools/render/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

// Whole-string integer in [low, high]; false for anything else.
bool parseInteger(const std::string& text, long low, long high, int& value) {
    // Refused outright because strtol on "" would give 0 with end already at the terminator, so
    // the empty string would pass as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared so that only an ERANGE set by this strtol call counts.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The terminator check refuses trailing text such as "12x". strtol still skips leading
    // whitespace, so " 12" passes. Since the bounds are checked before the cast, the value fits
    // whenever low and high fit an int.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Whole-string finite number in [low, high]; false for anything else.
bool parseNumber(const std::string& text, double low, double high, double& value) {
    // The same empty-string guard as parseInteger.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan", which isfinite refuses. It sets ERANGE on overflow and on
    // underflow, so "1e-400" is refused too.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high)
        return false;
    // value is written only on success, so a failed parse leaves the option that was passed in
    // unchanged.
    value = parsed;
    return true;
}

bool parseFormat(const std::string& text, SampleFormat& format) {
    // Only these exact spellings are accepted; "Float" or "24bit" are refused.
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

// Nothing marks flags, Value means an argument is required, and OptionalNumber takes the next
// argument only when it parses as a number.
enum class Takes { Nothing, Value, OptionalNumber };

struct OptionName {
    const char* longName;
    char shortName; // 0 when the option has no short form
    Takes takes;
};

// Both findLong and findShort search this table in order. apply then dispatches on longName.
constexpr OptionName kOptionNames[] = {
    {"output", 'o', Takes::Value},
    {"program", 'p', Takes::Value},
    {"plugin", 0, Takes::Value},
    {"block", 0, Takes::Value},
    {"rate", 'r', Takes::Value},
    {"format", 0, Takes::Value},
    {"gain", 'g', Takes::Value},
    {"normalize", 0, Takes::OptionalNumber},
    {"tail", 0, Takes::Value},
    {"force", 'f', Takes::Nothing},
    {"quiet", 'q', Takes::Nothing},
    {"demo", 0, Takes::Nothing},
    {"help", 'h', Takes::Nothing},
    {"version", 'V', Takes::Nothing},
    {"write-bench-midi", 0, Takes::Value},
    {"write-long-bench-midi", 0, Takes::Value},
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
        // A second -o is refused, not overwritten, because it most likely means two inputs were
        // meant for a folder.
        if (!options.output.empty())
            return "two outputs given ('" + options.output + "' and '" + value +
                   "'); -o takes one, or a folder ending in / for several inputs";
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
        // Parses straight into options.blockSize; a failed parse leaves the earlier value there.
        if (!parseInteger(value, kMinBlockSize, kMaxBlockSize, options.blockSize))
            return "--block wants a whole number of frames from " + std::to_string(kMinBlockSize) +
                   " to " + std::to_string(kMaxBlockSize) + ", not '" + value + "'";
    } else if (name == "rate") {
        if (!parseInteger(value, kMinSampleRate, kMaxSampleRate, options.sampleRate))
            return "--rate wants a whole number of hertz from " + std::to_string(kMinSampleRate) +
                   " to " + std::to_string(kMaxSampleRate) + ", not '" + value + "'";
    } else if (name == "format") {
        SampleFormat format = SampleFormat::Float32;
        if (!parseFormat(value, format))
            return "--format wants float, 24 or 16, not '" + value + "'";
        options.format = format;
    } else if (name == "gain") {
        if (!parseNumber(value, kMinGainDb, kMaxGainDb, options.gainDb))
            return "--gain wants decibels from -120 to 60, not '" + value + "'";
    } else if (name == "normalize") {
        double level = kDefaultNormalizeDbfs;
        // An empty value means "--normalize" with no level, which takes the default. Levels above
        // 0 dBFS are refused.
        if (!value.empty() && !parseNumber(value, kMinGainDb, 0.0, level))
            return "--normalize wants a peak level in dBFS from -120 to 0, not '" + value + "'";
        // Setting normalizeDbfs is what marks normalizing as requested; parseOptions tests it at
        // 830.
        options.normalizeDbfs = level;
    } else if (name == "tail") {
        if (!parseNumber(value, 0.0, kMaxTailSeconds, options.tailSeconds))
            return "--tail wants seconds from 0 to 3600, not '" + value + "'";
    } else if (name == "write-bench-midi" || name == "write-long-bench-midi") {
        if (value.empty()) return "--" + name + " needs a file name";
        options.benchMidi = value;
        // Both spellings fill the same path, and the one given last decides whether the long piece
        // is written.
        options.benchLong = name == "write-long-bench-midi";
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

bool Options::outputFolder() const {
    // A trailing slash is the only thing that marks the output as a folder; no check of the file
    // system is made.
    return !output.empty() && output.back() == '/';
}

// Keeps only the last path part of the input, drops a known MIDI extension whatever its case and
// adds .wav. For example, "songs/Tune.MID" with "out/" becomes "out/Tune.wav".
std::string outputInFolder(const std::string& folder, const std::string& input) {
    const std::size_t slash = input.rfind('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // dot > 0 keeps a name that begins with its dot whole, so ".mid" becomes ".mid.wav".
    if (dot != std::string::npos && dot > 0) {
        std::string extension = name.substr(dot);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (extension == ".mid" || extension == ".midi" || extension == ".kar" ||
            extension == ".rmi")
            name.erase(dot);
    }
    return folder + name + ".wav";
}

ParseResult parseOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    Options& options = result.options;
    std::vector<std::string>& inputs = options.inputs;
    bool optionsEnded = false;
    // Keeps only the first problem but lets parsing go on, so a later --help or --version is still
    // seen.
    const auto note = [&result](const std::string& problem) {
        if (!problem.empty() && result.error.empty()) result.error = problem;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Arguments shorter than two characters, including "-" for standard input, are inputs.
        // After "--" every argument is an input.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            // The name stops before any '=': "--gain=-3" gives the name "gain" and the value "-3".
            const std::string name =
                argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const std::string shown = "--" + name;
            const OptionName* option = findLong(name);
            if (option == nullptr) {
                note("unknown option " + shown);
                continue;
            }
            std::string value;
            const bool attached = equals != std::string::npos;
            if (attached) value = argument.substr(equals + 1);
            // A Value option takes the next argument even when it begins with '-', so "--gain -6"
            // works.
            if (option->takes == Takes::Value && !attached) {
                if (i + 1 >= arguments.size()) {
                    note(shown + " needs a value");
                    continue;
                }
                value = arguments[++i];
            } else if (option->takes == Takes::OptionalNumber && !attached) {
                // The next argument is the level only when it is a number.
                double unused = 0.0;
                // The huge range only tests whether the argument is a number: "--normalize -3"
                // takes -3, while "--normalize song.mid" leaves song.mid as an input.
                if (i + 1 < arguments.size() &&
                    parseNumber(arguments[i + 1], -1e300, 1e300, unused))
                    value = arguments[++i];
            } else if (option->takes == Takes::Nothing && attached) {
                note(shown + " takes no value");
                continue;
            }
            note(apply(options, option->longName, value));
            continue;
        }

        // Short options, several flags in one argument (-qf); the last may take a value,
        // the rest of the argument or the next one (-p3, -p 3).
        for (std::size_t k = 1; k < argument.size(); ++k) {
            // Walks the characters of, for example, "-qfp3": q and f are flags, then p takes "3".
            const std::string shown = std::string("-") + argument[k];
            const OptionName* option = findShort(argument[k]);
            if (option == nullptr) {
                note("unknown option " + shown);
                // The rest of the argument is dropped, since its meaning is unknown after a bad
                // letter.
                break;
            }
            if (option->takes == Takes::Nothing) {
                note(apply(options, option->longName, {}));
                continue;
            }
            // The rest of the argument is the value ("-p3"). When it is empty ("-qp"), the next
            // argument is used instead.
            std::string value = argument.substr(k + 1);
            if (value.empty()) {
                if (i + 1 >= arguments.size()) {
                    note(shown + " needs a value");
                    break;
                }
                value = arguments[++i];
            }
            note(apply(options, option->longName, value));
            // The value has used up the rest of this argument, so no letters remain to be read as
            // options.
            break;
        }
    }

    // help and version succeed even if other arguments were wrong, and no further checks apply.
    if (options.help || options.version) {
        result.error.clear();
        return result;
    }
    if (!result.error.empty()) return result;

    // Writing a benchmark file skips every check about output and level.
    if (!options.benchMidi.empty()) {
        if (!inputs.empty()) result.error = "--write-bench-midi takes no input file";
        return result;
    }
    // A gain of exactly 0 counts as not given, so "-g 0 --normalize" is accepted.
    if (options.normalizeDbfs && options.gainDb != 0.0) {
        result.error = "--gain and --normalize both set the level: give one of them";
        return result;
    }
    // The demo gets a default output name, or that name inside a given folder.
    if (options.demo) {
        if (!inputs.empty()) {
            result.error = "--demo plays its own phrase and takes no input file";
        } else if (options.output.empty()) {
            options.output = kDemoOutput;
        } else if (options.outputFolder()) {
            options.output += kDemoOutput;
        }
        return result;
    }
    if (inputs.empty()) {
        result.error = "no MIDI file given (or use --demo)";
    } else if (options.output.empty()) {
        result.error = "no output file given: add -o FILE.wav (or -o FOLDER/ for several inputs)";
    } else if (inputs.size() > 1 && !options.outputFolder()) {
        result.error = "several MIDI files ('" + inputs[0] + "', '" + inputs[1] +
                       "', ...) need an output folder: -o FOLDER/";
    } else if (options.outputFolder()) {
        std::vector<std::string> outputs;
        // Each input's output name is worked out ahead of time, so clashes are refused before
        // anything is rendered. For example, "a/x.mid" and "b/X.MID" would both write
        // FOLDER/x.wav.
        for (const std::string& input : inputs) {
            if (input == "-") {
                result.error = "standard input has no name to give its file in " + options.output +
                               ": give -o FILE for it";
                break;
            }
            const std::string output = outputInFolder(options.output, input);
            if (std::find(outputs.begin(), outputs.end(), output) != outputs.end()) {
                result.error = "two inputs would both write " + output;
                break;
            }
            outputs.push_back(output);
        }
    }
    return result;
}

std::string helpText() {
    // The defaults and ranges here are literal text, not taken from the constants that apply
    // checks, so changing a limit means changing this text as well.
    return R"(Usage: plomtrill-render [options] INPUT.mid -o OUTPUT.wav
       plomtrill-render [options] INPUT.mid... -o FOLDER/
       plomtrill-render --demo [-o OUTPUT.wav] [-p N] [options]

Plays Standard MIDI Files (type 0, 1 or 2) through a VST 2.4 instrument, block by
block as a host would, and writes the audio to stereo files. INPUT - reads standard
input; OUTPUT - writes a WAV stream to standard output.

Options:
  -o, --output FILE   file to write; its extension picks the type: .wav, .flac,
                      .ogg (Ogg Vorbis), .aiff or .aif. A device or FIFO gets a
                      WAV stream. FOLDER/ (with the slash) takes one INPUT.wav per
                      input. Required, except with --demo (plomtrill-demo.wav)
  -p, --program N     program to start on, 0 to 3 (default 0): 0 Plomtrill
                      Default, 1 Nokiak Kwak, 2 Marimba Plom, 3 Interference coin;
                      program changes in the file switch it at their time. With
                      --demo, play the phrase on N only
      --plugin PATH   instrument binary to load (default: $PLOMTRILL_PLUGIN when
                      set, else PlomTrillVST beside this program, else in
                      ../lib/vst/ from this program's folder)
      --block N       frames per processing block, 1 to 8192 (default 512); the
                      output is the same for every block size
  -r, --rate HZ       output sample rate, 8000 to 384000 (default 44100); the
                      instrument plays in tune at every rate
      --format F      float (32-bit float), 24 (24-bit PCM) or 16 (16-bit PCM
                      with reproducible TPDF dither). Default float, 24 for FLAC;
                      FLAC takes 24 or 16, Ogg Vorbis no --format. PCM clips at
                      full scale, float keeps peaks beyond it
  -g, --gain DB       scale the output by DB decibels, -120 to 60 (default 0)
      --normalize [DBFS]
                      render twice: measure the peak, then write the file with
                      its peak at DBFS, -120 to 0 (default -1)
      --tail SECONDS  after the song's end, render until 50 ms are silent or this
                      much time has passed (default 5, up to 3600)
  -f, --force         overwrite OUTPUT if it exists (otherwise it is refused)
      --demo          render the built-in phrase: all four programs in turn and
                      a 16-note chord, in C major; no MIDI file needed
  -q, --quiet         no progress bar, warnings or summary; errors still show
  -h, --help          show this text
  -V, --version       show the version

Short options combine (-qf); a value follows its option (-p3, -p 3).

Exit status: 0 done, 1 bad command line, 2 failure while loading or rendering
(plug-in, MIDI file, output file; with several inputs: any of them failed),
130 interrupted (nothing is left behind).
)";
}

} // namespace render
