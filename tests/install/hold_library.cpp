// Holds a plug-in binary loaded, as a running host does, until told to let go: the installer
// checks use it to see that setup and uninstall leave a file in use alone.
// Usage: plomtrill-hold-library PLUGIN LOADED_FILE RELEASE_FILE — writes LOADED_FILE once the
// plug-in is loaded, then keeps it until RELEASE_FILE exists (two minutes at most).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: plomtrill-hold-library PLUGIN LOADED_FILE RELEASE_FILE\n");
        return 2;
    }
    platform::DynamicLibrary library;
    if (!library.open(argv[1])) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    std::ofstream(argv[2]) << "loaded\n";
    // Bounded, so that a check that dies half-way leaves nothing holding the file for long.
    for (int tenths = 0; tenths < 1200 && !std::filesystem::exists(argv[3]); ++tenths)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
