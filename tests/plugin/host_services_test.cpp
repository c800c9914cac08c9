// Requests the plug-in base sends to its host: the arguments each passes, how each
// reads the answer, and what each answers without a host.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/plugin/test_effect.h"

namespace {

// One host call, as the recording host received it.
struct Sent {
    AEffect* effect;
    VstInt32 opcode, index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// Shared by every test here; tests that use the recording host clear sent and set hostAnswer
// before relying on them.
std::vector<Sent> sent;
VstIntPtr hostAnswer = 0;

// Logs each call and answers hostAnswer, so a test chooses the host's reply and then checks what
// was sent.
VstIntPtr VSTCALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                    VstIntPtr value, void* ptr, float opt) {
    sent.push_back({effect, opcode, index, value, ptr, opt});
    return hostAnswer;
}

// One row per host service: the call to make, the arguments it must send, the host's answer, and
// what the call answers with a host and without one.
struct ServiceCase {
    const char* what;
    std::function<VstIntPtr(TestEffect&)> call;
    VstInt32 opcode, index;
    VstIntPtr value;
    float opt;
    VstIntPtr answer;      // what the host answers
    VstIntPtr expected;    // what the operation then answers
    VstIntPtr withoutHost; // what it answers with no host at all
};

// A non-null address that is only passed along and recorded, never read. A null selector is
// refused before reaching the host, as the last test checks.
VstFileSelect* someSelector() {
    return reinterpret_cast<VstFileSelect*>(0x100);
}

// How answers are read: a host version of 0 reads as 1. A pin counts as connected when the host
// answers 0, and index 2 sends value 0 for an input while index 3 sends value 1 for an output.
// ioChanged's 5 and the offline pass's 9 read as 1. A block size of 0 keeps 1024. Previous and
// next plug send index 0 whatever they are given. offlineStart sends its second argument as index
// and its first as value.
const ServiceCase kServices[] = {
    {"master version", [](TestEffect& e) { return e.getMasterVersion(); }, audioMasterVersion, 0, 0,
     0.f, 2400, 2400, 1},
    {"master version 0 reads 1", [](TestEffect& e) { return e.getMasterVersion(); },
     audioMasterVersion, 0, 0, 0.f, 0, 1, 1},
    {"current id", [](TestEffect& e) { return e.getCurrentUniqueId(); }, audioMasterCurrentId, 0, 0,
     0.f, 77, 77, 0},
    {"input connected", [](TestEffect& e) { return VstIntPtr(e.isInputConnected(2)); },
     audioMasterPinConnected, 2, 0, 0.f, 0, 1, 1},
    {"output not connected", [](TestEffect& e) { return VstIntPtr(e.isOutputConnected(3)); },
     audioMasterPinConnected, 3, 1, 0.f, 1, 0, 1},
    {"tempo at", [](TestEffect& e) { return VstIntPtr(e.tempoAt(99)); }, audioMasterTempoAt, 0, 99,
     0.f, 1200000, 1200000, 0},
    {"io changed", [](TestEffect& e) { return VstIntPtr(e.ioChanged()); }, audioMasterIOChanged, 0,
     0, 0.f, 5, 1, 0},
    {"size window", [](TestEffect& e) { return VstIntPtr(e.sizeWindow(480, 285)); },
     audioMasterSizeWindow, 480, 285, 0.f, 1, 1, 0},
    {"block size", [](TestEffect& e) { return VstIntPtr(e.updateBlockSize()); },
     audioMasterGetBlockSize, 0, 0, 0.f, 256, 256, 1024},
    {"block size ignores 0", [](TestEffect& e) { return VstIntPtr(e.updateBlockSize()); },
     audioMasterGetBlockSize, 0, 0, 0.f, 0, 1024, 1024},
    {"previous plug sends index 0",
     [](TestEffect& e) { return reinterpret_cast<VstIntPtr>(e.getPreviousPlug(5)); },
     audioMasterGetPreviousPlug, 0, 0, 0.f, 0x40, 0x40, 0},
    {"next plug sends index 0",
     [](TestEffect& e) { return reinterpret_cast<VstIntPtr>(e.getNextPlug(6)); },
     audioMasterGetNextPlug, 0, 0, 0.f, 0, 0, 0},
    {"can host do -1 reads 1",
     [](TestEffect& e) {
         // canHostDo takes a writable string, so the text is copied into a local array; a host
         // answer of -1 reads as 1.
         char t[] = "sizeWindow";
         return VstIntPtr(e.canHostDo(t));
     },
     audioMasterCanDo, 0, 0, 0.f, -1, 1, 0},
    {"begin edit", [](TestEffect& e) { return VstIntPtr(e.beginEdit(1)); }, audioMasterBeginEdit, 1,
     0, 0.f, 1, 1, 0},
    {"end edit", [](TestEffect& e) { return VstIntPtr(e.endEdit(1)); }, audioMasterEndEdit, 1, 0,
     0.f, 0, 0, 0},
    {"offline pass is 1/0", [](TestEffect& e) { return VstIntPtr(e.offlineGetCurrentPass()); },
     audioMasterOfflineGetCurrentPass, 0, 0, 0.f, 9, 1, 0},
    {"offline read source",
     [](TestEffect& e) { return VstIntPtr(e.offlineRead(nullptr, 3, true)); },
     audioMasterOfflineRead, 1, 3, 0.f, 1, 1, 0},
    {"offline start", [](TestEffect& e) { return VstIntPtr(e.offlineStart(nullptr, 4, 2)); },
     audioMasterOfflineStart, 2, 4, 0.f, 1, 1, 0},
    {"vendor specific", [](TestEffect& e) { return e.hostVendorSpecific(7, 8, nullptr, 0.5f); },
     audioMasterVendorSpecific, 7, 8, 0.5f, 42, 42, 0},
    {"file selector", [](TestEffect& e) { return VstIntPtr(e.openFileSelector(someSelector())); },
     audioMasterOpenFileSelector, 0, 0, 0.f, 1, 1, 0},
    {"language", [](TestEffect& e) { return VstIntPtr(e.getHostLanguage()); },
     audioMasterGetLanguage, 0, 0, 0.f, 2, 2, 0},
    {"process level", [](TestEffect& e) { return VstIntPtr(e.getCurrentProcessLevel()); },
     audioMasterGetCurrentProcessLevel, 0, 0, 0.f, 2, 2, 0},
};

} // namespace

TEST(HostServices, EachRequestSendsItsArgumentsAndReadsTheAnswer) {
    for (const auto& c : kServices) {
        // A fresh effect for each row, with sent cleared after construction, so only the service
        // call's own requests are counted.
        TestEffect effect(recordingHost);
        sent.clear();
        hostAnswer = c.answer;
        EXPECT_EQ(c.call(effect), c.expected) << c.what;
        ASSERT_EQ(sent.size(), 1u) << c.what;
        // The request carries the effect's own record; ptr is not compared.
        EXPECT_EQ(sent[0].effect, effect.getAeffect()) << c.what;
        EXPECT_EQ(sent[0].opcode, c.opcode) << c.what;
        EXPECT_EQ(sent[0].index, c.index) << c.what;
        EXPECT_EQ(sent[0].value, c.value) << c.what;
        EXPECT_EQ(sent[0].opt, c.opt) << c.what;
    }
}

TEST(HostServices, WithoutAHostEachAnswersItsFallback) {
    for (const auto& c : kServices) {
        // With no host at all, each call falls back to the row's withoutHost value.
        TestEffect effect(nullptr);
        EXPECT_EQ(c.call(effect), c.withoutHost) << c.what;
    }
}

TEST(HostServices, SampleRateChangesOnlyOnAPositiveAnswer) {
    TestEffect effect(recordingHost);
    hostAnswer = 48000;
    // Only a positive answer changes the rate: 48000 is taken, 0 and -5 leave it at 48000, and an
    // effect without a host keeps 44100.
    EXPECT_EQ(effect.updateSampleRate(), 48000.0f);
    hostAnswer = 0;
    EXPECT_EQ(effect.updateSampleRate(), 48000.0f);
    hostAnswer = -5;
    EXPECT_EQ(effect.updateSampleRate(), 48000.0f);
    TestEffect alone(nullptr);
    EXPECT_EQ(alone.updateSampleRate(), 44100.0f);
}

TEST(HostServices, AutomationSetsTheParameterFirstThenTellsTheHost) {
    // Logs each setParameter together with the number of host requests already sent, to prove the
    // order of the two steps.
    struct Recorder : TestEffect {
        using TestEffect::TestEffect;
        void setParameter(VstInt32 index, float value) override {
            calls.push_back({index, value, sent.size()});
        }
        struct Call {
            VstInt32 index;
            float value;
            std::size_t hostRequestsBefore;
        };
        std::vector<Call> calls;
    };
    sent.clear();
    hostAnswer = 0;
    Recorder effect(recordingHost);
    effect.setParameterAutomated(1, 0.25f);
    ASSERT_EQ(effect.calls.size(), 1u);
    // Zero requests before the call means the parameter was set before the host heard of it.
    EXPECT_EQ(effect.calls[0].hostRequestsBefore, 0u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].opcode, audioMasterAutomate);
    EXPECT_EQ(sent[0].index, 1);
    // The new value travels in opt and the parameter number in index.
    EXPECT_EQ(sent[0].opt, 0.25f);

    Recorder alone(nullptr);
    alone.setParameterAutomated(0, 1.0f);
    // Without a host, the parameter is still set.
    EXPECT_EQ(alone.calls.size(), 1u);
}

TEST(HostServices, NullPointersAreNeverSentToTheHost) {
    TestEffect effect(recordingHost);
    sent.clear();
    // The host would answer 1, so a false answer from each call shows that it stopped at the null
    // pointer instead of asking.
    hostAnswer = 1;
    EXPECT_FALSE(effect.openFileSelector(nullptr));
    EXPECT_FALSE(effect.closeFileSelector(nullptr));
    EXPECT_FALSE(effect.getChunkFile(nullptr));
    EXPECT_TRUE(sent.empty());
}
