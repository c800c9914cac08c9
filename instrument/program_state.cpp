// Writing and reading the saved-state block, byte by byte so that the layout is the same
// on every processor and compiler.
#include "instrument/program_state.h"

#include <algorithm>

namespace instrument {

namespace {

// Block layout: bytes 0-3 the magic, 4-5 the major version, 6-7 the minor version, 8-11 the
// program index, 12 bytes in all.
constexpr std::size_t kMajorOffset = 4;
constexpr std::size_t kMinorOffset = 6;
constexpr std::size_t kProgramOffset = 8;

// Writes the width lowest bytes of value, least significant first: program 2 at width 4 becomes 02
// 00 00 00.
void putLittleEndian(StateBlock& block, std::size_t offset, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        block[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t getLittleEndian(const std::uint8_t* bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

} // namespace

StateBlock encodeProgramState(std::int32_t program) {
    StateBlock block{};
    std::copy(kStateMagic.begin(), kStateMagic.end(), block.begin());
    putLittleEndian(block, kMajorOffset, kStateMajorVersion, 2);
    putLittleEndian(block, kMinorOffset, kStateMinorVersion, 2);
    putLittleEndian(block, kProgramOffset, static_cast<std::uint32_t>(program), 4);
    return block;
}

std::optional<std::int32_t> decodeProgramState(const void* data, std::int32_t byteSize,
                                               std::int32_t programCount) {
    // Longer blocks up to the maximum are accepted so later minor versions still load; only the
    // first 12 bytes are read.
    if (data == nullptr || byteSize < static_cast<std::int32_t>(kStateBlockSize) ||
        byteSize > kStateBlockMaxSize)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!std::equal(kStateMagic.begin(), kStateMagic.end(), bytes)) return std::nullopt;
    // Minor versions only append fields; a different major version is another layout.
    if (getLittleEndian(bytes, kMajorOffset, 2) != kStateMajorVersion) return std::nullopt;
    // An index of 2^31 or more turns negative in the cast and is refused by the range check below.
    const auto program = static_cast<std::int32_t>(getLittleEndian(bytes, kProgramOffset, 4));
    if (program < 0 || program >= programCount) return std::nullopt;
    return program;
}

} // namespace instrument
