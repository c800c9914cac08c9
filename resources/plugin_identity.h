// Who the plug-in is, for every format it speaks: its name, vendor and version, and the
// identifiers hosts store in their projects. Those identifiers are permanent: a host that finds
// a different one treats the plug-in as another, and saved projects lose it. Every face, the
// generated LV2 data and the Windows version resources take them from here.
#pragma once

#include <cstdint>

// The project's version, given by the build (CMake's project version).
#ifndef PLOMTRILL_VERSION_MAJOR
#error "PLOMTRILL_VERSION_MAJOR/MINOR/PATCH come from the build: link plomtrill-resources"
#endif

namespace identity {

constexpr const char* kName = "PlomTrill";
constexpr const char* kVendor = "Kestrune Inc";
constexpr const char* kDescription = "16-voice sample-player instrument with four built-in sounds";

constexpr int kVersionMajor = PLOMTRILL_VERSION_MAJOR;
constexpr int kVersionMinor = PLOMTRILL_VERSION_MINOR;
constexpr int kVersionPatch = PLOMTRILL_VERSION_PATCH;
constexpr const char* kVersion = PLOMTRILL_VERSION_STRING;

// VST 2: the record's unique ID (`plom`, most significant byte first) and the texts and vendor
// version the plug-in has answered since its first release.
constexpr std::int32_t kVst2UniqueId = ('p' << 24) | ('l' << 16) | ('o' << 8) | 'm';
constexpr const char* kVst2EffectName = "PlomTrillVST";
constexpr const char* kVst2ProductString = "Plom Trill VST";
constexpr std::int32_t kVst2VendorVersion = 1100;

// LV2: URNs, which need no domain to stay valid for as long as the plug-in exists.
constexpr const char* kLv2PluginUri = "urn:kestrune:plomtrill";
constexpr const char* kLv2UiUri = "urn:kestrune:plomtrill:ui";
// A preset's URI is this prefix followed by the program's number (0 to 3).
constexpr const char* kLv2PresetUriPrefix = "urn:kestrune:plomtrill:preset:";

// CLAP: the plug-in id hosts store in their projects.
constexpr const char* kClapId = "kestrune.plomtrill";

} // namespace identity
