// The instrument's saved state: the block a host stores in its project (the program
// choice) and reads back on reopen. Its byte layout is fixed and versioned; docs/state.md
// has the table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace instrument {

// "plom", version 1.0, then the program index; all little-endian.
inline constexpr std::array<std::uint8_t, 4> kStateMagic = {'p', 'l', 'o', 'm'};
inline constexpr std::uint16_t kStateMajorVersion = 1;
inline constexpr std::uint16_t kStateMinorVersion = 0;
inline constexpr std::size_t kStateBlockSize = 12;
// Later minor versions may append fields, but no state of this instrument needs more
// than this; a larger claimed size is a host's mistake and is refused unread.
inline constexpr std::int32_t kStateBlockMaxSize = 65536;

using StateBlock = std::array<std::uint8_t, kStateBlockSize>;

// [any thread] The block of this version for a program index.
StateBlock encodeProgramState(std::int32_t program);

// [any thread] The program index a block holds, or nothing when it is not a block of
// ours that this version can read (null, shorter than this version's fields, another
// magic, another major version, a size outside 0..kStateBlockMaxSize, an index outside
// 0..programCount-1). Reads at most kStateBlockSize bytes, and never past byteSize.
std::optional<std::int32_t> decodeProgramState(const void* data, std::int32_t byteSize,
                                               std::int32_t programCount);

} // namespace instrument
