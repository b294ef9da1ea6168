// fwnexport: saves the SNMP preferences and the unit-type selection of the
// reference data source to a data file and restores them. With a display it
// shows its progress window; without one, or with --headless, the same job
// runs with its log on standard output.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"
#include "server/db/DataSourceSetup.h"
#include "common/qt/DialogFit.h"
#include "common/qt/Prompter.h"
#include "tools/export/ExportJob.h"
#include "tools/export/ExportWindow.h"

namespace {

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

int RunHeadless(const CExportJobSettings& settings) {
    CNoProgress progress;
    CExportJob job(settings, progress, &std::cout);
    const std::string error = job.CheckNames();
    if (!error.empty()) {
        std::cerr << "fwnexport: " << error << "\n" << kExportUsage;
        return 2;
    }
    const bool ok = settings.bExport ? job.RunExport() : job.RunImport();
    std::cout << job.EndText(ok) << "." << std::endl;
    return ok || job.WasCancelled() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-help" || args[0] == "-h")) {
        std::cout << kExportUsage;
        return 0;
    }
    if (!fw::paths::InitFromArgs(args)) {
        std::cerr << "fwnexport: --root needs a directory\n" << kExportUsage;
        return 2;
    }
    // Nothing to do is a wrong command line: the usage, in a box as well
    // when there is a display to show it on.
    if (args.empty()) {
        std::cerr << kExportUsage;
        if (HasDisplay()) {
            QApplication app(argc, argv);
            CModalPrompter prompter;
            prompter.MessageBox(nullptr, kExportUsage, kExportProgramTitle, CPrompter::kInformation, CPrompter::kOk);
        }
        return 2;
    }
    CExportJobSettings settings;
    std::string bad;
    if (!ParseExportCommandLine(args, settings, bad)) {
        std::cerr << "fwnexport: unknown option \"" << bad << "\"\n" << kExportUsage;
        return 2;
    }
    fw::db::UseOdbcIni();
    if (settings.headless || !HasDisplay()) return RunHeadless(settings);

    QApplication app(argc, argv);
    CModalPrompter prompter;
    CExportProgressDlg dialog(settings, prompter);
    fwdialog::ExecFitted(dialog);
    return dialog.GetExitCode();
}
