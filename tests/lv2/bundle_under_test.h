// The LV2 bundle the tests load: the build tree's, or an installed one that
// PLOMTRILL_LV2_BUNDLE names (the install checks run the tests against it), and the URI it
// must answer to, written out here so that a change of the code's URI fails the tests.
#pragma once

#include <cstdlib>
#include <string>

namespace lv2test {

constexpr const char* kUri = "urn:kestrune:plomtrill";

// The bundle's folder, ending in a slash as LV2 hands bundle paths to plug-ins.
inline std::string bundlePath() {
    const char* named = std::getenv("PLOMTRILL_LV2_BUNDLE");
    std::string path = named && *named ? named : BUNDLE_PATH;
    return path.back() == '/' ? path : path + "/";
}

} // namespace lv2test
