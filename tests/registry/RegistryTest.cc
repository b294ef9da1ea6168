/*
 * Drives a store of keys and typed values held in one text file, and checks both what the calls
 * return and what is left on disk. The fixture keeps one instance, m_reg, while Reopen opens
 * another on the same path, so a test can tell what was written from what is merely remembered.
 * Results are errno codes: ENOENT for something absent, EINVAL for a malformed path, EBADMSG for a
 * file that cannot be parsed and EFBIG for one past the size cap. Tests of refusals often compare
 * the file's bytes as well, since a refused change must leave them alone. Where several processes
 * or a killed writer matter, the test forks and judges the child by its wait status.
 */
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fw::registry;

namespace {

// A path has no leading or trailing backslash; the doubled ones here are C++ escapes for single
// separators.
const char kSettings[] = "SYSTEM\\CurrentControlSet\\Services\\Warden_3_2\\Settings";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fw-registry-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_file = m_dir + "/registry";
        // Opening does not create the file. It appears with the first successful change, and some
        // tests rely on its absence until then.
        m_reg = Registry::OpenFile(m_file);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A fresh instance, so values come from the file and not from memory.
    std::shared_ptr<Registry> Reopen() const { return Registry::OpenFile(m_file); }

    // The raw bytes, with no line-end conversion, so that comparisons are exact. A file that
    // cannot be opened gives an empty string.
    std::string FileText() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Names of unfinished rewrites: a new file is written under "registry.tmp." plus a suffix and
    // then renamed. The lock file does not match the prefix and is not counted.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("registry.tmp.", 0) == 0) out.push_back(name);
        }
        return out;
    }

    std::string m_dir;
    std::string m_file;
    std::shared_ptr<Registry> m_reg;
};

// Walks one value through its states: no file, key without value, empty string, deleted. Only the
// empty string counts as present; the others answer ENOENT, so a caller can tell "set to nothing"
// from "never set".
TEST_F(RegistryTest, MissingIsNotEmpty) {
    Value v;
    EXPECT_EQ(m_reg->GetValue(kSettings, "User", v).code, ENOENT) << "no file, no key";

    ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
    EXPECT_EQ(m_reg->GetValue(kSettings, "User", v).code, ENOENT) << "key, no value";

    ASSERT_TRUE(m_reg->SetValue(kSettings, "User", Value::String("")).ok());
    Status s = Reopen()->GetValue(kSettings, "User", v);
    ASSERT_TRUE(s.ok()) << s.detail;
    EXPECT_EQ(v, Value::String(""));

    ASSERT_TRUE(m_reg->DeleteValue(kSettings, "User").ok());
    EXPECT_EQ(Reopen()->GetValue(kSettings, "User", v).code, ENOENT);
    // Deleting twice is reported and not passed over in silence.
    EXPECT_EQ(m_reg->DeleteValue(kSettings, "User").code, ENOENT);
}

TEST_F(RegistryTest, KeysCreateParentsEnumerateAndDeleteWithSubtree) {
    // Creates A and A\B on the way to A\B\C.
    ASSERT_TRUE(m_reg->CreateKey("A\\B\\C").ok());
    ASSERT_TRUE(m_reg->CreateKey("A\\D").ok());
    ASSERT_TRUE(m_reg->CreateKey("A\\D").ok()) << "an existing key opens";
    ASSERT_TRUE(m_reg->SetValue("A\\B\\C", "x", Value::Dword(1)).ok());

    auto reg = Reopen();
    std::vector<std::string> names;
    ASSERT_TRUE(reg->EnumSubKeys("A", names).ok());
    // Only direct children are listed, by their own names: C is missing because it lies under B.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "D"}));
    // names still holds B and D here, so an empty result also proves that the call replaces the
    // list and does not append to it.
    ASSERT_TRUE(reg->EnumSubKeys("A\\D", names).ok());
    EXPECT_TRUE(names.empty()) << "an empty key survives the file";

    EXPECT_EQ(reg->SetValue("A\\Nope", "x", Value::Dword(1)).code, ENOENT) << "set needs the key";
    // CreateValue refuses a name that is taken, where SetValue would overwrite it. The value read
    // back below must still be 1 and not 2.
    EXPECT_EQ(reg->CreateValue("A\\B\\C", "x", Value::Dword(2)).code, EEXIST);
    Value v;
    ASSERT_TRUE(reg->GetValue("A\\B\\C", "x", v).ok());
    EXPECT_EQ(v, Value::Dword(1)) << "CreateValue keeps an existing value";

    ASSERT_TRUE(reg->DeleteKey("A\\B").ok());
    // C went with its parent B, while the sibling D stays. Fresh instances check this, so the
    // deletion has reached the file.
    EXPECT_EQ(Reopen()->KeyExists("A\\B\\C").code, ENOENT);
    EXPECT_TRUE(Reopen()->KeyExists("A\\D").ok());
    EXPECT_EQ(reg->DeleteKey("A\\B").code, ENOENT);
}

TEST_F(RegistryTest, MalformedPathsAreRefused) {
    // A NUL inside a name would make a key no C caller can name.
    for (const std::string& path : std::vector<std::string>{"\\A", "A\\", "A\\\\B", "\\", std::string("A\0B", 3)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(m_reg->CreateKey(path).code, EINVAL);
        Value v;
        // There is no file yet, so a well-formed path would answer ENOENT. EINVAL shows that the
        // form of the path is judged first.
        EXPECT_EQ(m_reg->GetValue(path, "x", v).code, EINVAL);
    }
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "nothing was written";
}

TEST_F(RegistryTest, OddBytesAndAllTypesRoundTrip) {
    // Holds NUL, quotes, backslashes, line breaks and bytes that are not valid UTF-8, all of which
    // the text format must carry unchanged.
    std::string every;
    for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
    const std::string nul("a\0b", 3);
    struct Case {
        std::string key;
        std::string name;
        Value value;
    };
    // Several texts look like the file's own syntax: comment marks, brackets, quotes, \x41 and
    // %41. They must come back as typed and not as what they would mean as an escape, so %41 in a
    // key name must not turn into A. The empty string and empty binary check that a type survives
    // without any content.
    const std::vector<Case> cases = {
        {"K", "plain", Value::String("127.0.0.1")},
        {"K", "", Value::String("default value has an empty name")},
        {"K", "empty", Value::String("")},
        {"K", "quotes \"and\" \\back\\slashes\\", Value::String("\"\\x41\\\"")},
        {"K", "line\nbreaks\r\n", Value::String("one\ntwo\rthree\n")},
        {"K", nul, Value::String(nul)},
        {"K", "every byte", Value::String(every)},
        {"K", every, Value::Binary(every)},
        {"K", "utf-8 \xc3\xa9t\xc3\xa9", Value::String("\xe2\x82\xac 5")},
        {"K", "invalid utf-8 \xff\xfe", Value::String("\xc3(\x80")},
        {"K", "empty binary", Value::Binary("")},
        {"K", "zero", Value::Dword(0)},
        {"K", "max", Value::Dword(0xFFFFFFFFu)},
        {"K", "; looks like a comment", Value::Dword(7)},
        {"Odd [key] %41 ;#\x01\x7f\xff", "v", Value::Dword(1)},
        {"Odd [key] %41 ;#\x01\x7f\xff\\]", "v", Value::Binary(nul)},
        {"%", "%", Value::String("%")},
    };
    // All cases go into the same file before any is read back, so a later rewrite that harms an
    // earlier value is caught too. CreateKey on a key that exists simply opens it.
    for (const auto& c : cases) {
        ASSERT_TRUE(m_reg->CreateKey(c.key).ok());
        Status s = m_reg->SetValue(c.key, c.name, c.value);
        ASSERT_TRUE(s.ok()) << s.detail;
    }
    auto reg = Reopen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v;
        Status s = reg->GetValue(c.key, c.name, v);
        ASSERT_TRUE(s.ok()) << s.detail;
        EXPECT_EQ(v, c.value);
    }
    std::vector<std::string> sub;
    ASSERT_TRUE(reg->EnumSubKeys("Odd [key] %41 ;#\x01\x7f\xff", sub).ok());
    // The backslash in that path separates two keys, so "]" is a child key, and its bracket must
    // not end the section header early.
    EXPECT_EQ(sub, std::vector<std::string>{"]"});
}

TEST_F(RegistryTest, FileReadsLikeTheKeysItHolds) {
    ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
    ASSERT_TRUE(m_reg->SetValue(kSettings, "SystemMgrIp", Value::String("127.0.0.1")).ok());
    ASSERT_TRUE(m_reg->SetValue(kSettings, "SystemMgrPort", Value::Dword(1001)).ok());
    ASSERT_TRUE(m_reg->SetValue(kSettings, "Blob", Value::Binary("\x01\xff")).ok());
    // The searches below include the line breaks on both sides, so each must match a whole line.
    // They pin the format: the full path in the header, dword in decimal, and binary as lower-case
    // hex pairs with commas.
    std::string text = FileText();
    EXPECT_NE(text.find("\n[SYSTEM\\CurrentControlSet\\Services\\Warden_3_2\\Settings]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\"SystemMgrIp\"=sz:\"127.0.0.1\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\"SystemMgrPort\"=dword:1001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\"Blob\"=hex:01,ff\n"), std::string::npos) << text;
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten) {
    const std::string damaged =
        "[Settings]\n"
        "\"WardenPort\"=dword:1002\n"
        "\"Broken\"=sz:\"no end quote\n";
    std::ofstream(m_file) << damaged;
    Value v;
    Status s = m_reg->GetValue("Settings", "WardenPort", v);
    EXPECT_EQ(s.code, EBADMSG);
    EXPECT_NE(s.detail.find("line 3"), std::string::npos) << s.detail;
    // Each change rewrites the whole file from what was parsed, so going ahead here would drop the
    // lines that could not be read.
    EXPECT_EQ(m_reg->SetValue("Settings", "PollingTime", Value::Dword(10)).code, EBADMSG);
    EXPECT_EQ(m_reg->CreateKey("Other").code, EBADMSG);
    EXPECT_EQ(FileText(), damaged) << "a write must not replace what it could not read";
}

// Files this code cannot stand for: too deep, a line too long, a key name
// that could be listed but never opened by its path ('\\' or NUL in it).
TEST_F(RegistryTest, UnreadableFilesAreRefusedWithoutHarm) {
    // The first key plus 199,999 more gives 200,000 levels in one header. Code that recursed once
    // per level could run out of stack on it, so the depth has to be refused during parsing.
    std::string deep = "[a";
    for (int i = 1; i < 200000; ++i) deep += "\\a";
    deep += "]\n\"v\"=dword:1\n";
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    // The long line holds 1,048,577 x's, one more than 1 MiB even before its name and quotes. In
    // key names %5c and %00 are escapes that would put a backslash or NUL inside a single name,
    // unlike a plain backslash, which separates keys.
    const Case cases[] = {
        {"200,000 keys deep", deep, "deeper than 512 keys"},
        {"one line over 1 MiB", "[K]\n\"v\"=sz:\"" + std::string((1u << 20) + 1, 'x') + "\"\n", "longer than"},
        {"backslash in a key name", "[a%5cb]\n\"v\"=dword:1\n[c]\n", "key name holds NUL or '\\'"},
        {"backslash, upper-case escape", "[x\\a%5Cb]\n", "key name holds NUL or '\\'"},
        {"NUL in a key name", "[a%00b]\n\"v\"=dword:1\n", "key name holds NUL or '\\'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_file, std::ios::trunc) << c.text;
        std::vector<std::string> names;
        // The empty path is the root, so the call needs no key to exist and its failure comes from
        // reading the file.
        Status s = Reopen()->EnumSubKeys("", names);
        EXPECT_EQ(s.code, EBADMSG);
        EXPECT_NE(s.detail.find(c.why), std::string::npos) << s.detail;
        // In the third case the text does contain the key c, so the write is refused because of
        // the damage elsewhere in the file. m_reg lives through all the cases and must judge each
        // new text afresh.
        EXPECT_EQ(m_reg->SetValue("c", "w", Value::Dword(2)).code, EBADMSG);
        EXPECT_EQ(FileText(), c.text) << "never rewritten";
    }
}

TEST_F(RegistryTest, DeepestAllowedPathRoundTripsAndOneMoreIsMalformed) {
    std::string path = "k";
    // "k" plus k1 to k511 makes 512 levels, the same limit the parser applies, so a path that can
    // be created can also be read back. The 513th level is refused as a malformed path before it
    // could reach the file.
    for (int i = 1; i < 512; ++i) path += "\\k" + std::to_string(i);
    ASSERT_TRUE(m_reg->CreateKey(path).ok());
    ASSERT_TRUE(m_reg->SetValue(path, "v", Value::Dword(512)).ok());
    Value v;
    ASSERT_TRUE(Reopen()->GetValue(path, "v", v).ok());
    EXPECT_EQ(v, Value::Dword(512));
    EXPECT_EQ(m_reg->CreateKey(path + "\\one-more").code, EINVAL);
}

// The file is parsed once and again only when it changed: every way it
// can change is seen by the very next call, an edit in place of the same
// size made at once too.
TEST_F(RegistryTest, ChangesToTheFileAreSeenAtTheNextCall) {
    // Truncates and refills the same file, so its inode stays; replace below brings in a new inode
    // under the old name.
    auto writeInPlace = [&](const std::string& text) { std::ofstream(m_file, std::ios::trunc) << text; };
    auto replace = [&](const std::string& text) {
        { std::ofstream(m_file + ".new") << text; }
        std::filesystem::rename(m_file + ".new", m_file);
    };
    // The steps build on each other and must run in this order. The first three texts have the
    // same length and follow at once, so neither the size nor a coarse timestamp is enough to
    // notice the change.
    const struct {
        const char* name;
        std::function<void()> change;
        int expected;  // -1: the value is gone
    } steps[] = {
        {"first", [&] { writeInPlace("[K]\n\"v\"=dword:1\n"); }, 1},
        {"same size, in place", [&] { writeInPlace("[K]\n\"v\"=dword:2\n"); }, 2},
        {"same size, in place again", [&] { writeInPlace("[K]\n\"v\"=dword:3\n"); }, 3},
        {"replaced by rename", [&] { replace("[K]\n\"v\"=dword:44\n"); }, 44},
        {"written through another instance", [&] { ASSERT_TRUE(Reopen()->SetValue("K", "v", Value::Dword(5)).ok()); }, 5},
        {"removed", [&] { std::filesystem::remove(m_file); }, -1},
        {"back", [&] { writeInPlace("[K]\n\"v\"=dword:6\n"); }, 6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The first call must see the change; the second, with the file untouched since, must give
        // the same answer.
        for (int call = 0; call < 2; ++call) {
            Value v;
            Status s = m_reg->GetValue("K", "v", v);
            if (step.expected < 0) {
                EXPECT_EQ(s.code, ENOENT);
            } else {
                ASSERT_TRUE(s.ok()) << s.detail;
                EXPECT_EQ(v, Value::Dword(static_cast<uint32_t>(step.expected)));
            }
        }
    }
}

// The whole file has a size cap: a larger file is refused unread, and a
// change that would make the file larger is refused and leaves it as it was.
TEST_F(RegistryTest, FilesPastTheSizeCapAreNeitherReadNorWritten) {
    const std::string big(1000000, 'x');  // each line stays below the line cap
    {
        std::ofstream out(m_file);
        out << "[K]\n";
        // Each line is about 1,000,012 bytes, so 33 of them come to roughly 33.0 MB, below the cap
        // of 32 MiB, or 33,554,432 bytes. One more such value would make 34 MB.
        for (int i = 0; i < 33; ++i) out << "\"v" << i << "\"=sz:\"" << big << "\"\n";
    }
    Value v;
    ASSERT_TRUE(m_reg->GetValue("K", "v0", v).ok()) << "33 MB is under the cap";
    const std::string before = FileText();
    // The value itself is fine and its line is short enough; only the size of the resulting file
    // forbids it. The old text must stay and no temp file may be left.
    Status s = m_reg->SetValue("K", "v33", Value::String(big));
    EXPECT_EQ(s.code, EFBIG);
    EXPECT_NE(s.detail.find("larger than 32 MiB"), std::string::npos) << s.detail;
    EXPECT_EQ(FileText(), before);
    EXPECT_TRUE(TempFiles().empty());

    { std::ofstream(m_file, std::ios::app) << "; " << std::string(600000, 'c') << "\n"; }
    // The comment line adds 600,003 bytes and brings the file to about 33.6 MB, just past the cap.
    // It holds no value, which shows that the size of the file counts and not that of its data.
    s = Reopen()->GetValue("K", "v0", v);
    EXPECT_EQ(s.code, EFBIG);
    // m_reg read this file successfully before it grew, and must not go on from that earlier
    // state.
    EXPECT_EQ(m_reg->SetValue("K", "w", Value::Dword(1)).code, EFBIG);
}

TEST_F(RegistryTest, HandEditedFileWithCommentsAndCrLfIsRead) {
    // What a person's editor may leave behind: CR LF line ends, blank lines, comments with either
    // mark, and spaces before or after an entry. None of it may end up in a name or value.
    std::ofstream(m_file) << "; edited by hand\r\n\r\n[A\\B]\r\n  \"n\"=dword:5\r\n# note\r\n\"s\"=sz:\"x\"  \r\n";
    Value v;
    ASSERT_TRUE(m_reg->GetValue("A\\B", "n", v).ok());
    EXPECT_EQ(v, Value::Dword(5));
    ASSERT_TRUE(m_reg->GetValue("A\\B", "s", v).ok());
    EXPECT_EQ(v, Value::String("x"));
}

// Each SetValue reads the file, changes it and writes it anew. If two processes did this at once
// without excluding each other, the later rename would drop the other's value; 450 writes from
// three processes give that many chances to happen.
TEST_F(RegistryTest, ConcurrentWritersInSeparateProcessesLoseNothing) {
    ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
    constexpr int kWriters = 3;
    constexpr int kValues = 150;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto reg = Registry::OpenFile(m_file);   // each process its own instance
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                // Failures are counted and sent back as the exit status, because a failed
                // expectation in a forked child would not reach the parent's test result.
                if (!reg->SetValue(kSettings, name, Value::Dword(static_cast<uint32_t>(w * 1000 + i))).ok()) ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::pair<std::string, Value>> values;
    ASSERT_TRUE(Reopen()->EnumValues(kSettings, values).ok());
    // The exact count also rules out extra entries; the loops below then check each value by name.
    // Numbers do not overlap between writers: writer 2 stores 2000 to 2149.
    EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kValues));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            Value v;
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            // m_reg was opened before the fork and wrote none of these, so it has to pick up the
            // other processes' work from the file.
            ASSERT_TRUE(m_reg->GetValue(kSettings, name, v).ok()) << name << " was lost";
            EXPECT_EQ(v, Value::Dword(static_cast<uint32_t>(w * 1000 + i)));
        }
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RegistryTest, SeveralValuesGoInOneRewriteOrNotAtAll) {
    ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
    ASSERT_TRUE(m_reg->SetValue(kSettings, "User", Value::String("old")).ok());
    const std::vector<std::pair<std::string, Value>> values = {
        {"User", Value::String("new")}, {"WardenPort", Value::Dword(12002)}, {"Blob", Value::Binary(std::string("\0\n", 2))}};
    const std::string before = FileText();
    // Like SetValue, it does not create the key. The unchanged text shows that none of the three
    // values slipped in.
    EXPECT_EQ(m_reg->SetValues(kSettings + std::string("\\Missing"), values).code, ENOENT);
    EXPECT_EQ(FileText(), before);
    ASSERT_TRUE(m_reg->SetValues(kSettings, values).ok());
    std::vector<std::pair<std::string, Value>> stored;
    ASSERT_TRUE(Reopen()->EnumValues(kSettings, stored).ok());
    // Sorted by name so that the comparison does not depend on the order of the listing. Exactly
    // three entries also means that "User" was overwritten and not added a second time.
    std::sort(stored.begin(), stored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, Value>>{
                          {"Blob", values[2].second}, {"User", values[0].second}, {"WardenPort", values[1].second}}));
}

// SIGKILL cannot be caught, so no destructor or cleanup runs: the process stops as abruptly as in
// a real crash, between writing the new file and renaming it.
void DieBeforeRename(const std::string&) { raise(SIGKILL); }

TEST_F(RegistryTest, WriterKilledBeforeRenameLeavesOldFileIntact) {
    ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
    ASSERT_TRUE(m_reg->SetValue(kSettings, "WardenPort", Value::Dword(1002)).ok());
    const std::string before = FileText();

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set in the child only. The parent has its own copy of the hook's state, so its later
        // writes go through normally.
        fw::registry::testing::SetBeforeRenameHook(&DieBeforeRename);
        Registry::OpenFile(m_file)->SetValue(kSettings, "WardenPort", Value::Dword(4444));
        _exit(0);   // not reached: the hook kills the writer while it holds the lock
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Confirms that the hook was reached; a child that got past the write would have exited with
    // 0.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(TempFiles().size(), 1u) << "the writer died with its new file still under the temp name";

    // Readers look only at the real name, so the finished but never renamed file with 4444 has no
    // effect.
    EXPECT_EQ(FileText(), before);
    Value v;
    ASSERT_TRUE(Reopen()->GetValue(kSettings, "WardenPort", v).ok());
    EXPECT_EQ(v, Value::Dword(1002));

    // The dead writer's lock is gone and its leftover is cleared by the next write.
    Status s = m_reg->SetValue(kSettings, "PollingTime", Value::Dword(10));
    ASSERT_TRUE(s.ok()) << s.detail;
    EXPECT_TRUE(TempFiles().empty());
    ASSERT_TRUE(Reopen()->GetValue(kSettings, "WardenPort", v).ok());
    EXPECT_EQ(v, Value::Dword(1002));
}

TEST_F(RegistryTest, StaleGarbageTempFileIsIgnored) {
    ASSERT_TRUE(m_reg->CreateKey("K").ok());
    ASSERT_TRUE(m_reg->SetValue("K", "a", Value::String("old")).ok());
    // Cut off inside a string, so reading it would fail with EBADMSG; a correct answer shows that
    // the file was not looked at.
    std::ofstream(m_dir + "/registry.tmp.abc123") << "[K]\n\"a\"=sz:\"half writ";
    Value v;
    ASSERT_TRUE(Reopen()->GetValue("K", "a", v).ok());
    EXPECT_EQ(v, Value::String("old"));
}

TEST_F(RegistryTest, RewriteKeepsFileModeNewFileIsPrivate) {
    ASSERT_TRUE(m_reg->CreateKey("K").ok());
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A rewrite puts a new file in place of the old one, so a mode set by an administrator
    // survives only if it is carried over. Otherwise the file would fall back to 0600 and lock out
    // the group.
    ASSERT_EQ(chmod(m_file.c_str(), 0640), 0);
    ASSERT_TRUE(m_reg->SetValue("K", "a", Value::Dword(1)).ok());
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A link planted at the lock file's name is not followed: the write fails
// with the lock file named, and the link's target is neither created nor
// changed.
TEST_F(RegistryTest, LinkPlantedAtTheLockFileIsNotFollowed) {
    const std::string lockFile = m_file + ".lock";
    struct Case {
        const char* name;
        bool victimExists;
    };
    for (const Case& c : {Case{"dangling link", false}, Case{"link to a file", true}}) {
        SCOPED_TRACE(c.name);
        const std::string victim = m_dir + "/victim";
        std::filesystem::remove(victim);
        if (c.victimExists) std::ofstream(victim) << "precious";
        // Removes the link itself and not its target; symlink would fail on a name already in use.
        std::filesystem::remove(lockFile);
        ASSERT_EQ(symlink(victim.c_str(), lockFile.c_str()), 0);
        // Neither the file nor the key K exists, so a write that got as far as looking for the key
        // would answer ENOENT. ELOOP shows that the lock is taken first and that a failure there
        // stops the write.
        Status s = m_reg->SetValue("K", "a", Value::Dword(1));
        EXPECT_EQ(s.code, ELOOP);
        EXPECT_NE(s.detail.find(lockFile), std::string::npos) << s.detail;
        if (c.victimExists) {
            std::ifstream in(victim);
            std::string text;
            std::getline(in, text);
            EXPECT_EQ(text, "precious");
        } else {
            EXPECT_FALSE(std::filesystem::exists(victim));
        }
        EXPECT_FALSE(std::filesystem::exists(m_file)) << "nothing written";
    }
}

} // namespace
