/*
 * Tests address watching at three levels: the pure comparison of two address sets, the stop
 * behaviour of AddressMonitor, and the whole watcher in a helper process. The helper lives in its
 * own network namespace, so addresses can be changed without touching the host. Helper writes one
 * command line to it and reads one answer line back, and its exit status tells whether the watcher
 * asked for a restart. Where namespaces are not allowed, the fixture skips its tests.
 */
#include "platform/netwatch/NetWatch.h"
#include "server/runtime/AddressChangeWatcher.h"
#include "tests/fixtures/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fw::netwatch::Address;

Address V4(const char* text, const char* interfaceName = "eth0") {
    Address a;
    a.family = AF_INET;
    inet_pton(AF_INET, text, a.bytes.data());
    a.interfaceName = interfaceName;
    return a;
}

// Leaves the interface name unset, which is harmless as the comparison ignores interfaces.
Address V6(const char* text) {
    Address a;
    a.family = AF_INET6;
    inet_pton(AF_INET6, text, a.bytes.data());
    return a;
}

struct DiffCase {
    const char* name;
    std::vector<Address> before;
    std::vector<Address> after;
    bool differ;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// DiffCase.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class AddressSets : public ::testing::TestWithParam<DiffCase> {};

TEST_P(AddressSets, DifferOnlyWhenAnAddressComesOrGoes) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(CAddressChangeWatcher::AddressesDiffer(c.before, c.after), c.differ);
}

INSTANTIATE_TEST_SUITE_P(
    Watcher, AddressSets,
    ::testing::Values(
        DiffCase{"Same", {V4("127.0.0.1"), V4("10.0.0.5")}, {V4("127.0.0.1"), V4("10.0.0.5")}, false},
        DiffCase{"OrderOnly", {V4("127.0.0.1"), V4("10.0.0.5")}, {V4("10.0.0.5"), V4("127.0.0.1")}, false},
        DiffCase{"OtherInterfaceOnly", {V4("10.0.0.5", "eth0")}, {V4("10.0.0.5", "eth1")}, false},
        DiffCase{"Added", {V4("127.0.0.1")}, {V4("127.0.0.1"), V4("10.0.0.5")}, true},
        DiffCase{"Removed", {V4("127.0.0.1"), V4("10.0.0.5")}, {V4("127.0.0.1")}, true},
        DiffCase{"Replaced", {V4("127.0.0.1"), V4("10.0.0.5")}, {V4("127.0.0.1"), V4("10.0.0.6")}, true},
        DiffCase{"SameBytesOtherFamily", {V4("10.0.0.5")}, {V6("a00:5::")}, true},
        DiffCase{"BothEmpty", {}, {}, false}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return info.param.name; });

TEST(AddressMonitor, StopEndsAWaitAndEveryLaterOne) {
    fw::netwatch::AddressMonitor monitor;
    std::string error;
    ASSERT_TRUE(monitor.Open(&error)) << error;
    // Stop comes before any wait, so the monitor has to remember it. If the first wait used it up,
    // the second would block this thread for good.
    monitor.Stop();
    EXPECT_EQ(monitor.Wait(), fw::netwatch::AddressMonitor::WaitResult::Stopped);
    EXPECT_EQ(monitor.Wait(), fw::netwatch::AddressMonitor::WaitResult::Stopped);
    monitor.Close();
    EXPECT_EQ(monitor.Wait(), fw::netwatch::AddressMonitor::WaitResult::Failed);
}

// The helper process, in a network namespace of its own.
class Helper {
public:
    ~Helper() {
        // Covers tests that end early: the helper is killed and reaped so that no process is left
        // behind.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_in) std::fclose(m_in);
        if (m_out) std::fclose(m_out);
    }

    bool Spawn() {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
        fwtest::SpawnOptions options;
        options.in = toChild[0];
        options.out = fromChild[1];
        m_pid = fwtest::Spawn({NETWATCH_HELPER}, options);
        // The parent must give up the child's ends. If it kept the write end of the answer pipe,
        // fgets in Send would never see end of file after the helper ends.
        close(toChild[0]);
        close(fromChild[1]);
        m_in = fdopen(toChild[1], "w");
        m_out = fdopen(fromChild[0], "r");
        return m_pid > 0 && m_in && m_out;
    }

    // The answer line, or "" when the helper has ended.
    std::string Send(const std::string& command) {
        std::fprintf(m_in, "%s\n", command.c_str());
        // A pipe stream is fully buffered, so without the flush the helper would wait for the
        // command while this side waits for the answer.
        std::fflush(m_in);
        char line[1024];
        if (!std::fgets(line, sizeof line, m_out)) return "";
        std::string answer(line);
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

    // The exit status; 128 + signal when killed.
    int Wait() {
        const int status = fwtest::WaitForExit(m_pid);
        // Marks the child as reaped, so the destructor does not signal a pid the system may have
        // given to another process.
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// Must equal the status the helper's main returns when it cannot set up its namespace.
constexpr int kNoNamespace = 77;

class InNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        // The helper may already be gone when a command is written. Ignoring the signal turns that
        // into a failed write and an empty answer instead of the death of the test process.
        signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(m_helper.Spawn());
        // The first command doubles as a start check, because a helper without a namespace exits
        // before it answers anything.
        const std::string answer = m_helper.Send("list");
        if (answer.empty()) {
            const int status = m_helper.Wait();
            if (status == kNoNamespace) GTEST_SKIP() << "network namespaces are not allowed here";
            FAIL() << "helper ended with status " << status;
        }
        // The starting point for the other tests: a fresh namespace holds just the loopback
        // address.
        ASSERT_EQ(answer, "ok 127.0.0.1@lo");
    }

    // A command that must succeed; the helper may end while answering it.
    void Expect(const std::string& command, bool mayEnd = false) {
        const std::string answer = m_helper.Send(command);
        // After "quit" or an address change the helper's main thread may exit before its command
        // thread prints "ok", so both outcomes are accepted. The caller then judges by the exit
        // status.
        if (mayEnd && answer.empty()) return;
        ASSERT_EQ(answer, "ok") << command;
    }

    Helper m_helper;
};

TEST_F(InNamespace, SnapshotSeesAnAddedAddress) {
    Expect("add 10.1.2.3/32");
    // The whole answer is compared, so the order of the snapshot and the interface names count as
    // well.
    EXPECT_EQ(m_helper.Send("list"), "ok 127.0.0.1@lo 10.1.2.3@lo");
    Expect("quit", true);
    EXPECT_EQ(m_helper.Wait(), 0);
}

TEST_F(InNamespace, NotificationWithTheSameAddressesIsNoChange) {
    // Replacing the address by itself makes the kernel send a notification while the set stays
    // equal. The helper answers "ok" only if it saw both.
    Expect("same 127.0.0.1/8");
    Expect("quit", true);
    EXPECT_EQ(m_helper.Wait(), 0);
}

struct WatchCase {
    const char* name;
    std::vector<std::string> beforeWatch;
    std::string trigger;
    int status;
};

void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface because InNamespace already derives from testing::Test, and
// TestWithParam would bring in that base a second time.
class WatchedProcess : public InNamespace, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchedProcess, EndsWithTheRestartStatusOnlyAfterAChange) {
    const WatchCase& c = GetParam();
    // Runs before the watcher starts, so these addresses belong to its starting set. In
    // "AddressRemoved" only the later "del" counts as a change.
    for (const auto& command : c.beforeWatch) Expect(command);
    Expect("watch");
    Expect(c.trigger, true);
    // No time limit here: a watcher that misses the change hangs the suite,
    // which its time-out reports.
    EXPECT_EQ(m_helper.Wait(), c.status);
}

// "StopWithoutChange" is the counterpart of the other two: the same watcher, stopped with "quit",
// must end with 0.
INSTANTIATE_TEST_SUITE_P(
    Watcher, WatchedProcess,
    ::testing::Values(
        WatchCase{"AddressAdded", {}, "add 10.1.2.3/32", CAddressChangeWatcher::kRestartExitStatus},
        WatchCase{"AddressRemoved", {"add 10.1.2.3/32"}, "del 10.1.2.3/32", CAddressChangeWatcher::kRestartExitStatus},
        WatchCase{"StopWithoutChange", {}, "quit", 0}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

} // namespace
