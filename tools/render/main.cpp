// plomtrill-render: plays MIDI files (or the built-in demo) through a VST 2.4 instrument
// binary, block by block as a host would, and writes the results to audio files.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "tools/render/audio_output.h"
#include "tools/render/midi_schedule.h"
#include "tools/render/options.h"
#include "tools/render/plugin_search.h"
#include "tools/render/progress_line.h"
#include "tools/render/render_session.h"

namespace {

// Exit codes: 0 when the job finished, 1 for usage problems (parse errors, an output name with no
// known type, a format the type refuses), 2 for read, load or write failures, 130 after SIGINT or
// SIGTERM; run() answers the largest code over its inputs but stops at once on 130.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;
constexpr int kExitInterrupted = 130;

// Written only by onInterrupt and polled between blocks by the reading callback and both render
// loops; volatile sig_atomic_t is the type a handler may store to.
volatile std::sig_atomic_t interruptRequested = 0;

// The signal handler: only raises the flag; the loops do the cleaning up.
extern "C" void onInterrupt(int) {
    interruptRequested = 1;
}

// Must run before any work, so that a signal during a long render ends a loop and lets
// AudioOutput's destructor remove its temporary file, instead of ending the process with the file
// left behind.
void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed pipe on standard output is an error to report, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
}

// Prints the message to standard error with the program's prefix and hands the code back, so
// callers can write return fail(code, text) in one step.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "plomtrill-render: %s\n", message.c_str());
    return code;
}

// Zero takes the plural form: 1 gives "1 pitch bend", 0 and 3 give "0 pitch bends" and "3 pitch
// bends".
std::string plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What one run writes where.
struct Job {
    std::string input; // empty for the demo
    std::string output;
    std::string inputName;  // for messages
    std::string outputName; // for messages
    render::FileType type = render::FileType::Wav;
    render::SampleFormat format = render::SampleFormat::Float32;
};

// The duration is frames over the rate, e.g. 88200 frames at 44100 Hz prints "2.00 s"; for Ogg the
// sample format name and the "kept in the float file" note are left out.
std::string summary(const render::Options& options, const Job& job,
                    const render::OutputLevels& levels) {
    char duration[64];
    std::snprintf(duration, sizeof duration, "%.2f s",
                  static_cast<double>(levels.frames) / options.sampleRate);
    const bool lossy = job.type == render::FileType::Ogg;
    std::string line = "plomtrill-render: wrote " + job.outputName + " (" + duration + ", " +
                       std::to_string(options.sampleRate) + " Hz, " +
                       (lossy ? "" : std::string(render::formatName(job.format)) + " ") +
                       render::typeName(job.type) + "), peak " + render::peakText(levels.peak);
    // A float file stores values beyond ±1.0 as they are, so overFullScale is the count to warn
    // about; for PCM formats the conversion limits them, and clipped is reported instead.
    if (job.format == render::SampleFormat::Float32) {
        if (levels.overFullScale > 0)
            line += "; warning: " + std::to_string(levels.overFullScale) + " samples beyond ±1.0" +
                    (lossy ? "" : ", kept in the float file") +
                    " (the instrument does not limit its output; -g or --normalize lower it)";
    } else if (levels.clipped > 0) {
        line += "; warning: " + std::to_string(levels.clipped) +
                " samples clipped at full scale (the instrument does not limit its output; "
                "-g or --normalize lower it, --format float keeps them)";
    }
    return line;
}

// Answers an empty string when every count is zero, so the caller prints nothing; programs comes
// from the session, the other counts from reading the MIDI file.
std::string ignoredLine(const Job& job, const render::IgnoredEvents& ignored,
                        std::int64_t programs) {
    std::vector<std::string> parts;
    if (ignored.controllers > 0)
        parts.push_back(plural(ignored.controllers, "controller change", "controller changes"));
    if (ignored.pitchBends > 0)
        parts.push_back(plural(ignored.pitchBends, "pitch bend", "pitch bends"));
    if (ignored.aftertouch > 0)
        parts.push_back(plural(ignored.aftertouch, "aftertouch message", "aftertouch messages"));
    if (programs > 0)
        parts.push_back(plural(programs, "program change", "program changes") +
                        " beyond the instrument's programs");
    if (parts.empty()) return {};
    std::string line = "plomtrill-render: " + job.inputName + ": the instrument ignores ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        line += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return line;
}

// Checks the output before anything is read or rendered; answers an exit code or -1.
int prepareOutput(const render::Options& options, Job& job) {
    std::string resolved;
    // Existence and folder checks below look at resolved, the final target of any chain of
    // symbolic links, not at the link named by the user.
    const render::Destination kind = render::destinationOf(job.output, resolved);
    // When it answers true, job.type is already set; for standard output and streams an unknown
    // extension falls back to WAV below.
    const bool knownType = render::typeFromName(job.output, job.type);
    if (kind == render::Destination::File) {
        struct stat existing {};
        // A failing stat means there is nothing to overwrite, so the folder and --force checks
        // apply only to a target that exists.
        if (stat(resolved.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                return fail(kExitFailure, "cannot write " + job.output + ": it is a folder");
            if (!options.force)
                return fail(kExitFailure,
                            job.output + " exists already; add --force to overwrite it");
        }
        // Comes after the existence checks, so an existing file named without a known extension is
        // first reported as existing (exit 2) when --force is absent.
        if (!knownType)
            return fail(kExitUsage, "cannot tell the file type of " + job.output +
                                        " from its name: end it in " + render::knownExtensions());
    } else {
        // "-" or a device path such as a terminal carries no extension and gets WAV; a known
        // extension is kept here, and AudioOutput::create refuses any type but WAV for streams.
        job.type = knownType ? job.type : render::FileType::Wav;
        struct stat existing {};
        // A disk holds data; a terminal, FIFO or null device does not.
        if (kind == render::Destination::Stream && stat(job.output.c_str(), &existing) == 0 &&
            S_ISBLK(existing.st_mode) && !options.force)
            return fail(kExitFailure,
                        job.output + " is a block device; add --force to write over it");
    }
    std::string error;
    if (!render::formatForType(job.type, options.format, job.format, error))
        return fail(kExitUsage, error);
    // -1 means carry on; every exit code is zero or more, which the check in renderOne relies on.
    return -1;
}

// One input (or the demo: no input) to one output; answers the exit code.
int renderOne(const render::Options& options, const std::string& input,
              const std::string& outputPath) {
    Job job;
    job.input = input;
    job.output = outputPath;
    job.inputName = job.input == "-" ? "standard input" : job.input;
    job.outputName = job.output == "-" ? "standard output" : job.output;
    // Output problems are found before the MIDI file is read or the plug-in loaded, so a wrong
    // name fails at once.
    if (const int code = prepareOutput(options, job); code >= 0) return code;

    // The progress line is drawn only when standard error is a terminal and --quiet is absent.
    render::ProgressLine progress(!options.quiet && isatty(STDERR_FILENO) == 1);
    render::MidiPlay play;
    if (options.demo) {
        play.schedule = render::demoSchedule(options.sampleRate, options.program);
        // The demo ends one frame past its last scheduled event; an empty schedule gives an end of
        // 0.
        play.endFrame = play.schedule.empty() ? 0 : play.schedule.back().frame + 1;
    } else {
        std::string error;
        // The callback draws progress only when the total is known and answers false once a signal
        // has arrived, which makes readMidiFile answer Stopped.
        const render::ReadStatus status =
            render::readMidiFile(job.input, options.sampleRate, play, error,
                                 [&progress](std::size_t done, std::size_t total) {
                                     if (total > 0)
                                         progress.update("reading", static_cast<std::int64_t>(done),
                                                         static_cast<std::int64_t>(total), -1.0);
                                     return interruptRequested == 0;
                                 });
        // Cleared before any message so that warnings and errors do not share a line with the
        // progress display.
        progress.clear();
        if (status == render::ReadStatus::Stopped)
            return fail(kExitInterrupted, "interrupted while reading " + job.inputName);
        if (status == render::ReadStatus::Refused)
            return fail(kExitFailure, "cannot read MIDI file " + job.inputName + ": " + error);
        if (!options.quiet)
            for (const std::string& warning : play.warnings)
                std::fprintf(stderr, "plomtrill-render: warning: %s: %s\n", job.inputName.c_str(),
                             warning.c_str());
    }

    const render::PluginSearch search = render::findPlugin(options.plugin);
    if (search.path.empty()) return fail(kExitFailure, render::pluginNotFoundText(search));
    const std::string& pluginPath = search.path;
    render::SessionSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    // The demo starts on its first section's program even in a reused instance.
    settings.program =
        options.demo ? std::optional<int>(options.program.value_or(0)) : options.program;
    settings.endFrame = play.endFrame;
    // The tail is rendered after endFrame; silenceFrames is kept at one or more even when
    // kSilenceSeconds at a low rate rounds to zero.
    settings.tailFrames = render::frameAt(options.tailSeconds, options.sampleRate);
    settings.silenceFrames =
        std::max<std::int64_t>(1, render::frameAt(render::kSilenceSeconds, options.sampleRate));

    // Each pass gets a fresh instance: the session closes it at its end. The last pass takes
    // the schedule over rather than a copy of it.
    std::unique_ptr<host::PluginInstance> plugin;
    // Each call replaces plugin, destroying the previous instance; the measuring session lives
    // only inside the normalize block, so it is gone before the second call takes its instance
    // away.
    const auto startSession = [&](std::string& error,
                                  bool lastPass) -> std::unique_ptr<render::RenderSession> {
        plugin = host::PluginInstance::load(
            pluginPath, error, render::offlineHostResponder(options.sampleRate, options.blockSize));
        if (!plugin) {
            error = "cannot load the plug-in: " + error;
            return nullptr;
        }
        if (plugin->effect()->numOutputs < 1) {
            error = "the plug-in at " + pluginPath + " has no audio outputs";
            return nullptr;
        }
        // After a lastPass call play.schedule is moved-from, so startSession must not run again;
        // the measuring pass copies it for that reason.
        return std::make_unique<render::RenderSession>(
            *plugin, lastPass ? std::move(play.schedule) : play.schedule, settings);
    };

    // Decibels to a factor: -6 dB gives 10^(-0.3), about 0.501; 0 dB gives 1.
    double gain = std::pow(10.0, options.gainDb / 20.0);
    std::string error;
    if (options.normalizeDbfs) {
        // The render is deterministic: a first pass finds the peak the second one scales.
        auto session = startSession(error, false);
        if (!session) return fail(kExitFailure, error);
        double peak = 0.0;
        // renderBlock answering false ends the render; the peak is the largest magnitude over both
        // channels of every block.
        while (!interruptRequested && session->renderBlock()) {
            for (const std::vector<float>* side : {&session->left(), &session->right()})
                for (const float x : *side)
                    peak = std::max(peak, std::fabs(static_cast<double>(x)));
            progress.update("measuring", session->framesRendered(), session->frameLimit(), peak);
        }
        // finish() runs even after an interrupt, before the message is printed.
        session->finish();
        progress.clear();
        if (interruptRequested)
            return fail(kExitInterrupted, "interrupted; " + job.outputName + " was not written");
        // Normalising replaces the -g gain: -1 dBFS with a measured peak of 2.0 gives 0.891 / 2,
        // about 0.446; a silent render (peak 0) keeps a gain of 1.
        gain = peak > 0.0 ? std::pow(10.0, *options.normalizeDbfs / 20.0) / peak : 1.0;
    }

    auto session = startSession(error, true);
    if (!session) return fail(kExitFailure, error);
    render::OutputSpec wanted;
    wanted.type = job.type;
    wanted.format = job.format;
    wanted.sampleRate = options.sampleRate;
    wanted.gain = gain;
    // The session's frame limit is the upper bound that lets the output choose RF64 for files past
    // 4 GiB.
    wanted.mostFrames = session->frameLimit();
    auto output = render::AudioOutput::create(job.output, wanted, error);
    if (!output) return fail(kExitFailure, error);

    while (!interruptRequested && session->renderBlock()) {
        // The left channel's length gives the block's frame count.
        if (!output->write(session->left().data(), session->right().data(), session->left().size(),
                           error)) {
            progress.clear();
            return fail(kExitFailure, error);
        }
        progress.update("writing", session->framesRendered(), session->frameLimit(),
                        output->levels().peak);
    }
    session->finish();
    if (interruptRequested) {
        progress.clear();
        // Destroying the output without a commit removes its temporary file, so the destination
        // stays as it was.
        output.reset();
        return fail(kExitInterrupted, "interrupted; " + job.outputName + " was not written");
    }
    // Shows the bar complete before it is cleared, since the last block may stop short of the
    // limit.
    progress.update("writing", session->frameLimit(), session->frameLimit(), output->levels().peak);
    progress.clear();
    // The destination is replaced only here; the summary is printed only after the rename
    // succeeded.
    if (!output->commit(error)) return fail(kExitFailure, error);
    if (!options.quiet) {
        std::fprintf(stderr, "%s\n", summary(options, job, output->levels()).c_str());
        const std::string ignored = ignoredLine(job, play.ignored, session->programsIgnored());
        if (!ignored.empty()) std::fprintf(stderr, "%s\n", ignored.c_str());
    }
    return kExitDone;
}

// --bench-midi writes a test MIDI file and renders nothing.
int run(const render::Options& options) {
    catchInterrupts();
    if (!options.benchMidi.empty()) {
        std::string error;
        const auto piece =
            options.benchLong ? render::BenchPiece::Hour : render::BenchPiece::ThreeMinutes;
        if (!render::writeBenchMidi(options.benchMidi, piece, error))
            return fail(kExitFailure, error);
        return kExitDone;
    }
    // The demo renders once to options.output and takes no inputs.
    if (options.demo) return renderOne(options, "", options.output);

    int worst = kExitDone;
    for (const std::string& input : options.inputs) {
        const std::string output =
            options.outputFolder() ? render::outputInFolder(options.output, input) : options.output;
        const int code = renderOne(options, input, output);
        // An interrupt abandons the remaining inputs; other failures are kept as the largest code
        // while the loop goes on, e.g. codes 0, 2 and 1 give 2.
        if (code == kExitInterrupted) return code;
        worst = std::max(worst, code);
    }
    return worst;
}

} // namespace

// Help and version answer before a parse error is reported, so --help works beside a wrong option;
// help also shows where the plug-in search looked and what it found.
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
