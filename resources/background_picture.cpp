// Registers the embedded background picture with the software drawing backend.
#include "resources/background_picture.h"

#include "platform/embedded_pictures.h"

#if !defined(_WIN32)
extern "C" const unsigned char plomtrillBackgroundBitmapData[];
extern "C" const unsigned char plomtrillBackgroundBitmapEnd[];
#endif

namespace resources {

void registerBackgroundPicture() {
#if !defined(_WIN32)
    platform::registerEmbeddedPicture(
        kBackgroundPictureId, plomtrillBackgroundBitmapData,
        static_cast<std::size_t>(plomtrillBackgroundBitmapEnd - plomtrillBackgroundBitmapData));
#endif
}

} // namespace resources
