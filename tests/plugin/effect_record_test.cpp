// The effect record a host receives from the entry, and the entry's life-cycle answers.
#include <array>
#include <cstring>

#include "tests/plugin/loaded_plugin.h"

// Checks every field of the record a host receives from the entry; the fixture has already loaded
// the built plug-in.
TEST_F(LoadedPlugin, RecordReadsAsTheInstrumentAfterEntry) {
    const AEffect& e = record();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.numPrograms, 4);
    EXPECT_EQ(e.numParams, 2);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 2);
    // Replacing, program chunks, synth, and the editor.
    EXPECT_EQ(e.flags, 0x131);
    EXPECT_EQ(e.uniqueID, 0x706C6F6D); // 'plom'
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    // object must be set by the plug-in, while user is left null for the host.
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.user, nullptr);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    // The reserved future bytes must all be zero; they are compared against a zero-filled array of
    // the same size.
    const std::array<char, sizeof(e.future)> zeros{};
    EXPECT_EQ(std::memcmp(e.future, zeros.data(), zeros.size()), 0);
}

// The host callback answers 0 to every request, including the version query the entry makes, and
// load then returns no instance.
TEST(PluginEntry, HostAnsweringVersionZeroGetsNoInstance) {
    std::string error;
    auto plugin = host::PluginInstance::load(host::defaultPluginPath(), error,
                                             [](const host::HostRequest&) { return VstIntPtr{0}; });
    EXPECT_EQ(plugin, nullptr);
}

TEST(PluginEntry, NullHostCallbackGetsNoInstance) {
    platform::DynamicLibrary library;
    ASSERT_TRUE(library.open(host::defaultPluginPath())) << library.error();
    using Entry = AEffect*(VSTCALLBACK*)(audioMasterCallback);
    // Both exported entry names must refuse a null callback by returning null.
    for (const char* name : {"VSTPluginMain", "main"}) {
        auto entry = reinterpret_cast<Entry>(library.symbol(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(nullptr), nullptr) << name;
    }
}

TEST(PluginEntry, TwoEntriesMakeTwoIndependentInstances) {
    std::string error;
    auto first = host::PluginInstance::load(host::defaultPluginPath(), error);
    auto second = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_TRUE(first && second) << error;
    // Each entry builds its own record and object, so a program change on the first instance
    // leaves the second at program 0.
    EXPECT_NE(first->effect(), second->effect());
    EXPECT_NE(first->effect()->object, second->effect()->object);
    first->dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(first->dispatch(effGetProgram), 2);
    EXPECT_EQ(second->dispatch(effGetProgram), 0);
}

TEST_F(LoadedPlugin, CloseAnswersOneAndEndsTheInstance) {
    EXPECT_EQ(dispatch(effClose), 1);
    // Close answers 1, and the harness then holds no effect record.
    EXPECT_EQ(plugin->effect(), nullptr);
}

TEST_F(LoadedPlugin, AccumulatingAndDoubleEntriesLeaveBuffersUntouched) {
    plugin->start();
    plugin->sendMidi({{0, 0x90, 60, 127}});
    std::array<float, 64> left{}, right{};
    left.fill(0.5f);
    right.fill(-0.5f);
    float* outputs[2] = {left.data(), right.data()};
    // The plug-in has no inputs, so null is passed. The accumulating entry must leave 0.5 and -0.5
    // in place even while a note is playing.
    plugin->process(nullptr, outputs, 64);
    for (float v : left)
        ASSERT_EQ(v, 0.5f);
    for (float v : right)
        ASSERT_EQ(v, -0.5f);

    std::array<double, 64> dleft{}, dright{};
    dleft.fill(0.25);
    double* doubleOutputs[2] = {dleft.data(), dright.data()};
    // The double entry must not write either: 0.25 stays in the left buffer and the zeros stay in
    // the right one.
    plugin->processDoubleReplacing(nullptr, doubleOutputs, 64);
    for (double v : dleft)
        ASSERT_EQ(v, 0.25);
    for (double v : dright)
        ASSERT_EQ(v, 0.0);
}

TEST_F(LoadedPlugin, ParametersHaveNoValue) {
    // Indices in range and out of it, negative ones included, all read 0 after being set to 0.75.
    for (VstInt32 index : {0, 1, 2, -1, 1000}) {
        plugin->setParameter(index, 0.75f);
        EXPECT_EQ(plugin->getParameter(index), 0.0f) << index;
    }
}

TEST_F(LoadedPlugin, EditorRectangleIsThePictures) {
    ERect* rect = nullptr;
    // The rectangle is stored through the given address and the query answers 1; it spans 480 wide
    // by 285 high from the top-left corner.
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 285);
    EXPECT_EQ(rect->right, 480);
}
