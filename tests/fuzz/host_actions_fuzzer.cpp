// libFuzzer target: decodes its input into a sequence of host actions (dispatcher calls
// with any opcode and arguments, event lists with arbitrary MIDI bytes and offsets,
// processing calls of any size, program switches, saved-state blocks random or made from a
// real one with bytes changed, the editor in a host window or a handle it did not make) and
// drives one plug-in instance through its effect record. Pointers are null or point to buffers
// large enough for anything the interface promises; everything else is whatever the input says.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "plugin/entry.h"
#include "plugin/vst_interface.h"

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return used >= size; }
    template <typename T> T take() {
        T value{};
        std::uint8_t bytes[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = used < size ? data[used++] : 0;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t used = 0;
};

VstIntPtr VSTCALLBACK fuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Room for any text, record or address an opcode may read or write.
struct alignas(16) Scratch {
    std::array<char, 4096> bytes;
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

class Session {
  public:
    Session() {
        open();
        hostWindow = platform::headless::createHostWindow("FuzzHost", nullptr,
                                                          platform::Rect{0, 0, 640, 480}, true);
    }
    ~Session() {
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        platform::destroyWindow(hostWindow);
    }

    void step(Input& in) {
        switch (in.take<std::uint8_t>() % 8) {
        case 0:
            dispatch(in);
            break;
        case 1:
            deliverEvents(in);
            break;
        case 2:
        case 3:
            process(in);
            break;
        case 4:
            effect->dispatcher(effect, effSetProgram, 0, in.take<std::int32_t>(), nullptr, 0.0f);
            break;
        case 5: {
            const auto index = in.take<std::int32_t>();
            effect->setParameter(effect, index, in.take<float>());
            check(effect->getParameter(effect, index) == 0.0f);
            break;
        }
        case 6:
            effect->dispatcher(effect, effMainsChanged, 0, in.take<std::uint8_t>() % 2, nullptr,
                               0.0f);
            break;
        case 7:
            editor(in);
            break;
        }
    }

  private:
    // The editor as hosts drive it: its rectangle, opening in the host's window or in a handle
    // it did not make, idling with paints in between, keys, and closing.
    void editor(Input& in) {
        switch (in.take<std::uint8_t>() % 6) {
        case 0: {
            ERect* rect = nullptr;
            check(effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f) == 1);
            check(rect && rect->bottom == 285 && rect->right == 480);
            break;
        }
        case 1:
            check(effect->dispatcher(effect, effEditOpen, 0, 0, hostWindow, 0.0f) == 1);
            break;
        case 2: {
            Scratch foreign{};
            check(effect->dispatcher(effect, effEditOpen, 0, 0, foreign.bytes.data(), 0.0f) == 0);
            break;
        }
        case 3:
            while (in.take<std::uint8_t>() % 2 && platform::dispatchOnePaintMessage()) {
            }
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            break;
        case 4:
            effect->dispatcher(effect, in.take<std::uint8_t>() % 2 ? effEditKeyDown : effEditKeyUp,
                               in.take<std::int32_t>(), in.take<std::int32_t>(), nullptr,
                               in.take<float>());
            break;
        case 5:
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            break;
        }
    }

    void open() {
        effect = VSTPluginMain(fuzzHost);
        check(effect != nullptr && effect->magic == kEffectMagic);
    }

    void dispatch(Input& in) {
        // Mostly small opcodes, sometimes any 32-bit value (wrapping, never overflowing).
        const auto small =
            static_cast<std::uint32_t>(static_cast<VstInt32>(in.take<std::int8_t>()));
        const auto large = in.take<std::uint8_t>() % 8 == 0 ? in.take<std::uint32_t>() : 0u;
        const auto opcode = static_cast<VstInt32>(small + large);
        const auto index = in.take<std::int32_t>();
        auto value = static_cast<VstIntPtr>(in.take<std::int32_t>());
        const auto opt = in.take<float>();
        const auto pointerKind = in.take<std::uint8_t>() % 3;

        // Event lists have their own action: a raw buffer is no valid list.
        if (opcode == effProcessEvents) return;
        Scratch scratch;
        for (std::size_t i = 0; i < scratch.bytes.size(); ++i)
            scratch.bytes[i] = static_cast<char>(in.take<std::uint8_t>() % 2 ? 'a' + i % 26 : 0);
        scratch.bytes.back() = 0;
        void* ptr = pointerKind == 0 ? nullptr : scratch.bytes.data();
        // Opcodes whose value is an address get a real one, or none.
        Scratch valueTarget{};
        if (opcode == effGetSpeakerArrangement || opcode == effSetSpeakerArrangement)
            value = pointerKind == 2 ? reinterpret_cast<VstIntPtr>(valueTarget.bytes.data()) : 0;
        if (opcode == effSetSpeakerArrangement && ptr) std::memset(ptr, 0, 16);
        if (opcode == effSetChunk && ptr) value = stateBlock(in, pointerKind, value, scratch);

        const VstInt32 programBefore =
            static_cast<VstInt32>(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f));
        const VstIntPtr answer = effect->dispatcher(effect, opcode, index, value, ptr, opt);
        if (opcode == effClose) {
            check(answer == 1);
            open();
        }
        if (opcode == effGetChunk && ptr) {
            void* block = nullptr;
            std::memcpy(&block, ptr, sizeof(block));
            check(answer == 12 && block != nullptr);
        }
        if (opcode == effSetChunk) {
            const auto program = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
            check(answer == 0 || answer == 1);
            check(answer == 1 ? program >= 0 && program < 4 : program == programBefore);
        }
    }

    // A block for effSetChunk in scratch: random bytes (kind 1), or a real saved block with
    // bytes changed (kind 2). Answers the size to claim, never more than scratch holds.
    VstIntPtr stateBlock(Input& in, std::uint8_t kind, VstIntPtr value, Scratch& scratch) {
        if (kind == 1) return value % static_cast<VstIntPtr>(scratch.bytes.size() + 1);
        void* saved = nullptr;
        const auto size =
            effect->dispatcher(effect, effGetChunk, in.take<std::uint8_t>() % 2, 0, &saved, 0.0f);
        check(size == 12 && saved != nullptr);
        std::memcpy(scratch.bytes.data(), saved, 12);
        for (int changes = in.take<std::uint8_t>() % 4; changes > 0; --changes) {
            const auto at = in.take<std::uint8_t>() % 16;
            scratch.bytes[at] = static_cast<char>(in.take<std::uint8_t>());
        }
        return in.take<std::uint8_t>() % 24;
    }

    void deliverEvents(Input& in) {
        const int count = in.take<std::int8_t>();
        const std::size_t made = count > 0 ? static_cast<std::size_t>(count) : 0;
        std::vector<VstMidiEvent> midi(made);
        std::vector<void*> words(2 + made + 2, nullptr);
        auto* list = reinterpret_cast<VstEvents*>(words.data());
        list->numEvents = count;
        for (std::size_t i = 0; i < made; ++i) {
            VstMidiEvent& e = midi[i];
            e = VstMidiEvent{};
            e.type = in.take<std::uint8_t>() % 4 == 0 ? in.take<std::int32_t>() : kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            const auto offsetKind = in.take<std::uint8_t>();
            e.deltaFrames = offsetKind % 8 == 0 ? in.take<std::int32_t>() : offsetKind % 64;
            for (char& byte : e.midiData)
                byte = static_cast<char>(in.take<std::uint8_t>());
            if (in.take<std::uint8_t>() % 16 != 0)
                eventSlots(list)[i] = reinterpret_cast<VstEvent*>(&e);
        }
        const VstIntPtr answer = effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
        check(answer == (count < 0 ? 0 : 1));
    }

    void process(Input& in) {
        const auto shape = in.take<std::uint8_t>();
        int frames = in.take<std::uint16_t>() % 4097;
        if (shape % 32 == 0) frames = -frames;
        const std::size_t size = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::vector<float> left(size, 7.0f), right(size, 7.0f);
        float* outputs[2] = {left.data(), right.data()};
        if (shape % 16 == 1) outputs[1] = nullptr;
        float** buffers = shape % 16 == 2 ? nullptr : outputs;
        if (shape % 8 == 3) {
            effect->process(effect, nullptr, buffers, frames);
            return;
        }
        effect->processReplacing(effect, nullptr, buffers, frames);
        if (buffers == nullptr || outputs[1] == nullptr || frames < 0) return;
        for (std::size_t i = 0; i < size; ++i) {
            check(std::isfinite(left[i]) && std::fabs(left[i]) < 64.0f);
            check(std::memcmp(&left[i], &right[i], sizeof(float)) == 0);
        }
    }

    AEffect* effect = nullptr;
    platform::Window hostWindow = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Session session;
    for (int actions = 0; actions < 256 && !in.empty(); ++actions)
        session.step(in);
    return 0;
}
