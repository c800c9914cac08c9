// What the LV2 tests' hosts share: the URID map a host provides, and the built DSP library loaded
// as hosts load it with one instance that plays a block.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include "tests/lv2/bundle_under_test.h"

namespace lv2test {

// A host's URID map: URIs numbered from 1 in the order asked.
class UridMap {
  public:
    UridMap() {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
            auto& uris = static_cast<UridMap*>(handle)->uris;
            const auto found = std::find(uris.begin(), uris.end(), uri);
            if (found != uris.end()) return static_cast<LV2_URID>(found - uris.begin() + 1);
            uris.emplace_back(uri);
            return static_cast<LV2_URID>(uris.size());
        };
        feature = {LV2_URID__map, &map};
    }
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;
    LV2_URID id(const char* uri) { return map.map(this, uri); }
    LV2_URID_Map* get() { return &map; }
    LV2_Feature feature{};

  private:
    LV2_URID_Map map{};
    std::vector<std::string> uris;
};

// The bundle's DSP library, loaded with dlopen and unloaded when this goes; null descriptor
// (and error() says why) when it cannot be loaded.
class DspLibrary {
  public:
    DspLibrary() {
        library = dlopen((bundlePath() + "plomtrill_dsp.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            failure = dlerror();
            return;
        }
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
        descriptor = entry ? entry(0) : nullptr;
        if (!descriptor) failure = "no plug-in at lv2_descriptor(0)";
    }
    ~DspLibrary() { unload(); }
    DspLibrary(const DspLibrary&) = delete;
    DspLibrary& operator=(const DspLibrary&) = delete;

    // Answers dlclose's result (0 when the library went).
    int unload() {
        const int result = library ? dlclose(library) : 0;
        library = nullptr;
        descriptor = nullptr;
        return result;
    }
    const LV2_Descriptor* get() const { return descriptor; }
    const std::string& error() const { return failure; }

    // One instance at 48 kHz with the MIDI port on midi (null: unconnected) and the Program port
    // at program, activated, one block of frames run into left and right, and gone again.
    // Answers false when the instance could not be made.
    bool playOneBlock(UridMap& urids, void* midi, float program, std::vector<float>& left,
                      std::vector<float>& right) const {
        const LV2_Feature* features[] = {&urids.feature, nullptr};
        LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, "", features);
        if (!instance) return false;
        descriptor->connect_port(instance, 0, midi);
        descriptor->connect_port(instance, 1, left.data());
        descriptor->connect_port(instance, 2, right.data());
        descriptor->connect_port(instance, 3, &program);
        descriptor->activate(instance);
        descriptor->run(instance, static_cast<std::uint32_t>(std::min(left.size(), right.size())));
        descriptor->deactivate(instance);
        descriptor->cleanup(instance);
        return true;
    }

  private:
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    std::string failure;
};

} // namespace lv2test
