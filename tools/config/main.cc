// fleetwarden-config: edits the server's settings, its default SNMP
// preferences and its unit-type selection in a property sheet and restarts
// the service; with --user/--password-stdin it sets the login without a
// window.
#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "server/runtime/RegistryHelper.h"
#include "common/qt/DialogFit.h"
#include "common/qt/Prompter.h"
#include "tools/config/ConfigApp.h"
#include "tools/config/ConfigPages.h"

namespace {

// Run by root, the settings file and the machine key it may have created
// must stay readable by the service account.
bool HandToService() {
    if (fw::paths::GiveToServiceAccount()) return true;
    std::cerr << "fleetwarden-config: cannot give " << fw::paths::SettingsDir() << " to the account "
              << fw::paths::kServiceAccount << "\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-help" || args[0] == "-h")) {
        std::cout << kConfigUsage;
        return 0;
    }
    if (!fw::paths::InitFromArgs(args)) {
        std::cerr << "fleetwarden-config: --root needs a directory\n" << kConfigUsage;
        return 2;
    }
    CConfigCommandLine line;
    std::string bad;
    if (!ParseConfigCommandLine(args, line, bad)) {
        std::cerr << "fleetwarden-config: wrong or incomplete option \"" << bad << "\"\n" << kConfigUsage;
        return 2;
    }
    const CMFCRegistryHelper registry(kConfigServiceName, true);
    if (line.headless) {
        int rc = RunConfigCommandLine(registry, line, std::cin, std::cout, std::cerr);
        return HandToService() ? rc : 1;
    }

    fw::db::UseOdbcIni();
    QApplication app(argc, argv);
    CModalPrompter prompter;
    if (!CheckServiceKey(registry, prompter)) return 1;
    CConfiFleetwardenPropertySheet sheet(registry, prompter);
    if (fwdialog::ExecFitted(sheet) == QDialog::Accepted) {
        if (!HandToService()) return 1;
        CServiceController controller;
        OfferRestart(sheet, prompter, controller, CRestartTimings(), &sheet);
    }
    return 0;
}
