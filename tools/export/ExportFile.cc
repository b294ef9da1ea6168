/*
 * Codes SNMP preference and unit records into the bytes of a data file and back, and does the file
 * work around them: whole-file replace, bounded read, log and import journal. The coding works
 * purely in memory, so a caller encodes first and writes after, or reads the whole file and then
 * decodes it. The writer appends and the reader moves one position forward, with no field tags
 * between values, so a Serialize function and its Load partner must handle the fields in the same
 * order. Decoding errors are thrown as CArchiveException, while file and journal errors come back
 * as false.
 */
#include "tools/export/ExportFile.h"

#include "platform/paths/Paths.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Low byte first, whatever the byte order of the machine. The unsigned copy keeps the shifts well
// defined for negative values: -1 becomes FF FF FF FF, and ReadLong turns that back into -1.
void CArchiveWriter::WriteLong(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length goes first in the shortest form that fits: 5 gives 05, 300 (0x012C) gives FF 2C 01,
// and 70000 (0x11170) gives FF FF FF 70 11 01 00. The text follows as raw bytes without a
// terminator.
void CArchiveWriter::WriteString(const std::string& text) {
    const size_t n = text.size();
    auto put = [this](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    if (n < 0xFF) {
        put(static_cast<uint32_t>(n), 1);
    } else if (n < 0xFFFE) {
        // This form stops below 0xFFFE because ReadString takes FFFE after FF as the mark of a
        // wide string; a text of 65534 bytes therefore needs the four-byte form.
        put(0xFF, 1);
        put(static_cast<uint32_t>(n), 2);
    } else {
        put(0xFF, 1);
        put(0xFFFF, 2);
        put(static_cast<uint32_t>(n), 4);
    }
    m_bytes += text;
}

uint32_t CArchiveReader::ReadUnsigned(size_t bytes) {
    // m_at never passes the size, so the subtraction cannot wrap. A failed read throws before the
    // position moves.
    if (m_bytes.size() - m_at < bytes) throw CArchiveException("the file ends early at byte " + std::to_string(m_at));
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
    m_at += bytes;
    return v;
}

int32_t CArchiveReader::ReadLong() {
    return static_cast<int32_t>(ReadUnsigned(4));
}

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string CArchiveReader::ReadString() {
    // The length widens step by step: FF leads to a 16-bit value, where FFFF leads on to a 32-bit
    // one, and FFFE marks a wide string whose own length starts again with one byte.
    uint32_t n = ReadUnsigned(1);
    bool wide = false;
    if (n == 0xFF) {
        n = ReadUnsigned(2);
        if (n == 0xFFFE) {
            wide = true;
            n = ReadUnsigned(1);
            if (n == 0xFF) {
                n = ReadUnsigned(2);
                if (n == 0xFFFF) n = ReadUnsigned(4);
            }
        } else if (n == 0xFFFF) {
            n = ReadUnsigned(4);
        }
    }
    const size_t unitBytes = wide ? 2 : 1;
    // Dividing the bytes left, instead of multiplying n, keeps a huge length from overflowing:
    // with 7 bytes left, a wide string can have 3 units at most. A false length is refused before
    // any text is copied.
    if (n > (m_bytes.size() - m_at) / unitBytes)
        throw CArchiveException("a string of " + std::to_string(n) + " characters runs past the end at byte " +
                                std::to_string(m_at));
    if (!wide) {
        std::string text = m_bytes.substr(m_at, n);
        m_at += n;
        return text;
    }
    std::string text;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t unit = ReadUnsigned(2);
        // n counts 16-bit units, not characters, hence the extra ++i for the second half of a
        // pair. A high surrogate that is the last unit has no partner and falls through to the
        // test below, which refuses it.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < n) {
            uint32_t low = ReadUnsigned(2);
            ++i;
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four UTF-8
                // bytes.
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            throw CArchiveException("a wide string holds a broken surrogate pair");
        }
        if (unit >= 0xD800 && unit < 0xE000) throw CArchiveException("a wide string holds a broken surrogate pair");
        AppendUtf8(text, unit);
    }
    return text;
}

// This order is the file format. A field moved, added or dropped here needs the same change in
// LoadSnmpPref, and data files written earlier would then be misread.
void SerializeSnmpPref(CArchiveWriter& a, const CSnmpPrefRecord& r) {
    a.WriteLong(r.m_SNMP_PREF_ID);
    a.WriteLong(r.m_REMOTE_PORT);
    a.WriteLong(r.m_SNMP_VERSION);
    a.WriteLong(r.m_TIMEOUT);
    a.WriteLong(r.m_RETRIES);
    a.WriteString(r.m_COMMUNITY_NAME);
    a.WriteLong(r.m_MAX_REPETITION);
    a.WriteLong(r.m_NON_REPETEARS);
    a.WriteString(r.m_SECURITY_NAME);
    a.WriteString(r.m_CONTEXT_NAME);
    a.WriteLong(r.m_AUTH_PROTOCOL);
    a.WriteString(r.m_AUTH_PASSWORD);
    a.WriteLong(r.m_PRIV_PROTOCOL);
    a.WriteString(r.m_PRIV_PASSWORD);
    a.WriteLong(r.m_SECURITY_LEVEL);
}

CSnmpPrefRecord LoadSnmpPref(CArchiveReader& a) {
    CSnmpPrefRecord r;
    r.m_SNMP_PREF_ID = a.ReadLong();
    r.m_REMOTE_PORT = a.ReadLong();
    r.m_SNMP_VERSION = a.ReadLong();
    r.m_TIMEOUT = a.ReadLong();
    r.m_RETRIES = a.ReadLong();
    r.m_COMMUNITY_NAME = a.ReadString();
    r.m_MAX_REPETITION = a.ReadLong();
    r.m_NON_REPETEARS = a.ReadLong();
    r.m_SECURITY_NAME = a.ReadString();
    r.m_CONTEXT_NAME = a.ReadString();
    r.m_AUTH_PROTOCOL = a.ReadLong();
    r.m_AUTH_PASSWORD = a.ReadString();
    r.m_PRIV_PROTOCOL = a.ReadLong();
    r.m_PRIV_PASSWORD = a.ReadString();
    r.m_SECURITY_LEVEL = a.ReadLong();
    return r;
}

void SerializeUnit(CArchiveWriter& a, const CExportUnitRecord& r) {
    a.WriteLong(r.m_UNIT_ID);
    a.WriteLong(r.m_UNIT_SUPPORTED);
}

CExportUnitRecord LoadUnit(CArchiveReader& a) {
    CExportUnitRecord r;
    r.m_UNIT_ID = a.ReadLong();
    r.m_UNIT_SUPPORTED = a.ReadLong();
    return r;
}

std::string BuildDataFileName(const std::string& directory, const std::string& appDataSourceName) {
    return directory + appDataSourceName + ".dat";
}

std::string BuildLogFileName(const std::string& directory) {
    return directory + "FwnExport.txt";
}

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    // The rename would replace a planted link, not follow it; it is refused
    // all the same, so the operator learns of it.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error = "it is a symbolic link";
        return false;
    }
    // The temp file sits in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the X's in place, so temp holds the real name from here on.
    std::string temp = FolderOf(path) + "/.fwnexport.XXXXXX";
    int fd = ::mkstemp(temp.data());  // 0600
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // write may take only part of the data, so the loop goes on from done until all is taken.
    // Empty input gives an empty file.
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    if (!ok) error = std::strerror(errno);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // close stands first in the condition so the descriptor is released after an earlier failure
    // too, whose message is then kept.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    // This asks about the open descriptor, not the path, so the answer holds for the very file
    // that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "it is not a plain file";
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = "it holds " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(maxBytes) +
                " this tool reads";
        ::close(fd);
        return false;
    }
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (text.size() + static_cast<size_t>(n) > maxBytes) {
            error = "it holds more than the " + std::to_string(maxBytes) + " bytes this tool reads";
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    bytes = std::move(text);
    return true;
}

bool CExportLog::OpenForAppend(const std::string& directory) {
    Close();
    m_error.clear();
    const std::string path = BuildLogFileName(directory);
    // A link planted at the fixed name would have log lines appended to
    // whatever it points at.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "Open File " + path + ": Failed : " + (errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        return false;
    }
    m_file = ::fdopen(fd, "a");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    return true;
}

std::string CExportLog::FormatLine(const std::string& message) {
    // English month names whatever the locale.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s %02d %04d - %02d:%02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return "[" + std::string(stamp) + "] " + message + " \n";
}

void CExportLog::WriteLog(const std::string& message) {
    std::string line = FormatLine(message);
    // Without an open file the entry goes to the echo alone, and with neither it is dropped.
    // Flushing each entry keeps the lines written so far when the process is killed.
    if (m_file) {
        std::fputs(line.c_str(), m_file);
        std::fflush(m_file);
    }
    if (m_echo) {
        *m_echo << line;
        m_echo->flush();
    }
}

void CExportLog::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool ReadLogLines(const std::string& directory, std::vector<std::string>& lines) {
    std::ifstream in(BuildLogFileName(directory));
    if (!in) return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

namespace {

const char kJournalHead[] = "fwnexport import journal 1\n";

} // namespace

std::string ImportJournalPath() {
    return fw::paths::StateDir() + "/fwnexport-import.journal";
}

std::string FormatImportJournal(const CImportJournal& j) {
    // The data comes last and behind its length because it may hold line breaks itself. With
    // keepUnits and snmpPrefs set the third line is "options=cs"; with no option set it is
    // "options=".
    std::string text = kJournalHead;
    text += "app=" + j.appDataSource + "\n";
    text += "user=" + j.userDataSource + "\n";
    text += std::string("options=") + (j.keepUnits ? "c" : "") + (j.keepGroups ? "g" : "") + (j.snmpPrefs ? "s" : "") +
            (j.unitsSupported ? "u" : "") + "\n";
    text += "data=" + std::to_string(j.data.size()) + "\n";
    text += j.data;
    return text;
}

bool ParseImportJournal(const std::string& text, CImportJournal& j, std::string& error) {
    size_t at = 0;
    // Takes one "key=value" line at the current position and moves past it. A mismatch moves
    // nothing, so the lines must come in the order FormatImportJournal writes them.
    auto line = [&](const char* key, std::string& value) {
        const std::string prefix = std::string(key) + "=";
        const size_t end = text.find('\n', at);
        if (end == std::string::npos || text.compare(at, prefix.size(), prefix) != 0) return false;
        value = text.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
        return true;
    };
    error = "not a journal of this tool";
    if (text.compare(0, sizeof kJournalHead - 1, kJournalHead) != 0) return false;
    at = sizeof kJournalHead - 1;
    std::string options, length;
    // Fields are filled as they are read: a journal cut inside its data still yields names and
    // options, which RefusePendingImport uses for its message.
    if (!line("app", j.appDataSource) || !line("user", j.userDataSource) || !line("options", options) ||
        !line("data", length))
        return false;
    // The limit of 12 digits keeps stoull below from throwing on a number out of range.
    if (options.find_first_not_of("cgsu") != std::string::npos || length.empty() ||
        length.find_first_not_of("0123456789") != std::string::npos || length.size() > 12)
        return false;
    j.keepUnits = options.find('c') != std::string::npos;
    j.keepGroups = options.find('g') != std::string::npos;
    j.snmpPrefs = options.find('s') != std::string::npos;
    j.unitsSupported = options.find('u') != std::string::npos;
    // Here the position is the first data byte: with "data=100" and 80 bytes left the journal was
    // cut, and no data is handed on.
    if (text.size() - at != std::stoull(length)) {
        error = "the journal is cut or has grown";
        return false;
    }
    j.data = text.substr(at);
    return true;
}
