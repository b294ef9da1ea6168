#pragma once

#include <string>
#include <vector>

#include "common/vxcore/VxString.h"
#include "server/config/WinFile.h"
#include "server/runtime/Buffers.h"
#include "server/snmp/SnmpVariable.h"

using CConfigValueList = std::vector<CConfigValue>;

// The three text forms of a unit's configuration.
//  line form:        MODULE:EXTRA:LABEL : PREFIX : SUFFIX : TYPE="VALUE"<CR><LF>
//  XML form:         <VX_Config_File ...> Object lines [</VX_Config_File>]
//  assignment form:  LABEL="VALUE with \" before quotes"<CR><LF>
namespace config_form {
constexpr int kAssignmentFormat = 1;
constexpr size_t kChunkSize = 0x20000;

// Format 1: assignment form; any other: XML form.
void WriteConfigValues(const CConfigValueList& list, int format, CChunkBuffer& buffer, bool endWanted);
void WriteConfigXml(const CConfigValueList& list, CChunkBuffer& buffer, bool endWanted);
void WriteConfigAssignments(const CConfigValueList& list, CChunkBuffer& buffer);
// One line of the line form, CR LF included.
std::string ConfigLine(const CConfigValue& value);
// A value with CR or LF would split its line: it cannot go into the line form.
bool FitsLineForm(const CConfigValue& value);

// The text as an XML 1.0 attribute value: markup characters as entities,
// tab, CR and LF as character references, a NUL dropped, and U+FFFD for each
// byte that is no UTF-8 character and for each character XML 1.0 cannot
// carry (other control characters, U+FFFE, U+FFFF).
std::string EscapeXml(const std::string& text);
// A configuration file's bytes as UTF-8: a UTF-8 mark is dropped, UTF-16
// (with a byte-order mark, or recognised by the zero byte beside its first
// ASCII character) is converted; anything else is returned as it is.
std::string DecodeConfigText(const std::string& bytes);
std::string EscapeQuotes(const std::string& text);
std::string StripLeadingDot(const std::string& text);
}  // namespace config_form

// Reader of the line form: one value per well-formed line, the others skipped.
class CConfigTextParser {
public:
    void Parse(const CChunkBuffer& buffer, CConfigValueList& list);
    void Parse(const unsigned char* bytes, size_t length, CConfigValueList& list);
    bool ParseLine(const std::string& line);

    const std::string& Module() const { return m_fields[0]; }
    const std::string& Label() const { return m_fields[2]; }
    const std::string& Prefix() const { return m_fields[3]; }
    const std::string& Suffix() const { return m_fields[4]; }
    const std::string& Value() const { return m_value; }

private:
    void BeginLine(const std::string& line);
    bool ReadModule();
    bool ReadField(std::string& field);
    bool ReadValue();
    void SkipBlanks();

    const char* m_cursor = nullptr;
    const char* m_end = nullptr;
    std::string m_fields[6];  // module, extra, label, prefix, suffix, type
    std::string m_value;
};

// Whole-file operations on the configuration files, one file at a time.
// Every write goes to a temp file in the same folder, is flushed, then
// renamed over the target, so a cut write never leaves a truncated file.
class CConfigFileStore {
public:
    bool FileExists(const std::string& path);
    // False only when the file cannot be opened.
    bool ReadFile(const std::string& path, CChunkBuffer& buffer);
    // The line form of the values that fit it.
    bool WriteConfigText(const std::string& path, const CConfigValueList& list);
    bool CopyFile(const std::string& source, const std::string& destination);
    bool DeleteFile(const std::string& path);
    // Replaces the file's content with the bytes, all or nothing.
    bool WriteWhole(const std::string& path, const std::string& bytes);
    bool WriteWhole(const std::string& path, const CChunkBuffer& bytes);

private:
    bool WriteChunks(const std::string& path, const std::vector<std::pair<const void*, size_t>>& pieces);

    CWinFile m_file;
};
