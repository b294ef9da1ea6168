/*
 * Controls the service through a service manager that each call opens for itself, and builds a
 * restart from stop, poll and start. RestartService uses only the controller's virtual methods and
 * the given sleep function, so both can be replaced. Its outcome is what RestartFailureText turns
 * into a message.
 */
#include "tools/config/ServiceController.h"

#include <cerrno>
#include <cstring>

#include "platform/service/ServiceManager.h"

namespace {

// 0 with an open manager that knows the service, else the errno.
int OpenManager(fw::service::ServiceManager& manager, const std::string& name) {
    int error = manager.Open();
    return error ? error : manager.OpenService(name);
}

} // namespace

int CServiceController::Start(const std::string& name) {
    fw::service::ServiceManager manager;
    int error = OpenManager(manager, name);
    return error ? error : manager.Start(name);
}

int CServiceController::Stop(const std::string& name) {
    fw::service::ServiceManager manager;
    int error = OpenManager(manager, name);
    return error ? error : manager.Stop(name);
}

std::string CServiceController::GetStateText(const std::string& name, int& state) {
    fw::service::ServiceManager manager;
    // Set first so that both "Unable to find service" returns carry the stopped state; only the
    // text tells them from a service that is really stopped.
    state = kStopped;
    if (manager.Open() != 0) return "Unable to find service";
    fw::service::State current = fw::service::State::Stopped;
    if (manager.Query(name, current) != 0) {
        state = 0;
        return "<Unknown>";
    }
    if (current == fw::service::State::Running) {
        state = kRunning;
        return "Running";
    }
    return manager.OpenService(name) == 0 ? "Stopped" : "Unable to find service";
}

CRestartOutcome RestartService(CServiceController& controller, const std::string& name,
                               const CRestartTimings& timings, const std::function<void(int)>& sleep) {
    CRestartOutcome outcome;
    outcome.stopError = controller.Stop(name);
    if (outcome.stopError == ESRCH) outcome.stopError = 0;  // it was not running
    // A stop error does not end the restart: polling and the start still follow. State 0 from a
    // failed query counts as not yet stopped. With the default timings the sleeps add up to at
    // most 10 x 1000 + 1000 ms, 11 seconds.
    for (int i = 0; i < timings.polls; ++i) {
        int state = 0;
        controller.GetStateText(name, state);
        if (state == CServiceController::kStopped) break;
        sleep(timings.pollWaitMs);
    }
    // Start is tried even when the polls ran out before the service stopped.
    sleep(timings.settleMs);
    outcome.startError = controller.Start(name);
    outcome.finalState = controller.GetStateText(name, outcome.state);
    return outcome;
}

std::string RestartFailureText(const CRestartOutcome& outcome) {
    std::string text = "The Fleetwarden Network service could not be restarted.";
    // Only nonzero errors get a line; if neither call failed, the state line alone shows what went
    // wrong.
    if (outcome.stopError) text += std::string("\nStop: ") + std::strerror(outcome.stopError) + ".";
    if (outcome.startError) text += std::string("\nStart: ") + std::strerror(outcome.startError) + ".";
    text += "\nService state: " + outcome.finalState;
    return text;
}
