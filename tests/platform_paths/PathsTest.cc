/*
 * Checks how the root folder is taken from the command line, how the other folders are derived
 * from it, and with which mode they are created. The root is state shared by the whole process, so
 * each test sets it before asking for a path. Folders are worked out from the root at the time of
 * the call, which is why the order of SetRoot and the path functions matters throughout.
 */
#include "platform/paths/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct RootCase {
    const char* what;
    std::vector<std::string> args;
    bool ok;
    std::string root;                  // expected root when ok ("" = unchanged)
    // The words left for the rest of the program: the root option and its value are taken out on
    // success, and nothing is removed on failure.
    std::vector<std::string> remaining;
};

TEST(PathsTest, RootArgument) {
    const std::string cwd = std::filesystem::current_path().string();
    const std::vector<RootCase> cases = {
        {"separate word", {"prog", "--root", "/srv/fw", "-console"}, true, "/srv/fw", {"prog", "-console"}},
        {"joined with =", {"prog", "-start", "--root=/srv/fw2"}, true, "/srv/fw2", {"prog", "-start"}},
        {"relative made absolute", {"prog", "--root", "rel/dir"}, true, cwd + "/rel/dir", {"prog"}},
        {"trailing slashes dropped", {"prog", "--root=/srv/fw3//"}, true, "/srv/fw3", {"prog"}},
        {"no root given", {"prog", "-help"}, true, "", {"prog", "-help"}},
        {"missing directory", {"prog", "--root"}, false, "", {"prog", "--root"}},
        {"empty directory", {"prog", "--root", ""}, false, "", {"prog", "--root", ""}},
        {"empty after =", {"prog", "--root="}, false, "", {"prog", "--root="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A known root before each case shows whether the call left it alone, which is expected
        // both without the option and after an error.
        fw::paths::SetRoot("/unchanged");
        // InitFromArgs edits the list it is given, so it works on a copy of the case's words.
        std::vector<std::string> args = c.args;
        EXPECT_EQ(fw::paths::InitFromArgs(args), c.ok);
        EXPECT_EQ(args, c.remaining);
        EXPECT_EQ(fw::paths::Root(), c.root.empty() ? "/unchanged" : c.root);
    }
}

TEST(PathsTest, FoldersFollowTheRoot) {
    fw::paths::SetRoot("/r");
    EXPECT_EQ(fw::paths::SettingsDir(), "/r/etc");
    EXPECT_EQ(fw::paths::CfgFileDir(), "/r/var/lib/CfgFile");
    EXPECT_EQ(fw::paths::TrapLogDir(), "/r/var/log/TrapLog");
    EXPECT_EQ(fw::paths::MibDir(), "/r/share/mibs");
    EXPECT_EQ(fw::paths::UserConfigDir(), "/r/home/.config/fleetwarden");
    EXPECT_EQ(fw::paths::UserCacheDir(), "/r/home/.cache/fleetwarden");
    // An empty root switches to the system-wide layout, in which the program's own folder name is
    // part of the path: /r/etc becomes /etc/fleetwarden.
    fw::paths::SetRoot("");
    EXPECT_EQ(fw::paths::SettingsDir(), "/etc/fleetwarden");
    EXPECT_EQ(fw::paths::StateDir(), "/var/lib/fleetwarden");
}

// Whoever creates the state or the settings folder first, as the target or
// as a parent of a folder below it, creates it private (the settings folder
// holds the machine key and the login password); other folders keep the
// usual mode.
TEST(PathsTest, StateAndSettingsFoldersAreCreatedPrivate) {
    auto mode = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    struct Case {
        const char* what;
        // Functions instead of ready strings, because the paths must be worked out after the
        // case's temporary root is set.
        std::string (*made)();     // the folder MakeDirs is asked for
        std::string (*checked)();  // the folder whose mode is checked
        bool isPrivate;
    };
    const Case cases[] = {
        {"state folder below it", &fw::paths::HierarchiesDir, &fw::paths::StateDir, true},
        {"state folder itself", &fw::paths::StateDir, &fw::paths::StateDir, true},
        {"settings folder itself", &fw::paths::SettingsDir, &fw::paths::SettingsDir, true},
        {"settings folder below it", [] { return fw::paths::SettingsDir() + "/keys"; }, &fw::paths::SettingsDir, true},
        {"log folder", &fw::paths::LogDir, &fw::paths::LogDir, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array, filled anew for each case.
        char tmpl[] = "/tmp/fw-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string root = tmpl;
        fw::paths::SetRoot(root);
        ASSERT_TRUE(fw::paths::MakeDirs(c.made()));
        if (c.isPrivate) EXPECT_EQ(mode(c.checked()), std::filesystem::perms::owner_all);
        else EXPECT_NE(mode(c.checked()), std::filesystem::perms::owner_all);
        fw::paths::SetRoot("");
        std::filesystem::remove_all(root);
    }
}

} // namespace
