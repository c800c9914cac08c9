// The embedded background picture, reached through the assembler file's symbols.
#include "resources/background_picture.h"

extern "C" const unsigned char plomtrillBackgroundBitmapData[];
extern "C" const unsigned char plomtrillBackgroundBitmapEnd[];

namespace resources {

const unsigned char* backgroundBitmapFile() {
    return plomtrillBackgroundBitmapData;
}

std::size_t backgroundBitmapFileSize() {
    return static_cast<std::size_t>(plomtrillBackgroundBitmapEnd - plomtrillBackgroundBitmapData);
}

} // namespace resources
