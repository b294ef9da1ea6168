// fleetwarden-client: the operator's desktop client.
//   fleetwarden-client [--root DIR] [-local] [--activate PATTERN]
//                      [--connect HOST[:PORT] --user NAME --password-stdin]
// --activate hands the pattern to the client already running for this user
// (which selects the matching unit), or starts one that does.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "client/pages/PageCatalog.h"
#include "client/shell/AutomationEntry.h"
#include "client/shell/ClientApp.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/fleetview/PageRegistry.h"
#include "platform/paths/Paths.h"
#include "platform/service/SystemLog.h"
#include "common/qt/Prompter.h"

namespace {

constexpr const char* kUsage =
    "usage: fleetwarden-client [--root DIR] [-local] [--activate PATTERN]\n"
    "                          [--connect HOST[:PORT] --user NAME --password-stdin]\n";

// An empty host means that no connection was asked for. The default port stands when --connect
// names none.
struct CCommandLine {
    bool activate = false;
    QString pattern;
    QString host;
    int port = 1002;
    QString user;
    bool passwordStdin = false;
};

// Expects the arguments without the program name. False means a missing value, a bad port or an
// incomplete login.
bool Parse(const std::vector<std::string>& args, CCommandLine& line)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the value is not read again as an option. It takes
        // whatever follows: "--activate --user" makes "--user" the pattern.
        auto next = [&](QString& out) {
            if (i + 1 >= args.size()) return false;
            out = QString::fromStdString(args[++i]);
            return true;
        };
        if (a == "--activate") {
            line.activate = true;
            if (!next(line.pattern)) return false;
        } else if (a == "--connect") {
            QString target;
            if (!next(target)) return false;
            // "srv:2000" gives host "srv" and port 2000, and "srv" alone keeps the default port.
            // In ":2000" the colon is at 0, so the whole text is taken as the host.
            const int colon = target.lastIndexOf(':');
            line.host = colon > 0 ? target.left(colon) : target;
            if (colon > 0) {
                bool ok = false;
                line.port = target.mid(colon + 1).toInt(&ok);
                // The ok flag catches "srv:" and "srv:x", where there is no number to convert.
                if (!ok || line.port < 1 || line.port > 65535) return false;
            }
        } else if (a == "--user") {
            if (!next(line.user)) return false;
        } else if (a == "--password-stdin") {
            line.passwordStdin = true;
        }
        // Anything else (-local, Qt's own options) is left to the application.
    }
    // A host needs both a user and --password-stdin; either of those without a host is accepted.
    return line.host.isEmpty() || (!line.user.isEmpty() && line.passwordStdin);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the sole argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (!fw::paths::InitFromArgs(args)) {
        std::cerr << "fleetwarden-client: --root needs a directory\n" << kUsage;
        // Exit code 2 stands for a bad command line; a failed InitInstance below ends with 1.
        return 2;
    }
    CCommandLine line;
    if (!Parse(args, line)) {
        std::cerr << kUsage;
        return 2;
    }
    std::string password;
    // Reads a single line without its newline. A password given as an argument could be seen in
    // the system's process list.
    if (line.passwordStdin) std::getline(std::cin, password);

    QApplication app(argc, argv);
    fw::service::OpenSystemLog("fleetwarden-client");
    SetPageRegistration(&RegisterConfigurationPages);
    const QString socketName = CComApplicationEntryPoint::DefaultName();
    if (line.activate) {
        // A handle other than 0 means a running client took the pattern, so this process prints
        // the handle and ends before building a client of its own.
        const long handle = CComApplicationEntryPoint::Activate(socketName, line.pattern, 2000);
        if (handle != 0) {
            std::cout << handle << "\n";
            return 0;
        }
        std::cerr << "fleetwarden-client: no client of this user answered at " << socketName.toStdString()
                  << "; starting one\n";
    }

    // The prompter and the registry are declared before the client that is given them: destruction
    // runs in reverse order, so both outlive it.
    CMessageBoxPrompter prompter;
    CClientRegistry registry;
    CFleetwardenClientApp client(prompter, registry);
    CFleetwardenClientApp::Options options;
    options.automation = line.activate || !line.host.isEmpty();
    options.automationName = socketName;
    if (!client.InitInstance(app.arguments(), options)) return 1;
    if (!line.host.isEmpty()) {
        client.ConnectToServer(line.host, line.port, line.user, QString::fromStdString(password),
                               [&client](bool connected) {
                                   if (!connected) client.OnConnect();
                               });
    }
    if (line.activate) client.ActivateFromAutomation(line.pattern.isEmpty() ? nullptr : new QString(line.pattern));
    const int rc = app.exec();
    // Must come before the check below, because the _Exit path runs no destructors that could
    // still finish the work.
    client.ExitInstance();
    if (client.CallsAbandoned()) {
        // Threads still wait on the server: the settings are written, and
        // nothing is torn down under them (a normal end would wait for the
        // workers' pool, and so for the server).
        std::cout.flush();
        // _Exit is not required to flush open streams, so both are flushed by hand.
        std::cerr.flush();
        std::_Exit(rc);
    }
    return rc;
}
