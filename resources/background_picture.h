// The editor's background picture as a complete BMP file built into the binary, for
// backends that have no bitmap resources of their own.
#pragma once

#include <cstddef>

namespace resources {

// [any thread] The BMP file's bytes; part of the binary, never freed.
const unsigned char* backgroundBitmapFile();
std::size_t backgroundBitmapFileSize();

} // namespace resources
