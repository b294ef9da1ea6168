// Test server of the login suite: the real ORB host and root servant with
// stand-in modules. Arguments: --root DIR, --port N (0: any), --host H (none:
// every interface), --challenge-timeout-ms N, the throttle's limits
// (--max-pending N, --per-address N, --queue-wait-ms N, --max-waiting N,
// --per-address-waiting N, --failure-delay-ms N and --failure-delay-max-ms N,
// its first and largest delay), --refusal-lines N (refusal lines one address
// writes in full per minute), --refusal-window-ms N (that minute's length),
// --connections N and --connections-per-address N
// (the connection bounds in place of those the descriptor limit gives). Prints "PORT <n>" once it serves, or "ERROR <text>" and
// exits 3 when the ORB cannot start; SIGTERM shuts it down ("STOPPED", 0).
// Its log (syslog, copied to stderr) goes to stdout with the rest.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/runtime/ServerSettings.h"
#include "server/units/ConnectionGate.h"
#include "server/units/OrbHost.h"
#include "tests/idl/IorParse.h"
#include "tests/login/TestModules.h"

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The port the ORB listens on, read from a reference it makes.
int ListeningPort(CORBA::ORB_ptr orb)
{
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var poa = PortableServer::POA::_narrow(obj);
    CORBA::Object_var probe = poa->create_reference("IDL:VxCore/WardenModule:1.0");
    CORBA::String_var ior = orb->object_to_string(probe);
    IorInfo info;
    if (!ParseIor(ior.in(), info) || info.iiopProfiles.empty()) {
        return -1;
    }
    return info.iiopProfiles[0].port;
}

}  // namespace

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    openlog("fw-login-server", LOG_PERROR, LOG_AUTH);

    std::vector<std::string> args(argv + 1, argv + argc);
    if (!fw::paths::InitFromArgs(args)) {
        Say("ERROR bad --root");
        return 2;
    }
    int port = 0;
    std::string host;
    unsigned long challengeTimeoutMs = CFleetwardenServant::kDefaultChallengeTimeoutMs;
    CLoginThrottle::Limits limits;
    CRefusalLogLimit::Limits refusalLog;
    ConnectionLimits connections;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--port") {
            port = std::stoi(args[i + 1]);
        } else if (args[i] == "--host") {
            host = args[i + 1];
        } else if (args[i] == "--challenge-timeout-ms") {
            challengeTimeoutMs = std::stoul(args[i + 1]);
        } else if (args[i] == "--max-pending") {
            limits.maxPending = std::stoul(args[i + 1]);
        } else if (args[i] == "--per-address") {
            limits.perAddress = std::stoul(args[i + 1]);
        } else if (args[i] == "--queue-wait-ms") {
            limits.queueWait = std::chrono::milliseconds(std::stoul(args[i + 1]));
        } else if (args[i] == "--max-waiting") {
            limits.maxWaiting = std::stoul(args[i + 1]);
        } else if (args[i] == "--per-address-waiting") {
            limits.perAddressWaiting = std::stoul(args[i + 1]);
        } else if (args[i] == "--failure-delay-ms") {
            limits.firstDelay = std::chrono::milliseconds(std::stoul(args[i + 1]));
        } else if (args[i] == "--failure-delay-max-ms") {
            limits.mostDelay = std::chrono::milliseconds(std::stoul(args[i + 1]));
        } else if (args[i] == "--connections") {
            connections.total = std::stoul(args[i + 1]);
        } else if (args[i] == "--connections-per-address") {
            connections.perAddress = std::stoul(args[i + 1]);
        } else if (args[i] == "--refusal-lines") {
            refusalLog.fullPerWindow = static_cast<unsigned>(std::stoul(args[i + 1]));
        } else if (args[i] == "--refusal-window-ms") {
            refusalLog.window = std::chrono::milliseconds(std::stoul(args[i + 1]));
        }
    }

    // Signals are taken by sigwait below, never by an ORB thread.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    CServerSettings settings;
    settings.ReadSettings();

    COrbHost orbHost;
    std::string error;
    if (!orbHost.StartOrb(port, &error, host)) {
        Say("ERROR " + error);
        return 3;
    }
    if (!orbHost.CreateServants(settings.GetMibPack(), MakeTestModules(orbHost.GetOrb()), &error)) {
        Say("ERROR " + error);
        return 4;
    }
    orbHost.GetRootServant()->SetChallengeTimeout(challengeTimeoutMs);
    orbHost.GetRootServant()->SetThrottleLimits(limits);
    orbHost.GetRootServant()->SetRefusalLogLimits(refusalLog);
    const int listening = ListeningPort(orbHost.GetOrb());
    if (connections.total > 0 && connections.perAddress > 0) {
        GateConnections(listening, connections);
    }
    Say("PORT " + std::to_string(listening));

    int sig = 0;
    sigwait(&stop, &sig);
    orbHost.DisposeServants();
    orbHost.Shutdown();
    Say("STOPPED");
    return 0;
}
