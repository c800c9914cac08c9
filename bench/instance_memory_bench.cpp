// What instances of the built plug-in cost a host: resident memory and heap in use per
// instance for 1, 10 and 100 instances (each resumed at 48 kHz and given one block with a
// note), and the resident memory after 50 instances are opened, closed and opened again.
// Prints figures; it checks nothing.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_host.h"

namespace {

struct Memory {
    std::int64_t residentBytes = 0;
    std::int64_t heapBytes = 0;
};

Memory measure() {
    Memory now;
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    now.residentBytes = resident * sysconf(_SC_PAGESIZE);
    const struct mallinfo2 info = mallinfo2();
    now.heapBytes = static_cast<std::int64_t>(info.uordblks + info.hblkhd);
    return now;
}

using Instances = std::vector<std::unique_ptr<host::PluginInstance>>;

// Opens instances as a host opening a project does: load, resume at 48 kHz, one block.
void open(Instances& instances, int count, const std::string& path) {
    for (int i = 0; i < count; ++i) {
        std::string error;
        auto plugin = host::PluginInstance::load(path, error);
        if (!plugin) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
            std::exit(1);
        }
        plugin->start(48000.0f, 512, i % 4);
        plugin->sendMidi({{10, 0x90, static_cast<std::uint8_t>(48 + i % 24), 100}});
        std::vector<float> left, right;
        plugin->render(512, left, right);
        instances.push_back(std::move(plugin));
    }
}

void close(Instances& instances) {
    while (!instances.empty()) { // the last made closes first, as hosts tear down a session
        instances.back()->dispatch(effMainsChanged, 0, 0);
        instances.pop_back();
    }
}

double kilobytes(std::int64_t bytes) {
    return static_cast<double>(bytes) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : host::defaultPluginPath();
    std::printf("plug-in: %s\n", path.c_str());
    // A warm-up instance loads the library and makes what the process shares: the library
    // stays loaded by a holder, as in a host with one instance on another track.
    Instances holder;
    open(holder, 1, path);
    const Memory base = measure();

    std::printf("%-10s %18s %18s\n", "instances", "resident KB each", "heap KB each");
    for (const int count : {1, 10, 100}) {
        Instances instances;
        const Memory before = measure();
        open(instances, count, path);
        const Memory after = measure();
        std::printf("%-10d %18.1f %18.1f\n", count,
                    kilobytes(after.residentBytes - before.residentBytes) / count,
                    kilobytes(after.heapBytes - before.heapBytes) / count);
        close(instances);
    }

    Instances instances;
    open(instances, 50, path);
    const Memory first = measure();
    close(instances);
    const Memory closed = measure();
    open(instances, 50, path);
    const Memory again = measure();
    close(instances);
    std::printf("50 opened, closed, opened again (resident KB beyond one instance): "
                "%.0f, %.0f, %.0f; heap in use %.0f, %.0f, %.0f\n",
                kilobytes(first.residentBytes - base.residentBytes),
                kilobytes(closed.residentBytes - base.residentBytes),
                kilobytes(again.residentBytes - base.residentBytes),
                kilobytes(first.heapBytes - base.heapBytes),
                kilobytes(closed.heapBytes - base.heapBytes),
                kilobytes(again.heapBytes - base.heapBytes));
    std::printf("second 50 over the first: %+.0f KB resident\n",
                kilobytes(again.residentBytes - first.residentBytes));
    close(holder);
    return 0;
}
