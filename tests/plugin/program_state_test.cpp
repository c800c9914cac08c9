// The program choice as a host saves and restores it: the state block handed out by
// effGetChunk, read back by effSetChunk, and every block that is not ours refused.
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/plugin/loaded_plugin.h"

namespace {

using Block = std::vector<std::uint8_t>;

// The block of format 1.0 for a program, written out byte by byte as the docs give it.
Block stateBlock(std::uint8_t program) {
    return {'p', 'l', 'o', 'm', 1, 0, 0, 0, program, 0, 0, 0};
}

class SavedState : public LoadedPlugin {
  protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        // A plug-in that did not load fails the test rather than ending the program.
        if (HasFatalFailure()) return;
        plugin->start();
    }

    // effGetChunk with the bank (index 0) or program (index 1) request, copied out.
    Block getChunk(VstInt32 index) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, index, 0, &data);
        if (size <= 0 || data == nullptr) return {};
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return Block(bytes, bytes + size);
    }

    VstIntPtr setChunk(Block& block, VstInt32 index = 0) {
        return dispatch(effSetChunk, index, static_cast<VstIntPtr>(block.size()), block.data());
    }

    std::string programName() {
        std::array<char, 32> name{};
        dispatch(effGetProgramName, 0, 0, name.data());
        return name.data();
    }
};

// A few notes and their release, enough to hear which sound plays.
std::vector<float> playPhrase(host::PluginInstance& instance) {
    std::vector<float> stream, left, right;
    const std::vector<std::vector<host::MidiMessage>> blocks = {
        {{3, 0x90, 60, 127}, {100, 0x90, 67, 90}}, {{40, 0x80, 60, 0}}, {}, {{0, 0x90, 72, 1}}};
    for (const auto& events : blocks) {
        if (!events.empty()) instance.sendMidi(events);
        instance.render(512, left, right);
        stream.insert(stream.end(), left.begin(), left.end());
        stream.insert(stream.end(), right.begin(), right.end());
    }
    return stream;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST_F(SavedState, BlockHoldsTheProgramInItsDocumentedLayout) {
    for (std::uint8_t program = 0; program < 4; ++program) {
        dispatch(effSetProgram, 0, program);
        EXPECT_EQ(getChunk(0), stateBlock(program)) << "bank request, program " << int(program);
        EXPECT_EQ(getChunk(1), stateBlock(program)) << "program request, program " << int(program);
    }
    EXPECT_TRUE(record().flags & effFlagsProgramChunks);
}

TEST_F(SavedState, RestoredProgramPlaysExactlyAsThatProgram) {
    for (VstInt32 request : {0, 1}) {
        for (VstInt32 program = 0; program < 4; ++program) {
            // Off and on again: the last phrase's voices fall silent.
            dispatch(effMainsChanged, 0, 0);
            dispatch(effMainsChanged, 0, 1);
            dispatch(effSetProgram, 0, program);
            Block saved = getChunk(request);
            const std::string savedName = programName();
            dispatch(effSetProgram, 0, (program + 1) % 4);
            ASSERT_EQ(setChunk(saved, request), 1) << "program " << program;
            EXPECT_EQ(dispatch(effGetProgram), program);
            EXPECT_EQ(programName(), savedName);

            std::string error;
            auto reference = host::PluginInstance::load(host::defaultPluginPath(), error);
            ASSERT_NE(reference, nullptr) << error;
            reference->start(44100.0f, 512, program);
            EXPECT_TRUE(sameBits(playPhrase(*plugin), playPhrase(*reference)))
                << "request " << request << ", program " << program;
        }
    }
}

TEST_F(SavedState, BlockSavedByAFreshInstanceRestoresInAnother) {
    dispatch(effSetProgram, 0, 2);
    Block saved = getChunk(0);
    std::string error;
    auto reopened = host::PluginInstance::load(host::defaultPluginPath(), error);
    ASSERT_NE(reopened, nullptr) << error;
    reopened->start();
    EXPECT_EQ(
        reopened->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(saved.size()), saved.data()), 1);
    EXPECT_EQ(reopened->dispatch(effGetProgram), 2);
}

TEST_F(SavedState, LongerBlockOfALaterMinorVersionIsReadForWhatItKnows) {
    Block later = stateBlock(3);
    later[6] = 7; // minor version 7
    later.insert(later.end(), {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22});
    EXPECT_EQ(setChunk(later), 1);
    EXPECT_EQ(dispatch(effGetProgram), 3);
}

TEST_F(SavedState, BlocksThatAreNotOursChangeNothing) {
    struct BadBlock {
        const char* what;
        Block bytes;
        std::optional<VstIntPtr> claimedSize; // none: the block's own size
    };
    auto withByte = [](std::size_t at, std::uint8_t value) {
        Block b = stateBlock(0);
        b[at] = value;
        return b;
    };
    std::vector<BadBlock> cases = {
        {"wrong magic", withByte(0, 'P'), {}},
        {"newer major version", withByte(4, 2), {}},
        {"major version 0", withByte(4, 0), {}},
        {"program -1", {'p', 'l', 'o', 'm', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"program 4", withByte(8, 4), {}},
        {"program index with its high byte set", withByte(11, 1), {}},
        {"negative size", stateBlock(0), -12},
        {"size one short of the program", stateBlock(0), 11},
    };
    for (VstIntPtr size = 0; size <= 7; ++size)
        cases.push_back({"short block", stateBlock(0), size});

    dispatch(effSetProgram, 0, 1);
    for (BadBlock& c : cases) {
        const VstIntPtr size = c.claimedSize.value_or(static_cast<VstIntPtr>(c.bytes.size()));
        EXPECT_EQ(dispatch(effSetChunk, 0, size, c.bytes.data()), 0) << c.what << " " << size;
        EXPECT_EQ(dispatch(effSetChunk, 1, size, c.bytes.data()), 0) << c.what << " " << size;
        EXPECT_EQ(dispatch(effGetProgram), 1) << c.what << " " << size;
        EXPECT_EQ(programName(), "Nokiak Kwak") << c.what;
    }
    EXPECT_EQ(dispatch(effSetChunk, 0, 12, nullptr), 0) << "null block";
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, nullptr), 0) << "nowhere to put the address";
    EXPECT_EQ(dispatch(effGetProgram), 1);
}

TEST_F(SavedState, HugeClaimedSizeIsRefusedWithoutReadingTheShortBuffer) {
    // On the heap and no longer than the bytes given, so that AddressSanitizer catches any
    // read past them: a host that claims far more than it gave gets 0, whether what it gave
    // is a whole block or only its first eight bytes.
    const Block valid = stateBlock(3);
    for (std::size_t given : {std::size_t{8}, valid.size()}) {
        for (VstIntPtr claimed : {VstIntPtr{65537}, VstIntPtr{0x7FFFFFFF}}) {
            auto bytes = std::make_unique<std::uint8_t[]>(given);
            std::memcpy(bytes.get(), valid.data(), given);
            dispatch(effSetProgram, 0, 1);
            EXPECT_EQ(dispatch(effSetChunk, 0, claimed, bytes.get()), 0) << given << "/" << claimed;
            EXPECT_EQ(dispatch(effGetProgram), 1) << given << "/" << claimed;
        }
    }
}
