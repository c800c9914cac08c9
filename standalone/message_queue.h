// MessageQueue: three-byte MIDI messages from one thread to another without a lock, for the
// computer keyboard's notes on their way to the process callback. Its atomics are the only
// synchronization, visible to the thread sanitizer (a queue inside libjack would not be).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class MessageQueue {
  public:
    using Message = std::array<std::uint8_t, 3>;
    static constexpr std::uint32_t kCapacity = 256;

    // [main thread] The one writer. False when the queue is full (the message is dropped).
    bool push(const Message& message) {
        const std::uint32_t tail = written.load(std::memory_order_relaxed);
        if (tail - read.load(std::memory_order_acquire) == kCapacity) return false;
        slots[tail % kCapacity] = message;
        written.store(tail + 1, std::memory_order_release);
        return true;
    }
    // [audio thread] The one reader. False when the queue is empty. Never allocates or locks.
    bool pop(Message& message) {
        const std::uint32_t head = read.load(std::memory_order_relaxed);
        if (head == written.load(std::memory_order_acquire)) return false;
        message = slots[head % kCapacity];
        read.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    std::array<Message, kCapacity> slots{};
    std::atomic<std::uint32_t> written{0};
    std::atomic<std::uint32_t> read{0};
};
