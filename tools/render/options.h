// plomtrill-render's command line: the option values, their defaults and the parser
// that turns an argument list into them or into an error text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/audio_output.h"

namespace render {

struct Options {
    std::vector<std::string> inputs; // MIDI files ("-": standard input); none with --demo
    std::string output;              // audio file, "-" or a folder ending in '/'
    std::string plugin;              // plug-in binary; empty means the one beside the program
    std::optional<int> program;      // sent with effSetProgram only when given
    int blockSize = 512;
    int sampleRate = 44100;
    std::optional<SampleFormat> format; // the file type's default when not given
    double gainDb = 0.0;
    std::optional<double> normalizeDbfs; // peak level to scale the render to
    double tailSeconds = 5.0;
    bool force = false;
    bool quiet = false;
    bool demo = false;
    bool help = false;
    bool version = false;
    std::string benchMidi;     // hidden: write a benchmark MIDI file here and stop
    bool benchLong = false;    // the hour-long one
    bool outputFolder() const; // one file per input in the folder output names
};

struct ParseResult {
    Options options;
    std::string error; // empty when the command line is usable
};

constexpr int kMinBlockSize = 1;
constexpr int kMaxBlockSize = 8192;
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;
constexpr double kMaxTailSeconds = 3600.0;
constexpr double kMinGainDb = -120.0;
constexpr double kMaxGainDb = 60.0;
constexpr double kDefaultNormalizeDbfs = -1.0;
constexpr int kProgramCount = 4;
constexpr const char* kDemoOutput = "plomtrill-demo.wav";

// Parses the arguments after the program name. --help and --version win over every
// other check so that they always answer.
ParseResult parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string helpText();

// The file an input renders to in an output folder: its name with .wav in place of a
// .mid, .midi, .kar or .rmi extension.
std::string outputInFolder(const std::string& folder, const std::string& input);

} // namespace render
