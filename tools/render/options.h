// plomtrill-render's command line: the option values, their defaults and the parser
// that turns an argument list into them or into an error text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/wav_output.h"

namespace render {

struct Options {
    std::string input;          // MIDI file; empty with --demo
    std::string output;         // WAV file
    std::string plugin;         // plug-in binary; empty means the one beside the program
    std::optional<int> program; // sent with effSetProgram only when given
    int blockSize = 512;
    int sampleRate = 44100;
    SampleFormat format = SampleFormat::Float32;
    double tailSeconds = 5.0;
    bool force = false;
    bool quiet = false;
    bool demo = false;
    bool help = false;
    bool version = false;
    std::string benchMidi; // hidden: write the benchmark MIDI file here and stop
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
constexpr int kProgramCount = 4;
constexpr const char* kDemoOutput = "plomtrill-demo.wav";

// Parses the arguments after the program name. --help and --version win over every
// other check so that they always answer.
ParseResult parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string helpText();

} // namespace render
