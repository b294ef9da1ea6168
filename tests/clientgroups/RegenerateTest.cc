// The committed group files are what the generator writes from the table.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/process/ChildProcess.h"

namespace {

// Runs the generator into a temporary directory and compares its output with the committed files,
// so a hand edit or a forgotten run fails the test. The list names the files to compare; a new
// generated file is covered only once it is added there.
TEST(Generator, RegeneratingTheGroupFilesChangesNothing)
{
    fwtest::TempDir out;
    const fwtest::Outcome run = fwtest::RunProgram(
        {fwtest::FindInPath("python3"), std::string(FW_SOURCE_DIR) + "/scripts/gen-client-groups.py", "--out", out.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const char* files[] = {
        "client/model/AbstractionKeys.h",      "client/model/AbstractionKeys.cc", "client/model/GroupHolders.h",
        "client/model/GroupHolders.cc",        "client/model/HolderList.inc",     "client/access/HolderLabels.cc",
        "client/session/AbstractionDataMembers.inc", "client/access/CollectionMembers.cc",
        "client/access/AccessGroups.inc",
    };
    for (const char* file : files) {
        const std::string fresh = fwtest::ReadFile(out.Path() + "/" + file);
        // Stops at an empty result, since two empty texts would compare as equal.
        ASSERT_FALSE(fresh.empty()) << file;
        EXPECT_EQ(fresh, fwtest::ReadFile(std::string(FW_SOURCE_DIR) + "/" + file)) << file << " differs: rerun the generator";
    }
}

}  // namespace
