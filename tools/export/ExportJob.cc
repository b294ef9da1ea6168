/*
 * Moves SNMP preferences and supported units between an application data source and a data file,
 * and on import also clears operator tables in a user data source. An export builds all bytes in
 * memory and then replaces the file. An import reads and checks its input, changes each data
 * source inside one transaction and commits the application side first. When both sides take part,
 * a journal is written before the first commit; the next import replays it before its own work,
 * and an export refuses to run while it exists. m_log points to a log owned by RunExport or
 * RunImport, so the steps below them need one of these running.
 */
#include "tools/export/ExportJob.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths/Paths.h"

#include "server/db/Odbc.h"
#include "tools/export/ExportFile.h"

// The 16 MiB named here is kMaxDataFileBytes, so a change of that constant needs a change of this
// text.
const char* const kExportUsage =
    "usage: fwnexport [--root DIR] [--headless] -oa:APPDSN -ou:USERDSN -d:DIR [-i] [-c] [-g] [-s] [-u]\n"
    "  -oa:NAME  application data source (reference data)\n"
    "  -ou:NAME  user data source (operator data)\n"
    "  -d:DIR    prefix of the data file and the log (normally ends with /)\n"
    "  -i        import instead of export\n"
    "  -c        on import, keep the units collection\n"
    "  -g        on import, keep groups, hierarchies and filters\n"
    "  -s        include the SNMP preferences\n"
    "  -u        include the units supported\n"
    "  --headless  no window: the log goes to standard output (also the case without a display)\n"
    "A data file is read only up to 16 MiB; the log, the data file and the import journal are never\n"
    "written through a symbolic link.\n"
    "Exit code: 0 success, or an import cancelled before any table changed; 1 the job failed (see the\n"
    "log); 2 wrong command line.\n";

// Settings are stored while the arguments are walked, so after false they hold the options before
// the unknown one, which is handed back in bad. When a value option is repeated, the last one
// wins. --root is not handled here and would be reported as unknown.
bool ParseExportCommandLine(const std::vector<std::string>& args, CExportJobSettings& s, std::string& bad) {
    for (const std::string& a : args) {
        // True means the prefix matched, even with nothing after it: a bare "-d:" is accepted and
        // leaves the target as it was.
        auto value = [&a](const char* prefix, std::string& target) {
            const std::string p(prefix);
            if (a.compare(0, p.size(), p) != 0) return false;
            if (a.size() > p.size()) target = a.substr(p.size());
            return true;
        };
        if (value("-oa:", s.appDataSource) || value("-ou:", s.userDataSource) || value("-d:", s.directory)) continue;
        if (a == "-i") s.bExport = false;
        else if (a == "-c") s.keepUnits = true;
        else if (a == "-g") s.keepGroups = true;
        else if (a == "-s") s.snmpPrefs = true;
        else if (a == "-u") s.unitsSupported = true;
        else if (a == "--headless") s.headless = true;
        else {
            bad = a;
            return false;
        }
    }
    return true;
}

const char* RowStateText(IExportProgress::EText text) {
    switch (text) {
    case IExportProgress::kInProgress: return "In progress";
    case IExportProgress::kDone: return "Done";
    case IExportProgress::kFailed: return "Failed";
    case IExportProgress::kKept: return "Kept";
    }
    return "";
}

// The name ends up in the data file's name, where a '/' would change the folder, and in the
// line-based log and journal, which a line break would spoil. ';', '{' and '}' have a meaning of
// their own in ODBC connection strings. Reading bytes as unsigned lets those from 0x80 up, as in
// UTF-8 names, pass the control character test.
bool IsUsableDataSourceName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c == ';' || c == '{' || c == '}' || c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

CExportJob::CExportJob(const CExportJobSettings& settings, IExportProgress& progress, std::ostream* echo)
    : m_settings(settings), m_progress(progress), m_echo(echo) {}

namespace {

// The folder a -d prefix writes into: everything up to its last '/'.
std::string FolderOfPrefix(const std::string& prefix) {
    // "/var/out/x" gives "/var/out/", "x" gives "." and "/x" gives "/".
    const size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : prefix.substr(0, slash + 1);
}

} // namespace

// An empty result means the settings can be used; otherwise it is the message for the first
// problem found. stat follows links, so a link to a folder is accepted.
std::string CExportJob::CheckNames() const {
    if (!IsUsableDataSourceName(m_settings.appDataSource)) return "Invalid Application Database Name (ODBC)";
    if (!IsUsableDataSourceName(m_settings.userDataSource)) return "Invalid User Database Name (ODBC)";
    if (m_settings.directory.empty()) return "Invalid Directory";
    const std::string folder = FolderOfPrefix(m_settings.directory);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return "Invalid Directory: the folder " + folder + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return "Invalid Directory: " + folder + " is not a folder";
    // Creating or renaming a file in a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "Invalid Directory: the folder " + folder + " cannot be written: " + std::strerror(errno);
    }
    // Only an export is refused here: an import with neither option still has the operator tables
    // to clear.
    if (m_settings.bExport && !m_settings.snmpPrefs && !m_settings.unitsSupported) {
        return "Nothing to export: give -s (SNMP preferences), -u (units supported) or both";
    }
    return std::string();
}

// This is the list the user is asked to confirm, so it must name the same tables as the two chains
// in ClearUserTables. GROUP_UNIT_INSTANCE belongs to both groups and is listed once: with nothing
// kept the result has five names, not six.
std::vector<std::string> CExportJob::TablesToClear() const {
    std::vector<std::string> tables;
    auto add = [&tables](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (std::find(tables.begin(), tables.end(), name) == tables.end()) tables.push_back(name);
    };
    if (!m_settings.keepUnits) add({"GROUP_UNIT_INSTANCE", "UNIT_COLLECTION", "SNMP_PREF_GENERAL"});
    if (!m_settings.keepGroups) add({"GROUP_UNIT_INSTANCE", "GROUP_INSTANCE", "GROUP_INFO"});
    return tables;
}

std::string CExportJob::EndText(bool ok) const {
    // Cancelling comes first because Import returns false for it as well, and it would otherwise
    // read as a failure.
    if (m_cancelled) return "Import cancelled";
    return std::string("The ") + (m_settings.bExport ? "export" : "import") + " procedure " +
           (ok ? "was successful" : "failed");
}

void CExportJob::SetRowResult(IExportProgress::ERow row, bool ok) {
    m_progress.SetRowText(row, ok ? IExportProgress::kDone : IExportProgress::kFailed);
}

bool CExportJob::OpenDatabase(const std::string& name, CDatabase& database) {
    try {
        database.Open(name);
        m_log->WriteLog("Open Database " + name + ": Success");
        return true;
    } catch (const CDBException& e) {
        m_log->WriteLog("Open Database " + name + ": Failed : " + e.what());
    } catch (const std::bad_alloc& e) {
        m_log->WriteLog("Open Database " + name + ": Failed : " + e.what());
    }
    return false;
}

// ---- export ----------------------------------------------------------------

bool CExportJob::OpenLog(CExportLog& log) {
    if (log.OpenForAppend(m_settings.directory)) return true;
    // There is no log to write to yet, so the reason goes to standard error.
    std::cerr << "fwnexport: " << log.Error() << std::endl;
    return false;
}

// The log lives on this stack frame. m_log is set before the first step that writes to it and
// cleared before the log is destroyed.
bool CExportJob::RunExport() {
    CExportLog log;
    if (!OpenLog(log)) return false;
    log.SetEcho(m_echo);
    m_log = &log;
    m_log->WriteLog("===Begin Export===");
    // Units collection and groups have no part in an export, so their rows are shown as done and
    // their two steps taken at once. ExportTables takes the steps of the other two rows.
    SetRowResult(IExportProgress::kRowUnits, true);
    SetRowResult(IExportProgress::kRowGroups, true);
    m_progress.StepIt();
    m_progress.StepIt();
    // An export of half an import would carry the fault on; completing it
    // is the import's business.
    bool ok = RefusePendingImport() && ExportTables();
    m_log->WriteLog(ok ? "===End Export Success===" : "===End Export Failed===");
    m_log = nullptr;
    return ok;
}

namespace {

// Runs one section writer; a failure is logged with the section's prefix.
template <class Fn>
bool Section(CExportLog& log, const std::string& prefix, Fn fn) {
    // These three exception types become a log line and false; a different type passes through to
    // the caller.
    try {
        fn();
        return true;
    } catch (const CDBException& e) {
        log.WriteLog(prefix + " : Database Exception - " + e.what());
    } catch (const std::bad_alloc& e) {
        log.WriteLog(prefix + " : Memory Exception - " + e.what());
    } catch (const CArchiveException& e) {
        log.WriteLog(prefix + " : Archive Exception - " + e.what());
    }
    return false;
}

} // namespace

bool CExportJob::ExportTables() {
    // With nothing selected this succeeds without touching the data source or the file. CheckNames
    // reports the same case as an error.
    if (!m_settings.snmpPrefs && !m_settings.unitsSupported) {
        SetRowResult(IExportProgress::kRowSnmpPrefs, true);
        SetRowResult(IExportProgress::kRowUnitsSupported, true);
        m_progress.StepIt();
        m_progress.StepIt();
        return true;
    }
    CDatabase app;
    if (!OpenDatabase(m_settings.appDataSource, app)) return false;

    // The whole file is built first and replaces the old one only once
    // complete: a failed export leaves the last good file as it was.
    CArchiveWriter archive;
    // ParseDataFile accepts no other count than this 1.
    archive.WriteLong(1);
    // Both sections are written even when just one is selected. The other then consists of its
    // terminator alone, and the reader can still find its way through the file.
    bool prefsOk = Section(*m_log, "Save SNMP Preferences Failed", [&] {
        if (m_settings.snmpPrefs) {
            CExportSnmpPrefRecordSet records(&app);
            records.SetSort("SNMP_PREF_ID");  // the same rows always give the same file
            if (!records.Open()) throw CDBException("the data source is not open", "08003", 0);
            for (; !records.IsEOF(); records.MoveNext()) SerializeSnmpPref(archive, records.GetRow());
        }
        // LoadSnmpPref reads a whole record before the id can be looked at, so the terminator is a
        // full record too. For the same reason -1 cannot serve as the id of a real row.
        CSnmpPrefRecord terminator;
        terminator.m_SNMP_PREF_ID = kTerminatorId;
        SerializeSnmpPref(archive, terminator);
    });
    SetRowResult(IExportProgress::kRowSnmpPrefs, prefsOk);
    m_progress.StepIt();

    // After a failed first section this one is not run, and its row is shown as failed too.
    bool unitsOk = prefsOk && Section(*m_log, "Save Units Supported Failed", [&] {
        if (m_settings.unitsSupported) {
            CExportUnitRecordSet records(&app);
            records.SetSort("UNIT_ID");
            if (!records.Open()) throw CDBException("the data source is not open", "08003", 0);
            for (; !records.IsEOF(); records.MoveNext()) SerializeUnit(archive, records.GetRow());
        }
        CExportUnitRecord terminator;
        terminator.m_UNIT_ID = kTerminatorId;
        SerializeUnit(archive, terminator);
    });
    SetRowResult(IExportProgress::kRowUnitsSupported, unitsOk);
    m_progress.StepIt();
    app.Close();
    if (!prefsOk || !unitsOk) return false;

    const std::string path = BuildDataFileName(m_settings.directory, m_settings.appDataSource);
    std::string error;
    if (!WriteFileAtomically(path, archive.Bytes(), error)) {
        m_log->WriteLog("Open File " + path + ": Failed : " + error);
        return false;
    }
    m_log->WriteLog("Open File " + path + ": Success");
    return true;
}

// ---- import ----------------------------------------------------------------

namespace {

// Test seam: FWNEXPORT_KILL_AT names a step of the import at which the
// tool kills itself, to show what a crash there leaves.
void KillPoint(const char* step) {
    const char* at = std::getenv("FWNEXPORT_KILL_AT");
    // SIGKILL cannot be caught, so no destructor rolls back and no buffer is flushed, just as in a
    // crash. Without the variable nothing happens.
    if (at && std::strcmp(at, step) == 0) ::raise(SIGKILL);
}

} // namespace

bool CExportJob::RunImport() {
    CExportLog log;
    if (!OpenLog(log)) return false;
    log.SetEcho(m_echo);
    m_log = &log;
    m_log->WriteLog("===Import===");
    // The pending import goes first; if it cannot be completed, the new one does not start. The
    // null argument makes Import read the data file instead of a journal.
    bool ok = CompletePendingImport() && Import(nullptr);
    m_log->WriteLog(m_cancelled ? "===End Import Cancelled===" : ok ? "===End Import Success===" : "===End Import Failed===");
    m_log = nullptr;
    return ok;
}

bool CExportJob::ReadPendingJournal(CImportJournal& journal, std::string& error) const {
    std::string text;
    // The extra 65536 bytes leave room for the journal's header lines, so a data file of the full
    // permitted size still fits once it is wrapped in a journal.
    if (!ReadWholeFile(ImportJournalPath(), text, error, kMaxDataFileBytes + 65536)) return false;
    return ParseImportJournal(text, journal, error);
}

// True means no journal was found and the export may go on. Otherwise nothing is changed and the
// log gets a command that would finish the import. A journal that cannot be parsed blocks the
// export as well.
bool CExportJob::RefusePendingImport() {
    const std::string path = ImportJournalPath();
    if (::access(path.c_str(), F_OK) != 0) return true;
    CImportJournal journal;
    std::string error;
    std::string what = "An earlier import did not finish (journal " + path + ")";
    if (ReadPendingJournal(journal, error)) {
        what = "An earlier import into " + journal.appDataSource + " and " + journal.userDataSource +
               " did not finish (journal " + path + ")";
    }
    // Names that could not be read from the journal are shown as APPDSN and USERDSN. With
    // keepUnits and snmpPrefs set, the command ends in "-d:DIR -i -c -s".
    std::string command = "fwnexport -oa:" + (journal.appDataSource.empty() ? "APPDSN" : journal.appDataSource) +
                          " -ou:" + (journal.userDataSource.empty() ? "USERDSN" : journal.userDataSource) +
                          " -d:DIR -i";
    if (journal.keepUnits) command += " -c";
    if (journal.keepGroups) command += " -g";
    if (journal.snmpPrefs) command += " -s";
    if (journal.unitsSupported) command += " -u";
    m_log->WriteLog(what + ": nothing is exported. Run that import again (" + command +
                    ", DIR holding its data file) to complete it, then export");
    return false;
}

// True means that nothing was pending or that the earlier import is now complete; just then may
// the caller go on with its own.
bool CExportJob::CompletePendingImport() {
    const std::string path = ImportJournalPath();
    if (::access(path.c_str(), F_OK) != 0) return true;
    CImportJournal journal;
    std::string error;
    if (!ReadPendingJournal(journal, error)) {
        if (error.empty()) error = "it cannot be read";
        m_log->WriteLog("An earlier import did not finish and its journal " + path + " cannot be used (" + error +
                        "): nothing is changed; restore both data sources from a backup, then remove the journal");
        return false;
    }
    m_log->WriteLog("An earlier import into " + journal.appDataSource + " and " + journal.userDataSource +
                    " did not finish: completing it");
    CExportJobSettings settings;
    settings.bExport = false;
    settings.appDataSource = journal.appDataSource;
    settings.userDataSource = journal.userDataSource;
    settings.directory = m_settings.directory;
    settings.keepUnits = journal.keepUnits;
    settings.keepGroups = journal.keepGroups;
    settings.snmpPrefs = journal.snmpPrefs;
    settings.unitsSupported = journal.unitsSupported;
    CNoProgress none;
    // A second job replays the journal with the journal's own names and options, so those of the
    // current command line play no part in it. It has its own row and cancel state, reports
    // progress to nobody and borrows the log that is already open.
    CExportJob replay(settings, none);
    replay.m_log = m_log;
    // The data comes from the journal, so it does not matter whether the data file has changed
    // since. A side that was committed before is simply given the same deletes and values again.
    const bool ok = replay.Import(&journal.data);
    m_log->WriteLog(ok ? "The earlier import is complete"
                       : "The earlier import could not be completed: its journal stays for the next run");
    return ok;
}

// Gives, for example, "Committed APP: SNMP preferences, units supported". Import calls it right
// after the commit of the side it describes.
std::string CExportJob::CommittedText(bool application) const {
    std::vector<std::string> parts;
    if (application) {
        if (m_settings.snmpPrefs) parts.push_back("SNMP preferences");
        if (m_settings.unitsSupported) parts.push_back("units supported");
    } else {
        if (!m_settings.keepUnits) parts.push_back("units collection cleared");
        if (!m_settings.keepGroups) parts.push_back("groups cleared");
    }
    std::string text = "Committed " + (application ? m_settings.appDataSource : m_settings.userDataSource) + ":";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : " ") + parts[i];
    return text;
}

// A null journalData means a normal import from the data file. Otherwise this is a replay, which
// asks for no confirmation, cannot be cancelled and writes no new journal, since the one it came
// from is still there.
bool CExportJob::Import(const std::string* journalData) {
    m_rowsDone.clear();
    // The user data source takes part unless both collections are kept, and the application data
    // source takes part when at least one of -s and -u is given.
    const bool clear = !(m_settings.keepUnits && m_settings.keepGroups);
    const bool apply = m_settings.snmpPrefs || m_settings.unitsSupported;
    bool ok = true;

    if (clear) {
        // The operator's data goes: say which, and let a person say no.
        const std::vector<std::string> tables = TablesToClear();
        std::string names;
        for (const std::string& table : tables) names += (names.empty() ? "" : ", ") + table;
        m_log->WriteLog("The import clears the operator tables " + names);
        if (!journalData && !m_progress.ConfirmClear(tables)) {
            m_log->WriteLog("Import cancelled: no table was changed");
            m_cancelled = true;
            return false;
        }
    }

    // Everything is read and checked before any table changes; then the
    // clearing and the new values go in one transaction per data source.
    // With both, a journal written before the first commit lets the next
    // run complete an import cut short between the two.
    CExportDataFile file;
    std::string bytes;
    CDatabase app;
    if (apply) {
        ok = OpenDatabase(m_settings.appDataSource, app) &&
             (journalData ? ParseDataFile(*journalData, file) : ReadDataFile(file, bytes));
    }
    CDatabase user;
    if (ok && clear) ok = OpenDatabase(m_settings.userDataSource, user);

    if (ok) {
        // Declared after the two databases, so on leaving the block the transactions end while
        // their connections still exist.
        std::unique_ptr<CDbTransaction> appTransaction;
        std::unique_ptr<CDbTransaction> userTransaction;
        try {
            if (apply) appTransaction = std::make_unique<CDbTransaction>(app);
            if (clear) userTransaction = std::make_unique<CDbTransaction>(user);
        } catch (const CDBException& e) {
            m_log->WriteLog(std::string("Begin Transaction Failed : Database Exception - ") + e.what());
            ok = false;
        }
        if (ok) {
            // Called even when nothing is to be cleared: it then just marks both rows as kept and
            // does not use the unopened database.
            ok = ClearUserTables(user);
            if (apply) {
                bool prefsOk = ok && ImportSnmpPreferences(app, file);
                SetRowResult(IExportProgress::kRowSnmpPrefs, prefsOk);
                // m_rowsDone collects rows already shown as done although nothing is committed
                // yet, so that a rollback can turn them to failed.
                if (prefsOk) m_rowsDone.push_back(IExportProgress::kRowSnmpPrefs);
                m_progress.StepIt();
                bool unitsOk = prefsOk && ImportUnitsSupported(app, file);
                SetRowResult(IExportProgress::kRowUnitsSupported, unitsOk);
                if (unitsOk) m_rowsDone.push_back(IExportProgress::kRowUnitsSupported);
                m_progress.StepIt();
                ok = ok && prefsOk && unitsOk;
            } else {
                // Neither -s nor -u: the reference rows stay as they are.
                m_progress.SetRowText(IExportProgress::kRowSnmpPrefs, IExportProgress::kKept);
                m_progress.SetRowText(IExportProgress::kRowUnitsSupported, IExportProgress::kKept);
                m_progress.StepIt();
                m_progress.StepIt();
            }
        }
        const bool both = appTransaction && userTransaction;
        // The last moment a Cancel can undo everything: nothing is committed.
        if (ok && !journalData && m_progress.CancelRequested()) {
            m_cancelled = true;
            ok = false;
        }
        KillPoint("prepared");
        // Written after all changes have succeeded but before the first commit. A kill before this
        // point leaves both sources unchanged; one between the commits leaves a journal to finish
        // from. With a single transaction there is no such gap and no journal is needed.
        if (ok && both && !journalData) ok = WriteJournal(bytes);
        bool appCommitted = false;
        if (ok) {
            KillPoint("journal");
            try {
                if (appTransaction) {
                    // The flag is set only after Commit has returned. If the user side then
                    // throws, it tells the code below that half of the import is permanent and the
                    // journal must stay.
                    appTransaction->Commit();
                    appCommitted = true;
                    m_log->WriteLog(CommittedText(true));
                    KillPoint("app-committed");
                }
                if (userTransaction) {
                    userTransaction->Commit();
                    m_log->WriteLog(CommittedText(false));
                    KillPoint("user-committed");
                }
            } catch (const CDBException& e) {
                m_log->WriteLog(std::string("Commit Failed : Database Exception - ") + e.what());
                ok = false;
            }
        }
        if (!ok && (appTransaction || userTransaction)) {
            // The destructors roll back what was not committed.
            userTransaction.reset();
            appTransaction.reset();
            for (IExportProgress::ERow row : m_rowsDone) SetRowResult(row, false);
            // A failure after the first commit can only come from the second one, so both sources
            // took part and a journal exists for the next run.
            if (appCommitted) {
                m_log->WriteLog("Import not complete: " + m_settings.appDataSource + " was committed, " +
                                m_settings.userDataSource + " was not; the next run of fwnexport completes it");
            } else {
                m_log->WriteLog(m_cancelled ? "Import cancelled: rolled back, no table was changed"
                                            : "Import rolled back: no table was changed");
                // A replayed journal stays for the next run.
                if (both && !journalData) RemoveJournal();
            }
        }
        // Removed only after the last commit. While the journal exists, exports are refused and
        // the next import replays it.
        if (ok && (both || journalData)) RemoveJournal();
    }
    return ok;
}

// Stores everything a replay needs: names, options and the raw bytes of the data file. The
// directory is left out, as the replay takes its data from here.
bool CExportJob::WriteJournal(const std::string& data) {
    CImportJournal journal;
    journal.appDataSource = m_settings.appDataSource;
    journal.userDataSource = m_settings.userDataSource;
    journal.keepUnits = m_settings.keepUnits;
    journal.keepGroups = m_settings.keepGroups;
    journal.snmpPrefs = m_settings.snmpPrefs;
    journal.unitsSupported = m_settings.unitsSupported;
    journal.data = data;
    std::string error;
    // The journal holds the data file's secrets: a private folder, a 0600 file.
    if (!fw::paths::MakePrivateStateDir() ||
        !WriteFileAtomically(ImportJournalPath(), FormatImportJournal(journal), error)) {
        m_log->WriteLog("Write Journal " + ImportJournalPath() + ": Failed : " + error);
        return false;
    }
    return true;
}

void CExportJob::RemoveJournal() {
    // A missing journal is no error: a cancelled import gets here before one was written. Other
    // failures are logged but do not change the result of the import.
    if (::unlink(ImportJournalPath().c_str()) != 0 && errno != ENOENT)
        m_log->WriteLog("Remove Journal " + ImportJournalPath() + ": Failed : " + std::strerror(errno));
}

// Hands back the raw bytes beside the parsed records because WriteJournal stores them unchanged.
bool CExportJob::ReadDataFile(CExportDataFile& file, std::string& bytes) {
    const std::string path = BuildDataFileName(m_settings.directory, m_settings.appDataSource);
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        m_log->WriteLog("Open File " + path + ": Failed : " + error);
        return false;
    }
    m_log->WriteLog("Open File " + path + ": Success");
    return ParseDataFile(bytes, file);
}

bool CExportJob::ParseDataFile(const std::string& bytes, CExportDataFile& file) {
    // Parsing fails before the two import steps for these rows are reached, so their results and
    // progress steps are reported here instead.
    auto fail = [this] {
        SetRowResult(IExportProgress::kRowSnmpPrefs, false);
        SetRowResult(IExportProgress::kRowUnitsSupported, false);
        m_progress.StepIt();
        m_progress.StepIt();
        return false;
    };
    CArchiveReader archive(bytes);
    try {
        file.collectionCount = archive.ReadLong();
    } catch (const CArchiveException& e) {
        m_log->WriteLog(std::string("Load SNMP Preferences Failed : Archive Exception - ") + e.what());
        return fail();
    }
    if (file.collectionCount != 1) return fail();
    bool ok = Section(*m_log, "Load SNMP Preferences Failed", [&] {
        // Each record is loaded before its id is tested, and the terminator is not stored. If the
        // terminator is missing, the reader runs out of bytes and throws, which ends the loop.
        for (CSnmpPrefRecord r = LoadSnmpPref(archive); r.m_SNMP_PREF_ID != kTerminatorId; r = LoadSnmpPref(archive))
            file.prefs.push_back(r);
    });
    ok = ok && Section(*m_log, "Load Units Supported Failed", [&] {
        for (CExportUnitRecord r = LoadUnit(archive); r.m_UNIT_ID != kTerminatorId; r = LoadUnit(archive))
            file.units.push_back(r);
        // Bytes after the second terminator mean the content does not have the expected layout, so
        // the file is refused although its records could be read.
        if (!archive.AtEnd())
            throw CArchiveException(std::to_string(bytes.size() - archive.Position()) +
                                    " bytes follow the last section");
    });
    return ok ? true : fail();
}

bool CExportJob::DeleteTable(CDatabase& database, const char* table) {
    try {
        // Removes all rows but keeps the table. It runs inside the caller's transaction, so it can
        // still be rolled back.
        database.ExecuteSQL("DELETE FROM " + database.QuoteName(table));
        return true;
    } catch (const CDBException& e) {
        m_log->WriteLog(std::string("Delete Table ") + table + ": Failed : " + e.what());
    } catch (const std::bad_alloc& e) {
        m_log->WriteLog(std::string("Delete Table ") + table + ": Failed : " + e.what());
    }
    return false;
}

// Both chains run even if the first fails, so each row gets its own result. The SNMP_PREF_GENERAL
// cleared here is the one in the user data source, while ImportSnmpPreferences updates the one in
// the application data source.
bool CExportJob::ClearUserTables(CDatabase& user) {
    bool unitsOk = true;
    bool groupsOk = true;
    auto chain = [&](IExportProgress::ERow row, bool keep, std::initializer_list<const char*> tables) {
        if (keep) {
            m_progress.SetRowText(row, IExportProgress::kKept);
            m_progress.StepIt();
            return true;
        }
        m_progress.SetRowText(row, IExportProgress::kInProgress);
        bool ok = true;
        for (const char* table : tables) {
            // The first failed delete ends the chain; Import then rolls back the deletes that went
            // through.
            ok = DeleteTable(user, table);
            if (!ok) break;
        }
        SetRowResult(row, ok);
        if (ok) m_rowsDone.push_back(row);
        m_progress.StepIt();
        return ok;
    };
    unitsOk = chain(IExportProgress::kRowUnits, m_settings.keepUnits,
                    {"GROUP_UNIT_INSTANCE", "UNIT_COLLECTION", "SNMP_PREF_GENERAL"});
    groupsOk = chain(IExportProgress::kRowGroups, m_settings.keepGroups,
                     {"GROUP_UNIT_INSTANCE", "GROUP_INSTANCE", "GROUP_INFO"});
    // These lines report the deletes only. The commit comes later and is logged with
    // CommittedText.
    if (unitsOk) m_log->WriteLog("Units collection Success");
    if (groupsOk) m_log->WriteLog("Groups/Hierarchies/Filters Success");
    return unitsOk && groupsOk;
}

namespace {

// A file whose records, in a section that is applied, match no row at all
// was written for another set of tables: refused before it changes anything.
std::string NoMatch(const char* table) {
    return std::string("no record of the file matches a row of ") + table;
}

} // namespace

// An option that was not given counts as success. Otherwise each record is looked up by its id,
// and a row that exists gets the values from the file; the other records are passed over.
bool CExportJob::ImportSnmpPreferences(CDatabase& app, const CExportDataFile& file) {
    if (!m_settings.snmpPrefs) return true;
    return Section(*m_log, "Load SNMP Preferences Failed", [&] {
        size_t matched = 0;
        for (const CSnmpPrefRecord& record : file.prefs) {
            CExportSnmpPrefRecordSet records(&app);
            records.SetFilter(CFilter().Equal("SNMP_PREF_ID", record.m_SNMP_PREF_ID));
            if (!records.Open()) throw CDBException("the data source is not open", "08003", 0);
            bool found = !records.IsEOF();
            records.Close();
            if (!found) continue;  // rows are updated, never added
            records.SetRow(record);
            records.Update();
            ++matched;
        }
        // One match among three records is enough, but none among three throws, which Section
        // turns into false and Import into a rollback. An empty section, as written by an export
        // without -s, changes nothing and succeeds.
        if (!file.prefs.empty() && matched == 0) throw CArchiveException(NoMatch("SNMP_PREF_GENERAL"));
    });
}

// Works like ImportSnmpPreferences, but on UNIT_IDENTITY, where the tool moves just the id and the
// supported flag.
bool CExportJob::ImportUnitsSupported(CDatabase& app, const CExportDataFile& file) {
    if (!m_settings.unitsSupported) return true;
    return Section(*m_log, "Load Units Supported Failed", [&] {
        size_t matched = 0;
        for (const CExportUnitRecord& record : file.units) {
            CExportUnitRecordSet records(&app);
            records.SetFilter(CFilter().Equal("UNIT_ID", record.m_UNIT_ID));
            if (!records.Open()) throw CDBException("the data source is not open", "08003", 0);
            bool found = !records.IsEOF();
            records.Close();
            // A unit this data source does not have is skipped and not counted as matched.
            if (!found) continue;
            records.SetRow(record);
            records.Update();
            ++matched;
        }
        if (!file.units.empty() && matched == 0) throw CArchiveException(NoMatch("UNIT_IDENTITY"));
    });
}
