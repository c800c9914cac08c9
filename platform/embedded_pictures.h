// Pictures built into the binary as BMP files, for drawing backends that have no bitmap
// resources of their own: the resources layer registers them, the soft backend loads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// [any thread] Makes a BMP file the picture of resourceId; registering an identifier again
// replaces it. The bytes are not copied: they must live as long as the program.
void registerEmbeddedPicture(std::int32_t resourceId, const unsigned char* file, std::size_t size);
// [any thread] The BMP file registered for resourceId; false when there is none.
bool findEmbeddedPicture(std::int32_t resourceId, const unsigned char*& file, std::size_t& size);

} // namespace platform
