#pragma once

#include <ostream>
#include <string>
#include <vector>

class CDatabase;
class CExportLog;
struct CExportDataFile;
struct CImportJournal;

// What one run of the export tool does, from its command line.
struct CExportJobSettings {
    bool bExport = true;
    std::string appDataSource;   // -oa:
    std::string userDataSource;  // -ou:
    std::string directory;       // -d:
    bool keepUnits = false;      // -c
    bool keepGroups = false;     // -g
    bool snmpPrefs = false;      // -s
    bool unitsSupported = false; // -u
    bool headless = false;       // --headless
};

extern const char* const kExportUsage;

// Options match exactly ("-c", not "-cg"); the value options take the rest of
// the argument after their prefix, and one with nothing after it is ignored.
// False with the offending argument in `bad` for anything else.
bool ParseExportCommandLine(const std::vector<std::string>& args, CExportJobSettings& settings, std::string& bad);

// Where the job reports: the progress window, or nothing when headless.
class IExportProgress {
public:
    enum ERow { kRowUnits = 1005, kRowGroups = 1006, kRowSnmpPrefs = 1007, kRowUnitsSupported = 1008 };
    enum EText { kInProgress = 1, kDone = 2, kFailed = 3, kKept = 4 };

    virtual ~IExportProgress() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetRowText(ERow row, EText text) = 0;
    virtual void StepIt() = 0;
    // Asked before an import clears operator tables (named in order); false
    // stops the import before anything changes. Without a person to ask:
    // yes.
    virtual bool ConfirmClear(const std::vector<std::string>& tables) {
        (void)tables;
        return true;
    }
    // Asked once more just before an import commits: true rolls it back.
    virtual bool CancelRequested() { return false; }
};

// Progress reported nowhere: the headless run, a journal being completed.
class CNoProgress : public IExportProgress {
public:
    void SetTitle(const std::string&) override {}
    void SetRowText(ERow, EText) override {}
    void StepIt() override {}
};

// "In progress", "Done", "Failed", "Kept".
const char* RowStateText(IExportProgress::EText text);

class CExportJob {
public:
    CExportJob(const CExportJobSettings& settings, IExportProgress& progress, std::ostream* echo = nullptr);

    // "" when the names, the directory and the sections make a job, else the
    // error text ("Invalid Application Database Name (ODBC)", ...): a
    // directory whose folder is missing names it and why; an export with
    // neither -s nor -u would write nothing.
    std::string CheckNames() const;
    // The operator tables an import clears, in the order it clears them.
    std::vector<std::string> TablesToClear() const;

    bool RunExport();
    bool RunImport();
    // "The export procedure was successful", "The import procedure failed",
    // "Import cancelled"...
    std::string EndText(bool ok) const;
    // The operator declined the clearing or cancelled the run: nothing changed.
    bool WasCancelled() const { return m_cancelled; }

private:
    void SetRowResult(IExportProgress::ERow row, bool ok);
    bool OpenDatabase(const std::string& name, CDatabase& database);
    bool ExportTables();
    // Completes an import an earlier run left half-committed (its journal);
    // true when there was none or it is now complete.
    bool CompletePendingImport();
    // An export with an import's journal pending: says what to run; false.
    bool RefusePendingImport();
    bool ReadPendingJournal(CImportJournal& journal, std::string& error) const;
    // Opens the log; a failure goes to standard error.
    bool OpenLog(CExportLog& log);
    // The import itself; `journalData`: the data file's bytes of a journal
    // being completed, instead of the data file.
    bool Import(const std::string* journalData);
    bool WriteJournal(const std::string& data);
    void RemoveJournal();
    // "Committed <data source>: <what>" for the application or user side.
    std::string CommittedText(bool application) const;
    bool ReadDataFile(CExportDataFile& file, std::string& bytes);
    bool ParseDataFile(const std::string& bytes, CExportDataFile& file);
    bool ClearUserTables(CDatabase& user);
    bool DeleteTable(CDatabase& database, const char* table);
    bool ImportSnmpPreferences(CDatabase& app, const CExportDataFile& file);
    bool ImportUnitsSupported(CDatabase& app, const CExportDataFile& file);

    const CExportJobSettings& m_settings;
    IExportProgress& m_progress;
    std::ostream* m_echo;
    CExportLog* m_log = nullptr;
    std::vector<IExportProgress::ERow> m_rowsDone;
    bool m_cancelled = false;
};

// Whether a data-source name can go into "DSN=<name>" and a file name: no
// ';', '{', '}', '/', control character, and not empty.
bool IsUsableDataSourceName(const std::string& name);
