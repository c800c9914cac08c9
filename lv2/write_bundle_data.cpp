// Writes the LV2 bundle's data files, manifest.ttl and the plug-in's description, from the
// constants the face's code and the engine use: URIs, binaries, ports, the version, and the
// programs' names, one preset per program.
// Run at build time: plomtrill-lv2-data OUT_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "instrument/plomtrill_engine.h"
#include "lv2/plomtrill_lv2.h"

namespace {

using namespace plomtrill_lv2;

// Every file written here starts with this same full prefix set, whether or not it uses every
// prefix, and a blank line follows it before the first subject.
const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle string literal; the texts written here hold no quote or backslash, but a change
// to one must not break the file.
std::string literal(const std::string& text) {
    // Each quote or backslash gets a backslash put before it, so a"b is written as "a\"b" with its
    // surrounding quotes.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The prefix is followed by the program number in decimal, so program 2 ends in "2"; manifest()
// and presets() both build their URIs here, so their subjects always match.
std::string presetUri(std::int32_t program) {
    return identity::kLv2PresetUriPrefix + std::to_string(program);
}

// The binaries and data files are named relative to the bundle folder, which is where main writes
// these files.
std::string manifest() {
    std::string out = kPrefixes;
    out += "<" + std::string(kPluginUri) + ">\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n";
    out += "    lv2:binary <" + std::string(kDspBinary) + "> ;\n";
    out += "    rdfs:seeAlso <" + std::string(kDataFile) + "> .\n\n";
    out += "<" + std::string(kUiUri) + ">\n    a ui:X11UI ;\n";
    out += "    lv2:binary <" + std::string(kUiBinary) + "> ;\n";
    out += "    rdfs:seeAlso <" + std::string(kDataFile) + "> .\n";
    // The manifest names one preset for each program, with the same URIs and count that presets()
    // describes, and points to kPresetFile for each one's data.
    for (std::int32_t p = 0; p < PlomtrillEngine::kNumPrograms; ++p) {
        out += "\n<" + presetUri(p) + ">\n    a pset:Preset ;\n";
        out += "    lv2:appliesTo <" + std::string(kPluginUri) + "> ;\n";
        out += "    rdfs:seeAlso <" + std::string(kPresetFile) + "> .\n";
    }
    return out;
}

// The four sounds in hosts' preset menus: each preset sets the Program port to its program.
std::string presets() {
    std::string out = kPrefixes;
    for (std::int32_t p = 0; p < PlomtrillEngine::kNumPrograms; ++p) {
        out += "<" + presetUri(p) + ">\n    a pset:Preset ;\n";
        out += "    lv2:appliesTo <" + std::string(kPluginUri) + "> ;\n";
        out += "    rdfs:label " + literal(PlomtrillEngine::programName(p)) + " ;\n";
        // The symbol comes from kPorts, so it cannot drift from the port's own entry, and the
        // value is the program number written as a decimal, so program 3 is written as 3.0.
        out += "    lv2:port [\n        lv2:symbol " + literal(kPorts[kProgram].symbol) +
               " ;\n        pset:value " + std::to_string(p) + ".0\n    ] .\n\n";
    }
    return out;
}

// The node ends without a separator because description() joins the nodes with ", " and closes the
// list with " .".
std::string port(std::size_t index) {
    const PortInfo& info = kPorts[index];
    std::string out = "[\n";
    switch (info.kind) {
    case PortKind::midiIn:
        out += "        a lv2:InputPort, atom:AtomPort ;\n"
               "        atom:bufferType atom:Sequence ;\n"
               "        atom:supports midi:MidiEvent ;\n"
               "        lv2:designation lv2:control ;\n";
        break;
    case PortKind::audioOut:
        out += "        a lv2:OutputPort, lv2:AudioPort ;\n";
        break;
    case PortKind::controlIn:
        // The range runs from 0 to kNumPrograms - 1, and there is one scale point for each
        // program, labelled with the name the engine gives it; for example, four programs give a
        // maximum of 3.
        out += "        a lv2:InputPort, lv2:ControlPort ;\n"
               "        lv2:default 0 ;\n"
               "        lv2:minimum 0 ;\n"
               "        lv2:maximum " +
               std::to_string(PlomtrillEngine::kNumPrograms - 1) +
               " ;\n"
               "        lv2:portProperty lv2:integer, lv2:enumeration ;\n"
               "        lv2:scalePoint ";
        for (std::int32_t p = 0; p < PlomtrillEngine::kNumPrograms; ++p) {
            // The first scale point opens the list and each later one is preceded by a comma, so
            // the list stays valid Turtle for any count of programs.
            out += p == 0 ? "[\n" : ", [\n";
            out += "            rdfs:label " + literal(PlomtrillEngine::programName(p)) +
                   " ;\n            rdf:value " + std::to_string(p) + "\n        ]";
        }
        out += " ;\n";
        break;
    }
    // The index is the entry's position in kPorts, the same number the Port enum gives
    // connectPort.
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + literal(info.symbol) + " ;\n";
    out += "        lv2:name " + literal(info.name) + "\n    ]";
    return out;
}

std::string description() {
    std::string out = kPrefixes;
    out += "<" + std::string(kPluginUri) + ">\n";
    // A project as well, the class the doap properties belong to.
    out += "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n";
    out += "    doap:name " + literal(kPluginName) + " ;\n";
    out += "    doap:license <https://opensource.org/licenses/MIT> ;\n";
    out += "    doap:maintainer [ foaf:name " + literal(identity::kVendor) + " ] ;\n";
    // Hosts tell an update from another plug-in by these (the major version is in the URI).
    out += "    lv2:minorVersion " + std::to_string(identity::kVersionMinor) + " ;\n";
    out += "    lv2:microVersion " + std::to_string(identity::kVersionPatch) + " ;\n";
    out += "    lv2:requiredFeature urid:map ;\n";
    out += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    out += "    ui:ui <" + std::string(kUiUri) + "> ;\n";
    out += "    lv2:port ";
    // The ports are written in index order, separated by commas.
    for (std::size_t i = 0; i < kPorts.size(); ++i)
        out += (i == 0 ? "" : ", ") + port(i);
    out += " .\n\n";
    out += "<" + std::string(kUiUri) + ">\n";
    out += "    a ui:X11UI ;\n";
    // The UI's instantiate returns null without a parent window, so the parent is required here
    // along with the idle interface it is pumped through.
    out += "    lv2:requiredFeature ui:idleInterface, ui:parent ;\n";
    out += "    lv2:optionalFeature ui:resize ;\n";
    out += "    lv2:extensionData ui:idleInterface .\n";
    return out;
}

// The stream state is checked after close, so a failed open, write or final flush all return false
// and name the path.
bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::cerr << "plomtrill-lv2-data: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: plomtrill-lv2-data OUT_DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    // The && stops at the first failed write, so later files are not attempted; the exit code is 1
    // for a failed write and 2 for a wrong argument count.
    const bool ok = write(dir + "/manifest.ttl", manifest()) &&
                    write(dir + "/" + kDataFile, description()) &&
                    write(dir + "/" + kPresetFile, presets());
    return ok ? 0 : 1;
}
