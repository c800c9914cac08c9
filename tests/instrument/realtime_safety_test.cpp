// The audio path allocates nothing, and a program switch from another thread never
// makes a voice read past the sound it is playing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "instrument/plomtrill_vst.h"

namespace {
// Atomics, because the replaced operator new and the lock hook run on every thread of the test
// program.
std::atomic<long> allocations{0};
std::atomic<long> locks{0};
std::atomic<bool> countingLocks{false};
} // namespace

#if defined(__linux__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <pthread.h>
#define PLOMTRILL_COUNT_LOCKS 1
// Every mutex lock in this program passes here; the audio-path test counts them.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using Lock = int (*)(pthread_mutex_t*);
    // RTLD_NEXT finds the next pthread_mutex_lock after this one. The lookup runs once, on the
    // first call, through the static initialisation.
    static const Lock next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    // Counts only while countingLocks is set, so locks taken outside the measured loops go
    // uncounted.
    if (countingLocks.load(std::memory_order_relaxed)) locks.fetch_add(1);
    return next(mutex);
}
#endif

// Replaces the global operator new so that every allocation through it is counted. Size zero asks
// malloc for one byte so a non-null pointer comes back, and a failed malloc throws as operator new
// must.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both deletes pair with the malloc above.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Answers a fixed number to the version query and zero to every other opcode.
VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Events {
    std::vector<VstMidiEvent> midi;
    std::vector<VstEvent*> slots;
    std::vector<std::uintptr_t> storage;
    VstEvents* list = nullptr;

    // The storage of 2 + count pointer-sized words is reinterpreted as the event list handed to
    // the instrument.
    explicit Events(int count) : midi(static_cast<std::size_t>(count)) {
        storage.resize(2 + static_cast<std::size_t>(count));
        list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = count;
    }
    // Rebuilds midi event i and points slot i at it. The slots hold addresses into midi, so midi
    // must not be resized afterwards.
    void set(int i, int delta, int status, int note, int velocity) {
        VstMidiEvent& e = midi[static_cast<std::size_t>(i)];
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = sizeof(VstMidiEvent);
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(note);
        e.midiData[2] = static_cast<char>(velocity);
        eventSlots(list)[i] = reinterpret_cast<VstEvent*>(&e);
    }
};

} // namespace

TEST(RealtimeSafety, EventsAndProcessingAllocateNothing) {
    PlomtrillVST instrument(silentHost);
    instrument.resume();
    Events events(20);
    for (int i = 0; i < 20; ++i)
        events.set(i, i * 3, i < 18 ? 0x90 : 0x80, 40 + i, 100);
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};

    // Read after construction, resume and event setup, so only the loop's allocations count.
    const long before = allocations.load();
    countingLocks = true;
    for (int block = 0; block < 50; ++block) {
        instrument.processEvents(events.list);
        instrument.processReplacing(nullptr, outputs, 512);
        // Program switches are inside the measured loop, so they too must neither allocate nor
        // lock.
        instrument.setProgram(block % 4);
    }
    countingLocks = false;
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(locks.load(), 0);
}

#ifdef PLOMTRILL_COUNT_LOCKS
// Shows that the hook really counts, so a zero in the test above means something. exchange also
// clears the counter.
TEST(RealtimeSafety, LockCounterSeesLocks) {
    std::mutex mutex;
    countingLocks = true;
    { std::lock_guard<std::mutex> guard(mutex); }
    countingLocks = false;
    EXPECT_GE(locks.exchange(0), 1);
}
#endif

TEST(RealtimeSafety, ProgramSwitchesFromAnotherThreadNeverTearTheSound) {
    PlomtrillVST instrument(silentHost);
    instrument.resume();
    std::atomic<bool> stop{false};
    // Cycles through programs 0 to 3 as fast as it can until stop is set.
    std::thread switcher([&] {
        for (int p = 0; !stop.load(std::memory_order_relaxed); p = (p + 1) % 4)
            instrument.setProgram(p);
    });
    Events events(16);
    for (int i = 0; i < 16; ++i)
        events.set(i, i, 0x90, 30 + 5 * i, 127);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};

    // Every sound a block can see is one program's data with that program's own length
    // and gain, never a mixture.
    std::vector<BlockSound> valid;
    // One never-resumed reference instance per program gives the sound each program publishes.
    for (int p = 0; p < 4; ++p) {
        PlomtrillVST reference(silentHost);
        reference.setProgram(p);
        valid.push_back(takeBlockSound(reference.sampleDescriptor()));
    }
    // Pointers, length and gain must all come from one program. A mix of two programs' fields
    // fails.
    auto isValid = [&](const BlockSound& s) {
        for (const BlockSound& v : valid)
            if (s.left == v.left && s.right == v.right && s.frameCount == v.frameCount &&
                s.gain == v.gain)
                return true;
        return false;
    };

    bool finite = true;
    bool whole = true;
    // Stops at the first non-finite or out-of-range sample or mixed sound. Every 200 blocks the 16
    // notes (30 to 105, full velocity) are struck again.
    for (int block = 0; block < 20000 && finite && whole; ++block) {
        if (block % 200 == 0) instrument.processEvents(events.list);
        whole = isValid(takeBlockSound(instrument.sampleDescriptor()));
        instrument.processReplacing(nullptr, outputs, 256);
        for (float v : left)
            finite = finite && std::isfinite(v) && std::fabs(v) < 64.0f;
    }
    // stop is set before join, or the switcher would never end.
    stop = true;
    switcher.join();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(whole);
}
