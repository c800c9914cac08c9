// The table of registered pictures: a few fixed slots behind a mutex, since registration may
// come from whichever thread builds a plug-in instance.
#include "platform/embedded_pictures.h"

#include <array>
#include <mutex>

namespace platform {

namespace {

struct Entry {
    std::int32_t resourceId = 0;
    const unsigned char* file = nullptr;
    std::size_t size = 0;
};

std::mutex tableMutex;
std::array<Entry, 8> table;

} // namespace

void registerEmbeddedPicture(std::int32_t resourceId, const unsigned char* file, std::size_t size) {
    const std::lock_guard<std::mutex> lock(tableMutex);
    Entry* free = nullptr;
    for (Entry& entry : table) {
        if (entry.file && entry.resourceId == resourceId) {
            entry = Entry{resourceId, file, size};
            return;
        }
        if (!entry.file && !free) free = &entry;
    }
    if (free) *free = Entry{resourceId, file, size};
}

bool findEmbeddedPicture(std::int32_t resourceId, const unsigned char*& file, std::size_t& size) {
    const std::lock_guard<std::mutex> lock(tableMutex);
    for (const Entry& entry : table) {
        if (entry.file && entry.resourceId == resourceId) {
            file = entry.file;
            size = entry.size;
            return true;
        }
    }
    return false;
}

} // namespace platform
