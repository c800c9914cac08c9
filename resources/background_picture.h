// The editor's background picture, bitmap resource 101 of the plug-in binary.
#pragma once

#include <cstdint>

namespace resources {

constexpr std::int32_t kBackgroundPictureId = 101;
// The picture's size, known without decoding it (resources/background.svg draws it so).
constexpr std::int32_t kBackgroundPictureWidth = 480;
constexpr std::int32_t kBackgroundPictureHeight = 285;

// [any thread] Makes the picture loadable as resource 101 where the binary has no bitmap
// resources (it is then built into the data); on Windows the resource section holds it and
// this does nothing. Calling it again does no harm.
void registerBackgroundPicture();

} // namespace resources
