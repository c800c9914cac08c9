// Where plomtrill-render finds its plug-in: explicit choices win, then beside the
// program, then ../lib/vst/ from it; with none found, every place tried is named.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/dynamic_library.h"
#include "tests/tools/scratch_folder.h"
#include "tools/render/plugin_search.h"

using render::findPlugin;
using render::PluginSource;

namespace {

// An installed layout: PREFIX/bin/ holds the program, PREFIX/lib/vst/ may hold the plug-in.
class InstalledLayout : public ::testing::Test {
  protected:
    // Each test starts with empty PREFIX/bin/ and PREFIX/lib/vst/ folders inside its own scratch
    // folder, so no plug-in exists until place() creates one.
    void SetUp() override {
        std::filesystem::create_directories(root.file("bin"));
        std::filesystem::create_directories(root.file("lib/vst"));
    }
    // Writes a small file under the platform's plug-in file name in folder and returns its full
    // path for comparison with findPlugin's result. The tests expect this file to be reported as
    // found, so the search is judged by name and kind of entry, not by content.
    std::string place(const std::string& folder) {
        const std::string path = root.file(folder + "/" + platform::pluginFileName("PlomTrillVST"));
        std::ofstream(path) << "stand-in";
        return path;
    }
    // The program's folder with a trailing slash, in the form the tests pass as findPlugin's third
    // argument.
    std::string bin() const { return root.file("bin") + "/"; }

    ScratchFolder root;
};

} // namespace

// The arguments are the --plugin value, the environment value (nullptr when unset) and the
// program's folder. With only lib/vst holding the file, the result is bin/../lib/vst written as
// root/lib/vst.
TEST_F(InstalledLayout, FindsTheInstalledPluginThroughTheProgramsOwnFolder) {
    const std::string installed = place("lib/vst");
    const auto search = findPlugin("", nullptr, bin());
    EXPECT_EQ(search.path, installed); // written without "bin/.."
    EXPECT_EQ(search.source, PluginSource::Installed);
}

TEST_F(InstalledLayout, APluginBesideTheProgramWinsOverTheInstalledOne) {
    place("lib/vst");
    const std::string beside = place("bin");
    const auto search = findPlugin("", nullptr, bin());
    EXPECT_EQ(search.path, beside);
    EXPECT_EQ(search.source, PluginSource::Beside);
}

// Neither chosen path exists, yet each is returned as given and nothing is searched, which leaves
// looked empty. A missing chosen file shows up only when the renderer tries to use it.
TEST_F(InstalledLayout, OptionThenEnvironmentWinOverTheSearchEvenWhenTheirFileIsMissing) {
    place("bin");
    struct Case {
        const char* option;
        const char* environment;
        const char* expected;
        PluginSource source;
    };
    const Case cases[] = {
        {"/elsewhere/a.so", "/elsewhere/b.so", "/elsewhere/a.so", PluginSource::Option},
        {"", "/elsewhere/b.so", "/elsewhere/b.so", PluginSource::Environment},
    };
    for (const Case& c : cases) {
        const auto search = findPlugin(c.option, c.environment, bin());
        EXPECT_EQ(search.path, c.expected);
        EXPECT_EQ(search.source, c.source);
        EXPECT_TRUE(search.looked.empty());
    }
    // An empty variable is no choice.
    EXPECT_EQ(findPlugin("", "", bin()).source, PluginSource::Beside);
}

// lib/vst holds a directory with the plug-in's name, so that place is tried but not accepted.
// looked lists the places in search order, beside the program first, and both texts name them in
// that order.
TEST_F(InstalledLayout, WithNothingFoundHelpAndErrorNameEveryPlaceTried) {
    std::filesystem::create_directories(
        root.file("lib/vst/" + platform::pluginFileName("PlomTrillVST")));
    const auto search = findPlugin("", nullptr, bin());
    EXPECT_EQ(search.path, ""); // a folder of that name is not a plug-in
    const std::string file = platform::pluginFileName("PlomTrillVST");
    const std::string beside = root.file("bin/" + file);
    const std::string installed = root.file("lib/vst/" + file);
    ASSERT_EQ(search.looked, (std::vector<std::string>{beside, installed}));

    EXPECT_EQ(render::pluginHelpText(search), "Plug-in: none found; looked for\n  " + beside +
                                                  "\n  " + installed +
                                                  "\nName one with --plugin PATH or "
                                                  "$PLOMTRILL_PLUGIN.\n");
    EXPECT_EQ(render::pluginNotFoundText(search),
              "no plug-in found: looked for " + beside + " and " + installed +
                  "; name one with --plugin PATH or $PLOMTRILL_PLUGIN");
}
