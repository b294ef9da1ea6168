/*
 * Holds what the configuration program does around its property sheet, and its windowless mode.
 * With a window, the service's settings key is checked, and after a clean save with changes the
 * user is offered a restart, which runs on a worker thread behind a wait window. Without one, the
 * arguments are parsed into a structure first, and that structure then drives reading the password
 * and saving. Message boxes go through the prompter and command-line text through the given
 * streams, so both paths can run without a display or a console.
 */
#include "tools/config/ConfigApp.h"

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <istream>
#include <ostream>

#include "server/runtime/RegistryHelper.h"
#include "server/runtime/ServerSettings.h"
#include "common/qt/Prompter.h"
#include "tools/config/ConfigPages.h"
#include "tools/config/ConfigSettings.h"

const char* const kConfigServiceName = CServerSettings::kServiceKeyName;

bool CheckServiceKey(const CMFCRegistryHelper& registry, CPrompter& prompter) {
    // The section is tried only once the root key has opened, and either failure gives the same
    // message. The box has no parent because the caller passes no window.
    if (registry.OpenRootKey() && registry.OpenSectionKey(CServerSettings::kSection)) return true;
    prompter.MessageBox(nullptr, "The Fleetwarden Network service is not installed.", "Service not installed",
                        CPrompter::kError, CPrompter::kOk);
    return false;
}

namespace {

// Runs `work` on a thread of its own while the wait window shows a busy bar
// and keeps painting; input waits meanwhile.
template <class R, class F>
R WhileWaiting(const QString& message, QWidget* parent, F work) {
    CWaitMessageDlg wait("Please wait", message, parent);
    wait.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result type must be default-constructible, as it exists before the work starts. The
    // worker writes it and this thread reads it only after the join, so it needs no lock.
    R result{};
    QEventLoop loop;
    std::thread worker([&] {
        result = work();
        // The loop belongs to the waiting thread, so the call is queued to it. If the work ends
        // before exec() begins, the event waits and still ends the loop; a direct quit at that
        // moment would be lost and the wait would never end.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Painting and timers go on, but clicks and keys are held back until later, so the user cannot
    // reach the sheet during the restart.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses the loop, the result and the work by reference, so it must have finished
    // before any of them goes out of scope.
    worker.join();
    QApplication::restoreOverrideCursor();
    return result;
}

} // namespace

void OfferRestart(const CConfiFleetwardenPropertySheet& sheet, CPrompter& prompter, CServiceController& controller,
                  const CRestartTimings& timings, QWidget* parent) {
    // After a failed save the service would only restart with half the
    // changes: no offer then.
    if (sheet.result() != QDialog::Accepted || !sheet.IsChanged() || !sheet.SavedCleanly()) return;
    // Whether there is a service to restart is known at once.
    int state = 0;
    const std::string stateText = controller.GetStateText(kConfigServiceName, state);
    // A missing service is told apart by this exact text, not by the state number; rewording it in
    // the controller would lead on to the start question instead.
    if (stateText == "Unable to find service") {
        prompter.MessageBox(parent,
                            "The changes are saved. The Fleetwarden Network service is not installed on this "
                            "machine, so there is nothing to restart: a server started by hand reads the changes "
                            "when it starts next, and the user name and password at the next login.",
                            kConfigProgramTitle, CPrompter::kInformation, CPrompter::kOk);
        return;
    }
    const bool running = state == CServiceController::kRunning;
    const char* question =
        running ? "The Fleetwarden Network service must be restarted for the changes to take effect; the user "
                  "name and password take effect at the next login without a restart.\n"
                  "Do you want to restart the Fleetwarden Network service?"
                : "The Fleetwarden Network service is installed but not running; it reads the changes when it "
                  "starts.\nDo you want to start the Fleetwarden Network service now?";
    if (prompter.MessageBox(parent, question, running ? "Restart service?" : "Start service?", CPrompter::kQuestion,
                            CPrompter::kYesNo) != CPrompter::kAnswerYes)
        return;
    const CRestartOutcome outcome = WhileWaiting<CRestartOutcome>(
        running ? "Now restarting Fleetwarden Network service..." : "Now starting Fleetwarden Network service...",
        parent, [&] {
            // This runs on the worker thread, so it shows no boxes; the outcome is carried back
            // and reported below. The pause is passed in as a function and skips zero or negative
            // times.
            return RestartService(controller, kConfigServiceName, timings, [](int ms) {
                if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            });
        });
    if (!outcome.Ok())
        prompter.MessageBox(parent, QString::fromStdString(RestartFailureText(outcome)), kConfigProgramTitle,
                            CPrompter::kError, CPrompter::kOk);
}

const char* const kConfigUsage =
    "usage: fleetwarden-config [--root DIR]\n"
    "         the property sheet (needs a display)\n"
    "       fleetwarden-config [--root DIR] --user NAME --password-stdin [--warden-port N] [--trap-port N]\n"
    "         sets the server's login user and password (the first line of standard input, 1 to 20\n"
    "         characters kept as typed, stored protected) and the ports, without a window; the server\n"
    "         reads the login values at every login, the ports when it starts\n";

namespace {

bool ParsePort(const std::string& text, uint32_t& port) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // The end pointer must reach the terminator, so "162x" is refused, as are an empty text, 0 and
    // 65536. The port is written only on success, leaving the caller's value alone otherwise.
    if (text.empty() || *end != '\0' || value == 0 || value > 65535) return false;
    port = static_cast<uint32_t>(value);
    return true;
}

} // namespace

// Returns false at the first argument it cannot use and names it in `bad`; fields filled before
// that stay set. An option lacking its value, or with an invalid one, falls through to the last
// branch, so "--trap-port 70000" reports "--trap-port". "--root" is not known here and must be
// taken out beforehand.
bool ParseConfigCommandLine(const std::vector<std::string>& args, CConfigCommandLine& line, std::string& bad) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--password-stdin") {
            line.passwordFromStdin = true;
        } else if (a == "--user" && hasValue && !args[i + 1].empty()) {
            // The increment also consumes the value, so it is not read as an option on the next
            // round.
            line.user = args[++i];
        } else if (a == "--warden-port" && hasValue && ParsePort(args[i + 1], line.wardenPort)) {
            ++i;
        } else if (a == "--trap-port" && hasValue && ParsePort(args[i + 1], line.trapPort)) {
            ++i;
        } else {
            bad = a;
            return false;
        }
    }
    line.headless = !args.empty();
    // The login values go together: a user without a password (or the
    // reverse) would leave nobody able to log in.
    if (line.headless && (line.user.empty() != !line.passwordFromStdin)) {
        bad = line.user.empty() ? "--password-stdin" : "--user";
        return false;
    }
    return true;
}

// Returns 0 when saved, 1 when the settings cannot be opened or stored, and 2 when the password
// input is unusable. The registry is tried first, so no password is read when there is nowhere to
// keep it.
int RunConfigCommandLine(const CMFCRegistryHelper& registry, const CConfigCommandLine& line, std::istream& in,
                         std::ostream& out, std::ostream& err) {
    std::vector<std::string> failed;
    if (!registry.OpenRootKey() || !registry.OpenSectionKey(CServerSettings::kSection)) {
        err << "fleetwarden-config: the server's settings cannot be opened or created\n";
        return 1;
    }
    std::string password;
    if (!line.user.empty()) {
        // This fails only when the input holds nothing at all; an empty first line is read
        // successfully and refused by the length check.
        if (!std::getline(in, password)) {
            err << "fleetwarden-config: no password on standard input\n";
            return 2;
        }
        // getline drops the line feed but not a preceding carriage return, which would otherwise
        // become part of the stored password and count towards its length.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        // The password dialog takes at most 20 characters; a longer password
        // could never be confirmed there.
        if (password.empty() || password.size() > static_cast<size_t>(kMaxPasswordLength)) {
            err << "fleetwarden-config: the password must have 1 to " << kMaxPasswordLength << " characters\n";
            return 2;
        }
    }
    std::string reason;
    // With ports alone, user and password are both empty here.
    if (!SaveCommandLineSettings(registry, line.user, password, line.wardenPort, line.trapPort, failed, &reason)) {
        err << "fleetwarden-config: not saved:";
        for (const std::string& name : failed) err << " " << name;
        if (!reason.empty()) err << " (" << reason << ")";
        err << "\n";
        return 1;
    }
    out << "fleetwarden-config: settings saved";
    // The user name is echoed, the password never.
    if (!line.user.empty()) out << "; login user " << line.user;
    out << "\n";
    return 0;
}
