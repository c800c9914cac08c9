// The plug-in's permanent identity, for every face: name, vendor, version and each format's
// identifier. (Stand-in until the shared header arrives from main.)
#pragma once

namespace identity {

constexpr const char* kName = "PlomTrill";
constexpr const char* kVendor = "Kestrune Inc";
constexpr const char* kVersion = "1.1.0";
constexpr const char* kClapId = "kestrune.plomtrill";

} // namespace identity
