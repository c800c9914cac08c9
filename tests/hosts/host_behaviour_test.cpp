// The built plug-in binary driven the ways real hosts drive it: a scanner's discovery order, a
// validator's levels, the editor call orders of different hosts, and life-cycle extremes. Every
// scenario ends with the plug-in closed; each checks that nothing crashes or hangs, that the
// output is finite and free of denormals, and the answers an instrument of this kind gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_host.h"
#include "platform/dynamic_library.h"
#include "tests/hosts/host_fixture.h"
#include "tests/hosts/process_resources.h"

namespace {

using host::MidiMessage;
using host::PluginInstance;

// The four program names, indexed by program number as the plug-in reports them; the tests treat 0
// to 3 as the only valid programs.
const char* const kProgramNames[4] = {"Plomtrill Default", "Nokiak Kwak", "Marimba Plom",
                                      "Interference coin"};

// The first sample that is not a finite normal number (or zero), as "index: value"; empty when
// every sample is one.
std::string firstAbnormal(const std::vector<float>& samples) {
    // fpclassify rejects NaN, infinities and subnormals alike; a subnormal such as 1e-40f would be
    // reported as "i: 0.000000", since to_string prints six fixed decimals.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int kind = std::fpclassify(samples[i]);
        if (kind != FP_NORMAL && kind != FP_ZERO)
            return std::to_string(i) + ": " + std::to_string(samples[i]);
    }
    return {};
}

// The largest absolute sample; 0 for an empty or silent block.
float peak(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (float sample : samples)
        largest = std::max(largest, std::fabs(sample));
    return largest;
}

class HostBehaviour : public hosttest::HostFixture {
  protected:
    // Renders one block and checks it sample by sample; answers the block's peak.
    static float renderChecked(PluginInstance& plugin, VstInt32 frames) {
        std::vector<float> left, right;
        plugin.render(frames, left, right);
        EXPECT_EQ(firstAbnormal(left), "") << "left, block of " << frames;
        EXPECT_EQ(firstAbnormal(right), "") << "right, block of " << frames;
        // Exact equality: both outputs must carry identical samples, not merely similar ones.
        EXPECT_EQ(left, right) << "both channels carry the same sum";
        return peak(left);
    }

    // Opens the editor in window, as effEditOpen with value (a host's Display* on X, or 0).
    static VstIntPtr openEditor(PluginInstance& plugin, void* window, VstIntPtr value = 0) {
        // Only an expectation: effEditOpen is still sent with a null window, which the caller's
        // check on the answer then catches.
        EXPECT_NE(window, nullptr) << "the host could not make its window";
        return plugin.dispatch(effEditOpen, 0, value, window);
    }

    // The host's idle timer: its own messages, then the editor's idle.
    static void idle(PluginInstance& plugin, int calls = 1) {
        // Host messages are pumped before each effEditIdle, as a host's timer would handle its own
        // queue first.
        for (int call = 0; call < calls; ++call) {
            windows()->pump();
            EXPECT_EQ(plugin.dispatch(effEditIdle), 0);
        }
    }

    static void expectEditorRect(PluginInstance& plugin) {
        ERect* rect = nullptr;
        // An ASSERT in this helper returns only from the helper; the caller carries on.
        ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, 285);
        EXPECT_EQ(rect->right, 480);
    }

    // One note on each of the 16 channels, at frames spread over the block.
    static std::vector<MidiMessage> notesOnEveryChannel(VstInt32 blockSize, bool on) {
        // Channel c plays note 36 + 3c at frame blockSize * c / 16, e.g. in blocks of 64 channel 5
        // plays note 51 at frame 20. Note-on velocity is 40 + 5c, from 40 to 115; note-off always
        // sends 64.
        std::vector<MidiMessage> notes;
        for (int channel = 0; channel < 16; ++channel)
            notes.push_back(MidiMessage{blockSize * channel / 16,
                                        static_cast<std::uint8_t>((on ? 0x90 : 0x80) | channel),
                                        static_cast<std::uint8_t>(36 + channel * 3),
                                        static_cast<std::uint8_t>(on ? 40 + channel * 5 : 64)});
        return notes;
    }
};

// ---- A scanner ---------------------------------------------------------------------------

struct CanDoAnswer {
    const char* text;
    VstIntPtr answer;
};
// Only the two receive strings are answered 1; every other string here is expected to answer -1.
const CanDoAnswer kMidiCanDos[] = {
    {"receiveVstEvents", 1},      {"receiveVstMidiEvent", 1}, {"sendVstEvents", -1},
    {"sendVstMidiEvent", -1},     {"receiveVstTimeInfo", -1}, {"midiProgramNames", -1},
    {"receiveVstMidiEvents", -1},
};

// Opens the library directly rather than through load(), and both entry symbols must yield an
// instance with the same identity and answers.
TEST_F(HostBehaviour, ScannerDiscoversThePlugInThroughEitherEntry) {
    platform::DynamicLibrary library;
    ASSERT_TRUE(library.open(host::defaultPluginPath())) << library.error();
    for (const char* entryName : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(entryName);
        auto entry = reinterpret_cast<host::EntryFunction>(library.symbol(entryName));
        ASSERT_NE(entry, nullptr);
        std::string error;
        auto plugin = PluginInstance::linkedIn(entry, error);
        ASSERT_NE(plugin, nullptr) << error;
        const AEffect& record = *plugin->effect();
        EXPECT_EQ(record.uniqueID, fourCharCode('p', 'l', 'o', 'm'));
        EXPECT_EQ(record.numInputs, 0);
        EXPECT_EQ(record.numOutputs, 2);
        // Masks out other flags and expects both the editor flag and the synth flag set.
        EXPECT_EQ(record.flags & (effFlagsHasEditor | effFlagsIsSynth), 0x101);

        // Before effOpen, as scanners ask.
        EXPECT_EQ(plugin->dispatch(effIdentify), fourCharCode('N', 'v', 'E', 'f'));
        // These calls come before effOpen, as scanners send them, and must not need an opened
        // plug-in.
        EXPECT_EQ(plugin->dispatch(effSetBlockSizeAndSampleRate, 0, 512, nullptr, 44100.0f), 1);
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        plugin->dispatch(effSetBlockSize, 0, 512);
        EXPECT_EQ(plugin->dispatch(effSetProcessPrecision, 0, 0), 0);

        plugin->dispatch(effOpen);
        plugin->dispatch(effSetProgram, 0, 0);
        EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
        for (VstInt32 program = 0; program < 4; ++program) {
            char name[65] = {};
            EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, program, 0, name), 1);
            EXPECT_STREQ(name, kProgramNames[program]);
        }
        char text[65] = {};
        plugin->dispatch(effGetEffectName, 0, 0, text);
        EXPECT_STREQ(text, "PlomTrillVST");
        plugin->dispatch(effGetVendorString, 0, 0, text);
        EXPECT_STREQ(text, "Kestrune Inc");
        plugin->dispatch(effGetProductString, 0, 0, text);
        EXPECT_STREQ(text, "Plom Trill VST");
        EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 1100);
        EXPECT_EQ(plugin->dispatch(effGetPlugCategory), 2);
        EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
        for (const auto& canDo : kMidiCanDos)
            EXPECT_EQ(plugin->dispatch(effCanDo, 0, 0, const_cast<char*>(canDo.text)), canDo.answer)
                << canDo.text;

        plugin->dispatch(effMainsChanged, 0, 1);
        plugin->dispatch(effStartProcess);
        // The note starts at frame 0 and ends at frame 200, inside the 512-frame block rendered
        // below.
        EXPECT_EQ(plugin->sendMidi({{0, 0x90, 60, 100}, {200, 0x80, 60, 0}}), 1);
        std::vector<float> left(512), right(512);
        float* outputs[2] = {left.data(), right.data()};
        // With no inputs declared, a null input array must be accepted.
        plugin->processReplacing(nullptr, outputs, 512); // hosts without inputs pass none
        EXPECT_EQ(firstAbnormal(left), "");
        EXPECT_GT(peak(left), 0.0f) << "the note sounds";
        plugin->dispatch(effStopProcess);
        plugin->dispatch(effMainsChanged, 0, 0);
        plugin->close();
    }
}

// ---- A validator's levels ------------------------------------------------------------------

TEST_F(HostBehaviour, ValidatorAsksLatencyAndTailAndSwitchesProgramsAtRandom) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->start();
    EXPECT_EQ(plugin->effect()->initialDelay, 0);
    EXPECT_EQ(plugin->dispatch(effGetTailSize), 0);
    // A fixed seed replays the same program sequence on every run, so a failure can be reproduced.
    std::mt19937 random(19);
    // The range -2 to 6 includes numbers outside 0 to 3; those must leave the current program as
    // it was.
    std::uniform_int_distribution<VstInt32> anyProgram(-2, 6);
    VstInt32 current = 0;
    for (int round = 0; round < 300; ++round) {
        const VstInt32 wanted = anyProgram(random);
        plugin->dispatch(effSetProgram, 0, wanted);
        if (wanted >= 0 && wanted < 4) current = wanted; // others change nothing
        ASSERT_EQ(plugin->dispatch(effGetProgram), current) << "after asking for " << wanted;
        char name[25] = {};
        plugin->dispatch(effGetProgramName, 0, 0, name);
        ASSERT_STREQ(name, kProgramNames[current]);
        // Every tenth round also plays a note and renders, so the program switches are heard as
        // well as read back.
        if (round % 10 == 0) {
            plugin->sendMidi({{0, 0x90, static_cast<std::uint8_t>(40 + round % 40), 90}});
            renderChecked(*plugin, 128);
        }
    }
    plugin->close();
}

TEST_F(HostBehaviour, EditorOpensBeforeResumeAndAfter) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->dispatch(effOpen);
    // The first pass opens the editor after effOpen only, before any switch-on; the second opens
    // it while the plug-in is already switched on from the first pass.
    for (int resumed = 0; resumed < 2; ++resumed) {
        SCOPED_TRACE(resumed ? "after resume" : "before resume");
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        EXPECT_EQ(windows()->childCount(host.window), 1);
        idle(*plugin, 3);
        plugin->dispatch(effEditClose);
        EXPECT_EQ(windows()->childCount(host.window), 0);
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin->dispatch(effSetBlockSize, 0, 256);
        plugin->dispatch(effMainsChanged, 0, 1);
        renderChecked(*plugin, 256);
    }
    plugin->close();
}

struct AudioSetting {
    float rate;
    VstInt32 block;
};
// Covers three rates and includes a block size of 333, which is not a power of two.
const AudioSetting kAudioSettings[] = {
    {44100.0f, 64},   {44100.0f, 512}, {44100.0f, 1024}, {48000.0f, 64},   {48000.0f, 333},
    {48000.0f, 1024}, {96000.0f, 64},  {96000.0f, 256},  {96000.0f, 1024},
};

TEST_F(HostBehaviour, NotesOnEveryChannelAtEveryRateAndBlockSizeStayFiniteAndNormal) {
    for (const auto& setting : kAudioSettings) {
        SCOPED_TRACE(std::to_string(setting.rate) + " Hz, blocks of " +
                     std::to_string(setting.block));
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        // A fresh instance per setting, so no state carries over between rates.
        plugin->start(setting.rate, setting.block, 1); // the loudest program
        float loudest = 0.0f;
        // E.g. 44100 * 3 / 512 = 258 blocks after truncation; the notes end at block 86, about one
        // second in.
        const int blocks = static_cast<int>(setting.rate * 3 / setting.block); // three seconds
        for (int block = 0; block < blocks; ++block) {
            if (block == 0) plugin->sendMidi(notesOnEveryChannel(setting.block, true));
            if (block == blocks / 3) plugin->sendMidi(notesOnEveryChannel(setting.block, false));
            loudest = std::max(loudest, renderChecked(*plugin, setting.block));
            // Stops on the first failing block so a bad setting reports once rather than hundreds
            // of times.
            if (HasFailure()) break;
        }
        EXPECT_GT(loudest, 0.0f);
        plugin->close();
    }
}

TEST_F(HostBehaviour, RateAndBlockChangeWithoutSuspendAndBlocksLargerThanDeclared) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 256);
    plugin->sendMidi(notesOnEveryChannel(256, true));
    renderChecked(*plugin, 256);
    // The rate and block size change while the plug-in is switched on; the notes from before must
    // keep sounding in all 20 blocks.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f); // no suspend first
    plugin->dispatch(effSetBlockSize, 0, 128);
    for (int block = 0; block < 20; ++block)
        EXPECT_GT(renderChecked(*plugin, 128), 0.0f);
    // Twice the declared size, with events up to its end.
    plugin->sendMidi({{200, 0x91, 72, 120}, {255, 0x81, 72, 0}});
    EXPECT_GT(renderChecked(*plugin, 256), 0.0f);
    plugin->close();
}

TEST_F(HostBehaviour, ParametersSetAndReadFromTwoThreadsWhileAudioRuns) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 128);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongAnswers{0};
    // Each thread alternates between parameters 0 and 1 for 20000 pairs, with its own seed; a
    // single atomic counts both wrong readings and abnormal audio.
    auto automate = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int i = 0; i < 20000; ++i) {
            const VstInt32 index = static_cast<VstInt32>(i & 1);
            plugin->setParameter(index, value(random));
            if (plugin->getParameter(index) != 0.0f) ++wrongAnswers; // the parameters do nothing
        }
    };
    std::thread audio([&] {
        std::vector<float> left, right;
        for (int block = 0; !stop; ++block) {
            plugin->sendMidi({{0, 0x90, static_cast<std::uint8_t>(50 + block % 20), 80}});
            plugin->render(128, left, right);
            if (!firstAbnormal(left).empty()) ++wrongAnswers;
        }
    });
    std::thread first(automate, 1), second(automate, 2);
    first.join();
    second.join();
    // stop is set only after both automation threads finish, so audio runs throughout the
    // automation.
    stop = true;
    audio.join();
    EXPECT_EQ(wrongAnswers, 0);
    plugin->close();
}

TEST_F(HostBehaviour, EditorOpensWhileAnotherThreadProcesses) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->start(48000.0f, 256);
    std::atomic<bool> stop{false};
    std::atomic<int> abnormal{0};
    std::thread audio([&] {
        std::vector<float> left, right;
        for (int block = 0; !stop; ++block) {
            plugin->sendMidi({{0, 0x90, static_cast<std::uint8_t>(48 + block % 24), 100}});
            plugin->render(256, left, right);
            if (!firstAbnormal(left).empty()) ++abnormal;
            // Every fifth block the audio thread also switches programs, cycling 0 to 3, while the
            // main thread opens and closes the editor.
            if (block % 5 == 0) plugin->dispatch(effSetProgram, 0, block % 4);
        }
    });
    for (int round = 0; round < 20; ++round) {
        expectEditorRect(*plugin);
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        idle(*plugin, 3);
        plugin->dispatch(effEditClose);
    }
    stop = true;
    audio.join();
    EXPECT_EQ(abnormal, 0);
    EXPECT_EQ(windows()->childCount(host.window), 0);
    plugin->close();
}

TEST_F(HostBehaviour, EditorOpensWithProcessingOffAndRateAndBlockZero) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->dispatch(effOpen);
    // Rate and block size are zero, as some hosts leave them before switching on.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    plugin->dispatch(effSetBlockSize, 0, 0);
    expectEditorRect(*plugin);
    ASSERT_EQ(openEditor(*plugin, host.window), 1);
    idle(*plugin, 3);
    plugin->dispatch(effMainsChanged, 0, 1); // some hosts switch on only now, still at rate 0
    plugin->sendMidi({{0, 0x90, 60, 100}});
    // A zero-frame block must return without abnormal samples, and the following 64-frame block
    // must already sound.
    renderChecked(*plugin, 0);
    EXPECT_GT(renderChecked(*plugin, 64), 0.0f);
    plugin->dispatch(effEditClose);
    plugin->close();
}

// ---- Editor call orders ----------------------------------------------------------------------

TEST_F(HostBehaviour, EditorRectIsTheSameBeforeOpenAndAfter) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    expectEditorRect(*plugin);
    ASSERT_EQ(openEditor(*plugin, host.window), 1);
    expectEditorRect(*plugin);
    plugin->dispatch(effEditClose);
    expectEditorRect(*plugin);
    plugin->close();
}

TEST_F(HostBehaviour, OpenIdleClose200TimesLeavesTheProcessAndServerAsTheyWere) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->start();
    auto round = [&] {
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        idle(*plugin, 2);
        plugin->dispatch(effEditClose);
        windows()->pump();
    };
    // A warm-up round runs first, so that resources kept by the first opening are not counted as
    // growth.
    ASSERT_NO_FATAL_FAILURE(round()); // the first opening keeps what every later one reuses
    const hosttest::ProcessResources before = hosttest::measureProcess();
    const std::int64_t serverBefore = windows()->serverWindows();
    for (int i = 0; i < 200; ++i)
        ASSERT_NO_FATAL_FAILURE(round()) << i;
    const hosttest::ProcessResources after = hosttest::measureProcess();
    EXPECT_EQ(after.descriptors, before.descriptors);
    // Allows up to 4096 bytes of heap growth over the 200 rounds; descriptors and server windows
    // must match exactly.
    EXPECT_LE(after.heapBytes - before.heapBytes, 4096) << hosttest::heapSource();
    EXPECT_EQ(windows()->serverWindows(), serverBefore);
    EXPECT_EQ(windows()->childCount(host.window), 0);
    plugin->close();
}

TEST_F(HostBehaviour, HostDestroysItsWindowRightAfterCloseOrBefore) {
    // Runs both orders: the host's window destroyed before effEditClose and right after it. Each
    // pass then checks that late idles are harmless and that the editor opens again in a new
    // window.
    for (bool destroyFirst : {false, true}) {
        SCOPED_TRACE(destroyFirst ? "window destroyed before effEditClose"
                                  : "window destroyed right after effEditClose");
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        OwnWindow host;
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        idle(*plugin, 2);
        if (destroyFirst) host.destroyNow();
        plugin->dispatch(effEditClose);
        if (!destroyFirst) host.destroyNow();
        idle(*plugin, 2); // idles that come late find no editor
        OwnWindow next;
        ASSERT_EQ(openEditor(*plugin, next.window), 1) << "a new window works afterwards";
        EXPECT_EQ(windows()->childCount(next.window), 1);
        idle(*plugin, 2);
        plugin->dispatch(effEditClose);
        plugin->close();
    }
}

TEST_F(HostBehaviour, EditorIdleWithNoEditorOpenIsHarmless) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->start();
    // Idling with no editor open must answer 0, both before any editor has been opened and after
    // one has closed.
    for (int block = 0; block < 50; ++block) { // an offline render that still idles its editors
        EXPECT_EQ(plugin->dispatch(effEditIdle), 0);
        renderChecked(*plugin, 512);
    }
    OwnWindow host;
    ASSERT_EQ(openEditor(*plugin, host.window), 1);
    plugin->dispatch(effEditClose);
    for (int call = 0; call < 10; ++call)
        EXPECT_EQ(plugin->dispatch(effEditIdle), 0);
    plugin->close();
}

TEST_F(HostBehaviour, PlugInIdleEveryBlockAnswersZero) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->start(44100.0f, 256);
    ASSERT_EQ(openEditor(*plugin, host.window), 1);
    plugin->sendMidi({{0, 0x90, 64, 100}});
    for (int block = 0; block < 200; ++block) {
        EXPECT_EQ(plugin->dispatch(effIdle), 0);
        renderChecked(*plugin, 256);
    }
    plugin->dispatch(effEditClose);
    plugin->close();
}

TEST_F(HostBehaviour, EditorIdlesAtTheRatesHostsUse) {
    for (int perSecond : {15, 25, 60}) {
        SCOPED_TRACE(std::to_string(perSecond) + " idles a second");
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        OwnWindow host;
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        // 1000000 / perSecond microseconds, e.g. 66666 at 15 a second. perSecond / 3 calls gives
        // 5, 8 and 20 idles.
        const auto period = std::chrono::microseconds(1000000 / perSecond);
        auto next = std::chrono::steady_clock::now();
        for (int call = 0; call < perSecond / 3; ++call) { // a third of a second
            idle(*plugin);
            next += period;
            // sleep_until an accumulated deadline keeps the time an idle takes from stretching the
            // period.
            std::this_thread::sleep_until(next);
        }
        EXPECT_EQ(windows()->childCount(host.window), 1);
        plugin->dispatch(effEditClose);
        plugin->close();
    }
}

// Hiding is modelled as closing and reopening in the same window five times; each close must
// remove the child window.
TEST_F(HostBehaviour, HidingIsClosingAndReopeningInTheSameWindow) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    for (int shown = 0; shown < 5; ++shown) {
        ASSERT_EQ(openEditor(*plugin, host.window), 1);
        EXPECT_EQ(windows()->childCount(host.window), 1);
        idle(*plugin, 2);
        plugin->dispatch(effEditClose);
        EXPECT_EQ(windows()->childCount(host.window), 0);
    }
    plugin->close();
}

TEST_F(HostBehaviour, TwoInstancesWithEditorsOpenCloseInEitherOrder) {
    for (bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first closed first" : "second closed first");
        auto first = load();
        auto second = load();
        ASSERT_TRUE(first && second);
        OwnWindow firstWindow, secondWindow;
        ASSERT_EQ(openEditor(*first, firstWindow.window), 1);
        ASSERT_EQ(openEditor(*second, secondWindow.window), 1);
        idle(*first, 2);
        idle(*second, 2);
        // The closing instance gets effEditClose and close while the other's editor is still open,
        // in both orders.
        PluginInstance& closing = firstClosesFirst ? *first : *second;
        PluginInstance& staying = firstClosesFirst ? *second : *first;
        void* stayingWindow = firstClosesFirst ? secondWindow.window : firstWindow.window;
        closing.dispatch(effEditClose);
        closing.close();
        idle(staying, 2);
        EXPECT_EQ(windows()->childCount(stayingWindow), 1) << "the other editor stays";
        staying.dispatch(effEditClose);
        EXPECT_EQ(windows()->childCount(stayingWindow), 0);
        staying.close();
    }
}

// ---- Life cycle --------------------------------------------------------------------------------

TEST_F(HostBehaviour, CloseWhileSwitchedOnWithNotesSounding) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->start();
    plugin->sendMidi(notesOnEveryChannel(512, true));
    EXPECT_GT(renderChecked(*plugin, 512), 0.0f);
    // close is called while switched on with notes sounding, and is expected to answer 1.
    EXPECT_EQ(plugin->close(), 1); // no effMainsChanged 0 first
}

TEST_F(HostBehaviour, CloseWithTheEditorOpenTakesItsWindow) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    OwnWindow host;
    plugin->start();
    ASSERT_EQ(openEditor(*plugin, host.window), 1);
    idle(*plugin, 2);
    // close without effEditClose must still remove the editor's child window.
    plugin->close(); // no effEditClose first
    EXPECT_EQ(windows()->childCount(host.window), 0);
}

TEST_F(HostBehaviour, FiftyInstancesInOneProcessPlayAlike) {
    std::vector<std::unique_ptr<PluginInstance>> instances;
    for (int i = 0; i < 50; ++i) {
        instances.push_back(load());
        ASSERT_NE(instances.back(), nullptr) << i;
        // Each instance starts on program i % 4, so instances 0, 4, 8 and so on share program 0.
        instances.back()->start(44100.0f, 256, i % 4);
    }
    std::vector<std::vector<float>> firstBlocks(4);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        instances[i]->sendMidi({{10, 0x90, 60, 100}});
        std::vector<float> left, right;
        instances[i]->render(256, left, right);
        ASSERT_EQ(firstAbnormal(left), "");
        // The first block rendered on each program is kept, and every later instance on that
        // program must match it sample for sample.
        auto& same = firstBlocks[i % 4];
        if (same.empty())
            same = left;
        else
            EXPECT_EQ(left, same) << "instance " << i << " plays as the first on its program";
    }
    while (!instances.empty()) { // the last made closes first, as hosts tear down a session
        instances.back()->close();
        instances.pop_back();
    }
}

} // namespace
