// Login under load against the real root servant (the login suite's test
// server, in a process of its own, pinned like this client):
//  1. 20 parallel clients, each 500 times a login and a read on it; the
//     refused logins are counted. Reference, same run: the same 20 x 500
//     reads on open connections without a login.
//  2. 20 clients from one address whose callbacks never answer, then one
//     honest login from another loopback address: its time, against the same
//     login with nobody stalling.
// Usage: login_bench [--clients N] [--rounds N] [--stallers N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchLoginServer.h"
#include "VxCore.h"
#include "idl/OrbInit.h"
#include "idl/ServerReference.h"
#include "platform/paths/Paths.h"
#include "server/units/FleetwardenServant.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/login/TcpRelay.h"

namespace {

using Clock = std::chrono::steady_clock;
// StartBenchLoginServer gets this pair and RightChallenge hashes it, so server and client have to
// use the same values for a login to pass.
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "bench-pass";

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class RightChallenge : public POA_VxCore::SecurityChallenge {
public:
    void Challenge(CORBA::Long challenge, CORBA::String_out user, CORBA::Long& kind,
                   VxCore::ChallengeDigest_out digest) override
    {
        // The challenge number is hashed as its decimal text, so 42 goes in as "42", together with
        // user name and password.
        const auto md5 = ComputeChallengeMd5(kUser, kPassword, std::to_string(challenge).c_str());
        // The constructor argument only reserves room and the length stays 0, so the length has to
        // be set before the elements are indexed. The sequence then belongs to the ORB, which
        // frees it after sending the reply.
        digest = new VxCore::ChallengeDigest(16);
        digest->length(16);
        for (CORBA::ULong i = 0; i < 16; ++i) {
            digest[i] = md5[i];
        }
        // The ORB frees this string too, so it gets a copy and not the constant itself.
        user = CORBA::string_dup(kUser);
        kind = 0;
    }
};

// Never answers until the run ends.
class StallingChallenge : public POA_VxCore::SecurityChallenge {
public:
    void Challenge(CORBA::Long, CORBA::String_out user, CORBA::Long& kind, VxCore::ChallengeDigest_out digest) override
    {
        // Holds the ORB thread that serves this callback. The calls wait on one shared future, so
        // a single Release lets them all go on; they then answer with an empty name and digest, as
        // out values must not be null.
        m_released.wait();
        user = CORBA::string_dup("");
        kind = 0;
        digest = new VxCore::ChallengeDigest;
    }
    // Call it once only: a second set_value on the same promise throws.
    void Release() { m_release.set_value(); }

private:
    std::promise<void> m_release;
    // Has to stay declared below m_release, because members are initialised in declaration order
    // and this one takes its future from the promise.
    std::shared_future<void> m_released = m_release.get_future().share();
};

// Shared by all client threads. main fills it before the first thread starts, and the threads only
// use it.
struct World {
    CORBA::ORB_var orb;
    PortableServer::POA_var poa;
    VxCore::SecurityChallenge_var right;
};

// The caller owns the returned reference and keeps it in a _var. The port may be the server's own
// or a relay's in front of it.
VxCore::Fleetwarden_ptr Root(World& w, int port)
{
    CORBA::Object_var obj = w.orb->string_to_object(
        BuildServerObjectReference(kFleetwardenRepositoryId, "127.0.0.1", port, kRootObjectKeyLowWord).c_str());
    return VxCore::Fleetwarden::_narrow(obj);
}

// The POA takes its own count on the servant, so the caller still has to give up the one from new.
// The returned reference is the caller's to release.
VxCore::SecurityChallenge_ptr Activate(World& w, PortableServer::Servant servant)
{
    PortableServer::ObjectId_var id = w.poa->activate_object(servant);
    CORBA::Object_var obj = w.poa->id_to_reference(id);
    return VxCore::SecurityChallenge::_narrow(obj);
}

// Every thread runs rounds of work on its own root reference; the count of
// failed rounds.
template <typename Work>
long Parallel(World& w, int port, int clients, int rounds, Work work)
{
    std::vector<std::future<long>> threads;
    for (int c = 0; c < clients; ++c) {
        // The async policy gives each client a thread at once. The client number is captured by
        // value because the loop changes it; the rest may go by reference, since the get() calls
        // below wait for every thread before this function returns.
        threads.push_back(std::async(std::launch::async, [&, c] {
            VxCore::Fleetwarden_var root = Root(w, port);
            long failed = 0;
            for (int r = 0; r < rounds; ++r) {
                failed += work(root.in(), c) ? 0 : 1;
            }
            return failed;
        }));
    }
    long failed = 0;
    for (auto& t : threads) {
        failed += t.get();
    }
    return failed;
}

// GetWardenModules is the login: the server calls w.right back while this call is still open.
// Success needs exactly four modules and a read that does not throw.
bool LoginAndRead(World& w, VxCore::Fleetwarden_ptr root)
{
    try {
        VxCore::WardenModuleSeq_var modules = root->GetWardenModules(w.right);
        VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
        return modules->length() == 4;
    } catch (const CORBA::Exception&) {
        // An exception becomes a failed round, so the thread goes on with its next one instead of
        // passing the exception to Parallel through the future.
        return false;
    }
}

// The second half of LoginAndRead alone, so that the two parallel runs differ by the login.
bool Read(VxCore::Fleetwarden_ptr root)
{
    try {
        VxCore::WardenServerInfo_var info = root->GetWardenServerInfo();
        return true;
    } catch (const CORBA::Exception&) {
        return false;
    }
}

// Median and slowest time of an honest login (and its read) from 127.0.0.9.
std::pair<double, double> HonestLoginMs(World& w, int port, int samples)
{
    TcpRelay relay("127.0.0.9", port);
    VxCore::Fleetwarden_var root = Root(w, relay.port);
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        if (!LoginAndRead(w, root)) {
            std::printf("honest login from 127.0.0.9 refused\n");
        }
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    // With 21 samples the median is index 10, ten values on either side. At least one sample is
    // needed, or there is no element to read.
    return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    int clients = 20, rounds = 500, stallers = 20;
    // Options are read as name and value pairs; a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        (a == "--clients" ? clients : a == "--rounds" ? rounds : stallers) = std::stoi(argv[i + 1]);
    }
    const std::string root = MakeBenchRoot("fw-login-bench");
    if (root.empty()) {
        return 1;
    }
    fwtest::ChildProcess server;
    const int port = StartBenchLoginServer(server, root, kUser, kPassword);
    if (port <= 0) {
        return 1;
    }
    // The server's log lines are drained, not read.
    std::thread drain([&] {
        std::string ignored;
        // Runs without a time limit until ReadLine reports the end, which is why the join in main
        // comes after the server has been stopped.
        while (server.ReadLine(ignored, fwtest::kNoLimit)) {
        }
    });

    World w;
    // The ORB gets an argument list of its own, so this program's options do not reach it.
    int orbArgc = 1;
    char name[] = "login_bench";
    char* orbArgv[] = {name, nullptr};
    // Port 0 lets the system pick a free port on which the server's callbacks arrive.
    w.orb = InitOrb(orbArgc, orbArgv, "giop:tcp:127.0.0.1:0");
    CORBA::Object_var obj = w.orb->resolve_initial_references("RootPOA");
    w.poa = PortableServer::POA::_narrow(obj);
    PortableServer::POAManager_var manager = w.poa->the_POAManager();
    // A POA manager starts out holding requests. Without this call the challenges would stay
    // queued and no login could finish.
    manager->activate();
    PortableServer::Servant_var<RightChallenge> right = new RightChallenge;
    w.right = Activate(w, right);

    // 1. Parallel logins.
    auto start = Clock::now();
    // With the defaults this is 20 x 500 = 10,000 logins, each followed by a read.
    const long refused = Parallel(w, port, clients, rounds, [&](VxCore::Fleetwarden_ptr r, int) {
        return LoginAndRead(w, r);
    });
    const double loginMs = Ms(Clock::now() - start);
    start = Clock::now();
    const long readFailed = Parallel(w, port, clients, rounds, [](VxCore::Fleetwarden_ptr r, int) { return Read(r); });
    const double readMs = Ms(Clock::now() - start);
    std::printf("parallel logins: %d clients x %d login+read: %ld refused, %.0f ms; reference %d x %d reads on open "
                "connections: %ld failed, %.0f ms; ratio %.2f\n",
                clients, rounds, refused, loginMs, clients, rounds, readFailed, readMs, loginMs / readMs);

    // 2. Stalling clients from 127.0.0.1, an honest login from 127.0.0.9.
    const auto [quietMs, quietMax] = HonestLoginMs(w, port, 21);
    PortableServer::Servant_var<StallingChallenge> stall = new StallingChallenge;
    VxCore::SecurityChallenge_var stalling = Activate(w, stall);
    std::vector<std::future<void>> stalled;
    for (int i = 0; i < stallers; ++i) {
        stalled.push_back(std::async(std::launch::async, [&] {
            VxCore::Fleetwarden_var r = Root(w, port);
            try {
                // Comes back only when the callback is released or the call fails. The outcome
                // does not matter, only that the login stays open meanwhile.
                VxCore::WardenModuleSeq_var modules = r->GetWardenModules(stalling);
            } catch (const CORBA::Exception&) {
            }
        }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them in
    const auto [busyMs, busyMax] = HonestLoginMs(w, port, 21);
    std::printf("stalling clients: %d from 127.0.0.1; honest login+read from 127.0.0.9: median %.2f ms, slowest "
                "%.2f ms of 21; reference with nobody stalling, same run: median %.2f ms, slowest %.2f ms; delay "
                "(median) %.2f ms; ratio %.2f\n",
                stallers, busyMs, busyMax, quietMs, quietMax, busyMs - quietMs, busyMs / quietMs);
    // Must come before the get() calls, which wait for threads that are themselves waiting on this
    // callback.
    stall->Release();
    for (auto& s : stalled) {
        s.get();
    }

    // The order matters: the server's end lets the drain thread finish, the ORB goes once no call
    // needs it, and the folder is removed after the server has stopped using it.
    kill(server.Pid(), SIGTERM);
    server.Wait(20000);
    drain.join();
    w.orb->destroy();
    std::filesystem::remove_all(root);
    return 0;
}
