// plomtrill-render: plays a MIDI file (or the built-in demo) through a VST 2.4 instrument
// binary, block by block as a host would, and writes the result to a WAV file.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "tools/render/midi_schedule.h"
#include "tools/render/options.h"
#include "tools/render/plugin_search.h"
#include "tools/render/progress_line.h"
#include "tools/render/render_session.h"
#include "tools/render/wav_output.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;
constexpr int kExitInterrupted = 130;
constexpr int kSoundRate = 44100;

volatile std::sig_atomic_t interruptRequested = 0;

// [signal context] Only raises the flag; the block loop does the cleaning up.
extern "C" void onInterrupt(int) {
    interruptRequested = 1;
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "plomtrill-render: %s\n", message.c_str());
    return code;
}

std::string summary(const render::Options& options, const render::OutputLevels& levels) {
    char duration[64];
    std::snprintf(duration, sizeof duration, "%.2f s",
                  static_cast<double>(levels.frames) / options.sampleRate);
    std::string line = "plomtrill-render: wrote " + options.output + " (" + duration + ", " +
                       std::to_string(options.sampleRate) + " Hz, " +
                       render::formatName(options.format) + "), peak " +
                       render::peakText(levels.peak);
    if (options.format == render::SampleFormat::Float32) {
        if (levels.overFullScale > 0)
            line += "; warning: " + std::to_string(levels.overFullScale) +
                    " samples beyond ±1.0, kept in the float file (the instrument does not "
                    "limit its output)";
    } else if (levels.clipped > 0) {
        line += "; warning: " + std::to_string(levels.clipped) +
                " samples clipped at full scale in the " + render::formatName(options.format) +
                " file (the instrument does not limit its output; --format float keeps them)";
    }
    return line;
}

int run(const render::Options& options) {
    if (!options.benchMidi.empty()) {
        std::string error;
        if (!render::writeBenchMidi(options.benchMidi, error)) return fail(kExitFailure, error);
        return kExitDone;
    }

    struct stat existing {};
    if (stat(options.output.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return fail(kExitFailure, "cannot write " + options.output + ": it is a folder");
        if (!options.force)
            return fail(kExitFailure,
                        options.output + " exists already; add --force to overwrite it");
    }
    // Before any file is made, so that an early Ctrl-C still removes it.
    catchInterrupts();

    render::Schedule schedule;
    if (options.demo) {
        schedule = render::demoSchedule(options.sampleRate, options.program);
    } else {
        std::string error;
        std::vector<std::string> warnings;
        if (!render::loadMidiFile(options.input, options.sampleRate, schedule, error, &warnings))
            return fail(kExitFailure, "cannot read MIDI file " + options.input + ": " + error);
        if (!options.quiet)
            for (const std::string& warning : warnings)
                std::fprintf(stderr, "plomtrill-render: warning: %s: %s\n", options.input.c_str(),
                             warning.c_str());
    }

    if (options.sampleRate != kSoundRate && !options.quiet)
        std::fprintf(stderr,
                     "plomtrill-render: warning: rendering at %d Hz; the instrument plays its "
                     "%d Hz sounds one sample per output frame at any host rate (by design), so "
                     "they sound %s and %s than at %d Hz\n",
                     options.sampleRate, kSoundRate,
                     options.sampleRate > kSoundRate ? "higher" : "lower",
                     options.sampleRate > kSoundRate ? "shorter" : "longer", kSoundRate);

    const render::PluginSearch search = render::findPlugin(options.plugin);
    if (search.path.empty()) return fail(kExitFailure, render::pluginNotFoundText(search));
    const std::string& pluginPath = search.path;
    std::string error;
    auto plugin = host::PluginInstance::load(
        pluginPath, error, render::offlineHostResponder(options.sampleRate, options.blockSize));
    if (!plugin) return fail(kExitFailure, "cannot load the plug-in: " + error);
    if (plugin->effect()->numOutputs < 1)
        return fail(kExitFailure, "the plug-in at " + pluginPath + " has no audio outputs");

    auto output =
        render::WavOutput::create(options.output, options.sampleRate, options.format, error);
    if (!output) return fail(kExitFailure, error);

    render::SessionSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    // The demo starts on its first section's program even in a reused instance.
    settings.program =
        options.demo ? std::optional<int>(options.program.value_or(0)) : options.program;
    settings.tailFrames = render::frameAt(options.tailSeconds, options.sampleRate);
    render::RenderSession session(*plugin, std::move(schedule), settings);

    render::ProgressLine progress(!options.quiet && isatty(STDERR_FILENO) == 1);
    while (!interruptRequested && session.renderBlock()) {
        if (!output->write(session.left().data(), session.right().data(), session.left().size(),
                           error)) {
            progress.clear();
            return fail(kExitFailure, error);
        }
        progress.update(session.framesRendered(), session.frameLimit(), output->levels().peak);
    }
    session.finish();
    if (interruptRequested) {
        progress.clear();
        output.reset();
        return fail(kExitInterrupted, "interrupted; " + options.output + " was not written");
    }
    progress.update(session.frameLimit(), session.frameLimit(), output->levels().peak);
    progress.clear();
    if (!output->commit(error)) return fail(kExitFailure, error);
    if (!options.quiet) std::fprintf(stderr, "%s\n", summary(options, output->levels()).c_str());
    return kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const render::ParseResult parsed = render::parseOptions(arguments);
    if (parsed.options.help) {
        std::fputs(render::helpText().c_str(), stdout);
        std::fputs(
            ("\n" + render::pluginHelpText(render::findPlugin(parsed.options.plugin))).c_str(),
            stdout);
        return kExitDone;
    }
    if (parsed.options.version) {
        std::printf("plomtrill-render %s\n", PLOMTRILL_VERSION);
        return kExitDone;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr,
                     "plomtrill-render: %s\nTry 'plomtrill-render --help' for the options.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    return run(parsed.options);
}
