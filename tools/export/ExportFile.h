#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/db/OperatorTables.h"

// The export tool's data file and log file.
//
// Data file: little-endian; a collection count word (1 for a complete
// file), the SNMP preference records closed by a record with SNMP_PREF_ID
// -1, then the unit records closed by a record with UNIT_ID -1. Strings are
// counted: one length byte below 255, else 0xFF and a 16-bit length, else
// 0xFF 0xFFFF and a 32-bit length.

// A read past the end of the data, or a malformed string.
class CArchiveException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds the bytes of a data file.
class CArchiveWriter {
public:
    void WriteLong(int32_t value);
    void WriteString(const std::string& text);
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Reads the bytes of a data file; every read past the end throws.
class CArchiveReader {
public:
    explicit CArchiveReader(std::string bytes) : m_bytes(std::move(bytes)) {}

    int32_t ReadLong();
    // Also takes the wide form (0xFF 0xFFFE, then a counted string of UTF-16
    // units), turned into UTF-8.
    std::string ReadString();
    bool AtEnd() const { return m_at == m_bytes.size(); }
    size_t Position() const { return m_at; }

private:
    uint32_t ReadUnsigned(size_t bytes);

    std::string m_bytes;
    size_t m_at = 0;
};

// SNMP_PREF_GENERAL of the reference data source.
class CExportSnmpPrefRecordSet : public CSnmpPrefRecordSet {
public:
    explicit CExportSnmpPrefRecordSet(CDatabase* database) : CSnmpPrefRecordSet(database, "SNMP_PREF_GENERAL") {}
};

// The two columns of UNIT_IDENTITY the tool moves.
struct CExportUnitRecord {
    int32_t m_UNIT_ID = 0;
    int32_t m_UNIT_SUPPORTED = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Bool("UNIT_SUPPORTED", m_UNIT_SUPPORTED);
    }
};

class CExportUnitRecordSet : public CRecordsetOf<CExportUnitRecord> {
public:
    using CRecordsetOf::CRecordsetOf;
    std::string GetDefaultSQL() const override { return "UNIT_IDENTITY"; }
};

constexpr int32_t kTerminatorId = -1;

void SerializeSnmpPref(CArchiveWriter& archive, const CSnmpPrefRecord& record);
CSnmpPrefRecord LoadSnmpPref(CArchiveReader& archive);
void SerializeUnit(CArchiveWriter& archive, const CExportUnitRecord& record);
CExportUnitRecord LoadUnit(CArchiveReader& archive);

// The records of a data file, read whole before anything is applied.
struct CExportDataFile {
    int32_t collectionCount = 0;
    std::vector<CSnmpPrefRecord> prefs;
    std::vector<CExportUnitRecord> units;
};

// directory + name + ".dat" / directory + "FwnExport.txt": the directory is
// a plain prefix.
std::string BuildDataFileName(const std::string& directory, const std::string& appDataSourceName);
std::string BuildLogFileName(const std::string& directory);

// Replaces `path` with `bytes` through a temp file in the same folder (0600,
// synced, renamed), so a failed write leaves the old file whole. False with
// `error` set otherwise.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// The record of an import whose two data sources are being committed: the
// next run finds it when the tool was cut short between the two commits,
// and completes the import from it.
struct CImportJournal {
    std::string appDataSource;
    std::string userDataSource;
    bool keepUnits = false;
    bool keepGroups = false;
    bool snmpPrefs = false;
    bool unitsSupported = false;
    std::string data;  // the data file's bytes the import applies
};
// StateDir()/fwnexport-import.journal.
std::string ImportJournalPath();
std::string FormatImportJournal(const CImportJournal& journal);
// False with the reason when the text is no journal (cut, changed).
bool ParseImportJournal(const std::string& text, CImportJournal& journal, std::string& error);
// A data file, or a journal holding one, is never larger than this.
constexpr size_t kMaxDataFileBytes = 16u * 1024 * 1024;
// Reads a plain file (not through a link) of at most `maxBytes`; false with
// the reason otherwise.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   size_t maxBytes = kMaxDataFileBytes);

// The log: appended to, created 0600, one line per entry
// "[Mon DD YYYY - HH:MM:SS] message \n". Each entry is also copied to `echo`
// when one is set (the headless run's standard output).
class CExportLog {
public:
    CExportLog() = default;
    CExportLog(const CExportLog&) = delete;
    CExportLog& operator=(const CExportLog&) = delete;
    ~CExportLog() { Close(); }

    bool OpenForAppend(const std::string& directory);
    void SetEcho(std::ostream* echo) { m_echo = echo; }
    void WriteLog(const std::string& message);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    // Why OpenForAppend failed: "Open File <path>: Failed : <reason>".
    const std::string& Error() const { return m_error; }

    // The line for a message at the current local time.
    static std::string FormatLine(const std::string& message);

private:
    FILE* m_file = nullptr;
    std::ostream* m_echo = nullptr;
    std::string m_error;
};

// The log's lines (without their line breaks); false when it cannot be read.
bool ReadLogLines(const std::string& directory, std::vector<std::string>& lines);
