/*
 * Checks how strings are sealed with a key kept in a file: what comes back, when the key is made,
 * and which values and key files are refused. Each test has its own directory and builds a
 * short-lived Protector for each call, so two calls are linked by the key file and by what the
 * library keeps between instances, not by a shared object. Sealing a value creates the key when
 * none exists, so a test that expects no key must not call Protected first. Two tests fork, and
 * their children answer through a pipe and an exit status.
 */
#include "platform/protect/Protect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fw::protect::IsProtected;
using fw::protect::Protector;

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/fw-protect-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_keyFile = m_dir + "/etc/machine.key";   // its folder does not exist yet
    }
    // Runs even when SetUp failed; m_dir is then still empty and there is nothing to remove.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Seals with the fixture's key and, on first use, creates that key and its folder. It uses
    // EXPECT because ASSERT cannot return from a function with a result, so after a failure the
    // caller goes on with whatever is in stored.
    std::string Protected(const std::string& plain) {
        std::string stored, error;
        EXPECT_TRUE(Protector(m_keyFile).Protect(plain, stored, &error)) << error;
        return stored;
    }

    std::string m_dir;
    std::string m_keyFile;
};

TEST_F(ProtectTest, RoundTrip) {
    // The explicit length 10 keeps the text behind the NUL. The last text already starts with the
    // prefix and must still be sealed like any other, or it would come back changed.
    const std::vector<std::string> texts = {
        "", "s3cret", std::string("nul\0inside", 10), "\xe2\x82\xac \xc3\xa9", std::string(4096, 'x'),
        "enc1:looks protected"};
    for (const auto& plain : texts) {
        SCOPED_TRACE(plain.size());
        std::string stored = Protected(plain);
        EXPECT_EQ(stored.rfind("enc1:", 0), 0u);
        // An empty text is found in any string, and a very short one could turn up in the encoded
        // text by chance, so only longer ones are looked for.
        if (plain.size() > 4) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
        std::string back, error;
        ASSERT_TRUE(Protector(m_keyFile).Unprotect(stored, back, &error)) << error;
        EXPECT_EQ(back, plain);
    }
    EXPECT_NE(Protected("same"), Protected("same")) << "each value gets its own IV";
}

TEST_F(ProtectTest, KeyFileIsCreatedOnceWithMode0600) {
    Protected("a");
    struct stat st {};
    ASSERT_EQ(stat(m_keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // A key written anew and renamed into place would have the same size and mode; the inode
    // number tells the two apart.
    ino_t first = st.st_ino;
    Protected("b");
    ASSERT_EQ(stat(m_keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, first) << "an existing key is never replaced";
}

TEST_F(ProtectTest, PlainLegacyValueReadsAsItIsWithoutAKey) {
    // The prefix counts only as exactly "enc1:", so upper case or a missing colon makes a value
    // plain.
    for (const std::string plain : {"", "legacy", "ENC1:upper case is not the prefix", "enc1"}) {
        // Starting from junk shows that the output is really assigned, which matters for the empty
        // text.
        std::string back = "junk", error;
        EXPECT_FALSE(IsProtected(plain));
        ASSERT_TRUE(Protector(m_keyFile).Unprotect(plain, back, &error)) << error;
        EXPECT_EQ(back, plain);
    }
    EXPECT_FALSE(std::filesystem::exists(m_keyFile)) << "reading creates no key";
}

TEST_F(ProtectTest, DamagedValueOrWrongKeyIsRefused) {
    const std::string secret = "topsecret-password";
    const std::string good = Protected(secret);
    std::string flipped = good;
    char& c = flipped[good.size() / 2];
    // Swapping to A, or to B when it was A, guarantees a different character that is still valid
    // base64, so decoding alone cannot catch the change.
    c = c == 'A' ? 'B' : 'A';
    std::string otherKey;
    ASSERT_TRUE(Protector(m_dir + "/other.key").Protect(secret, otherKey));

    // The cuts keep whole groups of four base64 characters: the second case drops one group, the
    // third keeps 28 characters, or 21 bytes. Both still decode, so the refusal has to come from a
    // check on the decoded bytes.
    struct Case {
        const char* what;
        std::string stored;
    } cases[] = {
        {"one character changed", flipped},
        {"truncated", good.substr(0, good.size() - 4)},
        {"tag cut off", "enc1:" + good.substr(5, 28)},
        {"not base64", "enc1:!!!!"},
        {"bad padding", "enc1:QUJD=A=="},
        {"empty body", "enc1:"},
        {"protected with another key", otherKey},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The junk must be gone after a refusal, so a caller that overlooks the result does not go
        // on with an old or half-decrypted text.
        std::string plain = "junk", error;
        EXPECT_FALSE(Protector(m_keyFile).Unprotect(k.stored, plain, &error));
        EXPECT_TRUE(plain.empty()) << "never garbage";
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find(secret), std::string::npos);
    }
}

TEST_F(ProtectTest, MissingOrDamagedKeyFileIsAClearFailure) {
    const std::string stored = Protected("x");
    std::filesystem::remove(m_keyFile);
    std::string plain, error;
    // Reading must not make a new key here: it could not open the stored value and would hide that
    // the old key is lost.
    EXPECT_FALSE(Protector(m_keyFile).Unprotect(stored, plain, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(m_keyFile));

    // Five bytes instead of the 32 of a whole key. Overwriting the file would destroy whatever
    // could still be recovered from it.
    std::ofstream(m_keyFile) << "short";
    EXPECT_FALSE(Protector(m_keyFile).Protect("x", plain, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(m_keyFile), 5u) << "a damaged key is not replaced";
}

// Each case leaves a key that would decrypt the value if it were trusted.
TEST_F(ProtectTest, KeyFileOthersCouldHavePlantedIsRefused) {
    const std::string stored = Protected("x");
    const std::string realKey = m_dir + "/real.key";
    std::filesystem::copy_file(m_keyFile, realKey);
    ASSERT_EQ(chmod(realKey.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<bool()> make;
        const char* why;
    };
    // The lambdas capture by reference and run later, inside the loop, each on a freshly restored
    // key file. The last column is the part of the error text that shows which check refused it.
    std::vector<Case> cases = {
        {"a symlink to a good key",
         [&] {
             std::filesystem::remove(m_keyFile);
             return symlink(realKey.c_str(), m_keyFile.c_str()) == 0;
         },
         "cannot open key file"},
        {"writable by its group", [&] { return chmod(m_keyFile.c_str(), 0620) == 0; }, "writable by others"},
        {"writable by anyone", [&] { return chmod(m_keyFile.c_str(), 0602) == 0; }, "writable by others"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round may have left a symlink or a changed mode, and copy_file fails when
        // its target exists, so the file is removed before the good key is put back.
        std::filesystem::remove(m_keyFile);
        std::filesystem::copy_file(realKey, m_keyFile);
        ASSERT_EQ(chmod(m_keyFile.c_str(), 0600), 0);
        std::string plain, error;
        // Proves that value and key fit before the change. The key has then just been read, so the
        // refusal below also shows that an earlier good read does not excuse a later check.
        ASSERT_TRUE(Protector(m_keyFile).Unprotect(stored, plain, &error)) << "the key itself is good: " << error;
        ASSERT_TRUE(c.make());
        EXPECT_FALSE(Protector(m_keyFile).Unprotect(stored, plain, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// Root-run tools share the key the service account owns; any other user
// may use only a key of its own (or root's).
TEST_F(ProtectTest, AKeyOfAnotherUserServesRootOnly) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as other users";
    const std::string stored = Protected("x");
    ASSERT_EQ(chown(m_keyFile.c_str(), 65534, 65534), 0);
    std::string plain, error;
    ASSERT_TRUE(Protector(m_keyFile).Unprotect(stored, plain, &error)) << error;
    EXPECT_EQ(plain, "x");

    // Readable by all, so only the owner check can refuse it.
    ASSERT_EQ(chmod(m_keyFile.c_str(), 0644), 0);
    // mkdtemp makes the directory for its owner only. Without these modes the child would fail to
    // reach the file at all, and the owner check would not be tested.
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_dir + "/etc").c_str(), 0755), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::string back, why;
        // Privileges are dropped before the key is touched. The verdict is 2 when that failed, 0
        // when the key was accepted and 1 for the refusal the parent expects.
        int verdict = setuid(65533) != 0 ? 2 : Protector(m_keyFile).Unprotect(stored, back, &why) ? 0 : 1;
        (void)!write(pipeFds[1], why.data(), why.size());
        // _exit keeps the child from running the test program's exit handlers and flushing output
        // buffers copied from the parent.
        _exit(verdict);
    }
    // With the parent's write end closed, the read below ends even if the child dies without
    // writing.
    close(pipeFds[1]);
    char buf[512];
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a user that is not root nor the owner must be refused";
    std::string why(buf, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_NE(why.find("owned by another user"), std::string::npos) << why;
}

// The key is kept between values; a key file put in its place is read again.
TEST_F(ProtectTest, AReplacedKeyFileIsReadAgain) {
    const std::string underFirst = Protected("first");
    const std::string otherKey = m_dir + "/other.key";
    std::string underSecond;
    ASSERT_TRUE(Protector(otherKey).Protect("second", underSecond));
    std::string plain, error;
    ASSERT_TRUE(Protector(m_keyFile).Unprotect(underFirst, plain, &error)) << error;

    // Copying beside the key and renaming swaps the file in one step, so the path never holds half
    // a key.
    std::filesystem::copy_file(otherKey, m_keyFile + ".new");
    std::filesystem::rename(m_keyFile + ".new", m_keyFile);
    EXPECT_FALSE(Protector(m_keyFile).Unprotect(underFirst, plain, &error));
    ASSERT_TRUE(Protector(m_keyFile).Unprotect(underSecond, plain, &error)) << error;
    EXPECT_EQ(plain, "second");

    // Wiping the kept keys loses nothing the file still holds.
    fw::protect::ForgetKeys();
    ASSERT_TRUE(Protector(m_keyFile).Unprotect(underSecond, plain, &error)) << error;
}

// No key exists when the children start, so each of them may try to create it.
TEST_F(ProtectTest, TwoProcessesCreatingTheKeyAtOnceShareIt) {
    constexpr int kProcs = 4;
    int fds[kProcs][2];
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcs; ++i) {
        ASSERT_EQ(pipe(fds[i]), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string stored;
            bool ok = Protector(m_keyFile).Protect("p" + std::to_string(i), stored);
            ssize_t n = write(fds[i][1], stored.data(), stored.size());
            _exit(ok && n == static_cast<ssize_t>(stored.size()) ? 0 : 1);
        }
        // Closed before the next fork, so later children do not inherit it and the read loop below
        // reaches its end.
        close(fds[i][1]);
        pids.push_back(pid);
    }
    for (int i = 0; i < kProcs; ++i) {
        int status = 0;
        // Waiting before reading works because a sealed value this short fits in the pipe, so no
        // child blocks on its write.
        ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string stored;
        char buf[256];
        ssize_t n;
        while ((n = read(fds[i][0], buf, sizeof buf)) > 0) stored.append(buf, static_cast<size_t>(n));
        close(fds[i][0]);
        std::string plain, error;
        // A child that sealed with a key of its own, and not the one that ended up in the file,
        // would show here as a value that cannot be opened.
        ASSERT_TRUE(Protector(m_keyFile).Unprotect(stored, plain, &error)) << error;
        EXPECT_EQ(plain, "p" + std::to_string(i));
    }
}

} // namespace
