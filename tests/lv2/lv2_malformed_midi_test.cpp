// What a faulty host may hand the LV2 plug-in's MIDI port: sequences whose events claim more
// than the buffer holds, and a port holding another atom type. The built DSP library is loaded
// as hosts load it, and each buffer ends right before a page the process may not read, so a read
// past the host's buffer crashes the test instead of passing unseen.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include "tests/lv2/lv2_test_host.h"

namespace {

using lv2test::UridMap;

// Bytes placed so that the last one sits right before an unreadable page (or, for lengths that
// are not a multiple of 8, as close to it as an atom's 8-byte alignment allows).
class GuardedBuffer {
  public:
    explicit GuardedBuffer(const std::vector<std::uint8_t>& bytes) {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        memory =
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED || bytes.size() > page) return;
        mprotect(static_cast<std::uint8_t*>(memory) + page, page, PROT_NONE);
        start = static_cast<std::uint8_t*>(memory) + ((page - bytes.size()) & ~std::size_t{7});
        std::memcpy(start, bytes.data(), bytes.size());
    }
    ~GuardedBuffer() {
        if (memory != MAP_FAILED) munmap(memory, 2 * page);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    void* data() const { return start; }

  private:
    std::size_t page = 0;
    void* memory = MAP_FAILED;
    std::uint8_t* start = nullptr;
};

// An atom written field by field: its type and declared size, then body bytes.
class AtomWriter {
  public:
    AtomWriter(LV2_URID type) { put32(0), put32(type); }
    void put32(std::uint32_t value) { append(&value, 4); }
    void put64(std::int64_t value) { append(&value, 8); }
    void append(const void* data, std::size_t size) {
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), from, from + size);
    }
    // An event: frame, body type and size, the body, padding to 8 bytes.
    void event(std::int64_t frame, LV2_URID type, std::vector<std::uint8_t> body,
               std::uint32_t claimedSize) {
        put64(frame), put32(claimedSize), put32(type);
        append(body.data(), body.size());
        while (bytes.size() % 8 != 0)
            bytes.push_back(0);
    }
    // The bytes with the atom's size field saying declared bytes follow its header; the
    // buffer ends there.
    std::vector<std::uint8_t> finish(std::size_t declared) {
        std::vector<std::uint8_t> out = bytes;
        out.resize(sizeof(LV2_Atom) + declared);
        const auto size = static_cast<std::uint32_t>(declared);
        std::memcpy(out.data(), &size, 4);
        return out;
    }
    std::size_t length() const { return bytes.size() - sizeof(LV2_Atom); }

  private:
    std::vector<std::uint8_t> bytes;
};

class MalformedMidi : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(dsp.get(), nullptr) << dsp.error(); }

    // Runs one block of 256 frames with the MIDI port on buffer; answers the left output's
    // peak.
    float peakOf(void* buffer) {
        std::vector<float> left(256, 1.0f), right(256, 1.0f);
        EXPECT_TRUE(dsp.playOneBlock(urids, buffer, 0.0f, left, right));
        float peak = 0.0f;
        for (float sample : left)
            peak = std::max(peak, std::abs(sample));
        return peak;
    }

    UridMap urids;
    LV2_URID sequence = urids.id(LV2_ATOM__Sequence);
    LV2_URID midi = urids.id(LV2_MIDI__MidiEvent);
    lv2test::DspLibrary dsp;
};

const std::vector<std::uint8_t> kNoteOn = {0x90, 60, 120};

struct Shape {
    const char* what;
    // Writes the sequence into the writer and answers the declared size.
    std::function<std::size_t(AtomWriter&, LV2_URID midi)> write;
    bool sounds;
};

TEST_F(MalformedMidi, ReadsOnlyEventsThatLieWholeWithinTheSequence) {
    const Shape shapes[] = {
        {"a note, then an event claiming almost 4 GB (its padding would wrap to nothing)",
         [](AtomWriter& w, LV2_URID midi) {
             w.event(0, midi, kNoteOn, 3);
             w.event(1, midi, {}, 0xFFFFFFFCu);
             return w.length();
         },
         true},
        {"an event claiming 2 GB alone",
         [](AtomWriter& w, LV2_URID midi) {
             w.event(0, midi, kNoteOn, 0x80000000u);
             return w.length();
         },
         false},
        {"an event whose body the declared size cuts off",
         [](AtomWriter& w, LV2_URID midi) {
             w.event(0, midi, std::vector<std::uint8_t>(16, 0x90), 16);
             return w.length() - 8;
         },
         false},
        {"an event header the declared size cuts off, after a note",
         [](AtomWriter& w, LV2_URID midi) {
             w.event(0, midi, kNoteOn, 3);
             w.event(1, midi, kNoteOn, 3);
             return w.length() - 16; // half of the second header
         },
         true},
        {"the last event ending exactly at the declared end (no padding after it)",
         [](AtomWriter& w, LV2_URID midi) {
             w.event(0, midi, kNoteOn, 3);
             return w.length() - 5;
         },
         true},
        {"a declared size shorter than the sequence's own header",
         [](AtomWriter&, LV2_URID) { return std::size_t{4}; }, false},
    };
    for (const Shape& shape : shapes) {
        AtomWriter writer(sequence);
        writer.put32(0), writer.put32(0); // the sequence body: frames as its time unit
        const std::size_t declared = shape.write(writer, midi);
        GuardedBuffer buffer(writer.finish(declared));
        ASSERT_NE(buffer.data(), nullptr);
        const float peak = peakOf(buffer.data());
        if (shape.sounds)
            EXPECT_GT(peak, 0.0f) << shape.what;
        else
            EXPECT_EQ(peak, 0.0f) << shape.what;
    }
}

TEST_F(MalformedMidi, APortHoldingAChunkStartsNoNote) {
    // A sequence's bytes, note-on included, under the Chunk type a host may leave in the port.
    AtomWriter writer(urids.id(LV2_ATOM__Chunk));
    writer.put32(0), writer.put32(0);
    writer.event(0, midi, kNoteOn, 3);
    GuardedBuffer chunk(writer.finish(writer.length()));
    EXPECT_EQ(peakOf(chunk.data()), 0.0f);

    AtomWriter same(sequence);
    same.put32(0), same.put32(0);
    same.event(0, midi, kNoteOn, 3);
    GuardedBuffer played(same.finish(same.length()));
    EXPECT_GT(peakOf(played.data()), 0.0f) << "the same bytes as a sequence must play";
}

} // namespace
