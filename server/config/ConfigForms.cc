#include "server/config/ConfigForms.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace config_form {

namespace {

void AppendText(CChunkBuffer& buffer, const std::string& text) { buffer.Append(text.data(), text.size()); }

}  // namespace

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at `at` whose character XML
// 1.0 can carry, 0 when there is none (a stray or cut byte, an overlong
// form, a surrogate, U+FFFE/U+FFFF or past U+10FFFF).
size_t CarriedSequence(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    uint32_t code;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF) return 0;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 text in the given byte order; a lone surrogate becomes U+FFFD, an
// odd last byte is dropped.
std::string FromUtf16(const std::string& bytes, size_t at, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto unit = [&](size_t i) -> uint32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    for (; at + 1 < bytes.size(); at += 2) {
        uint32_t code = unit(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            const uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                at += 2;
                continue;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace

std::string DecodeConfigText(const std::string& bytes) {
    const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return bytes.substr(3);
    if (at(0) == 0xFF && at(1) == 0xFE) return FromUtf16(bytes, 2, false);
    if (at(0) == 0xFE && at(1) == 0xFF) return FromUtf16(bytes, 2, true);
    // Without a mark: a file of lines starts with a printable ASCII
    // character, which UTF-16 writes next to a zero byte.
    if (bytes.size() >= 2 && at(0) != 0 && at(0) < 0x80 && at(1) == 0) return FromUtf16(bytes, 0, false);
    if (bytes.size() >= 2 && at(0) == 0 && at(1) != 0 && at(1) < 0x80) return FromUtf16(bytes, 0, true);
    return bytes;
}

std::string EscapeXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = CarriedSequence(text, at);
        if (length == 0) {
            out += kReplacement;  // one per byte that is no character
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\0': break;
        // Written as references: a parser turns them into blanks otherwise.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            // XML 1.0 has no way to carry the other control characters.
            if (static_cast<unsigned char>(c) < 0x20) out += kReplacement;
            else out += c;
            break;
        }
    }
    return out;
}

std::string EscapeQuotes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string StripLeadingDot(const std::string& text) {
    return !text.empty() && text[0] == '.' ? text.substr(1) : text;
}

void WriteConfigXml(const CConfigValueList& list, CChunkBuffer& buffer, bool endWanted) {
    AppendText(buffer, "<VX_Config_File VersionNumber=\"1.0\" FileId=\"ConfigFile\">\r\n");
    for (const CConfigValue& value : list) {
        std::string line = "<Object Name=\"";
        line += EscapeXml(value.GetModule().str());
        line += "_";
        line += EscapeXml(value.GetLabel().str());
        line += "\" Prefix=\"";
        line += EscapeXml(StripLeadingDot(value.GetPrefix().str()));
        line += "\" Suffix=\"";
        line += EscapeXml(StripLeadingDot(value.GetSuffix().str()));
        line += "\" Value=\"";
        line += EscapeXml(value.GetValue().str());
        line += "\"/>\r\n";
        AppendText(buffer, line);
    }
    if (endWanted) AppendText(buffer, "</VX_Config_File>\r\n");
}

void WriteConfigAssignments(const CConfigValueList& list, CChunkBuffer& buffer) {
    for (const CConfigValue& value : list) {
        AppendText(buffer, value.GetLabel().str() + "=\"" + EscapeQuotes(value.GetValue().str()) + "\"\r\n");
    }
}

void WriteConfigValues(const CConfigValueList& list, int format, CChunkBuffer& buffer, bool endWanted) {
    if (format == kAssignmentFormat)
        WriteConfigAssignments(list, buffer);
    else
        WriteConfigXml(list, buffer, endWanted);
}

std::string ConfigLine(const CConfigValue& value) {
    std::string line = value.GetModule().str();
    line += ":";
    line += value.GetExtra().str();
    line += ":";
    line += value.GetLabel().str();
    line += " : ";
    line += value.GetPrefix().str();
    line += " : ";
    line += value.GetSuffix().str();
    line += " : ";
    line += std::to_string(value.GetType());
    line += "=\"";
    line += value.GetValue().str();
    line += "\"\r\n";
    return line;
}

bool FitsLineForm(const CConfigValue& value) {
    return value.GetValue().str().find_first_of("\r\n") == std::string::npos;
}

}  // namespace config_form

// Line form reader.

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void CConfigTextParser::Parse(const CChunkBuffer& buffer, CConfigValueList& list) {
    std::string all;
    all.reserve(buffer.GetLength());
    for (size_t i = 0; i < buffer.GetChunkCount(); ++i) {
        const CByteBuffer* chunk = buffer.GetChunk(i);
        all.append(reinterpret_cast<const char*>(chunk->GetData()), chunk->GetLength());
    }
    all = config_form::DecodeConfigText(all);
    Parse(reinterpret_cast<const unsigned char*>(all.data()), all.size(), list);
}

void CConfigTextParser::Parse(const unsigned char* bytes, size_t length, CConfigValueList& list) {
    std::string line;
    line.reserve(1024);
    for (size_t i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        const char c = atEnd ? '\n' : static_cast<char>(bytes[i]);
        if (c == '\0') continue;
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        if (!line.empty() && ParseLine(line)) {
            CConfigValue value;
            value.SetModule(VxCore::CString(std::string_view(Module())));
            value.SetOid(VxCore::CString(std::string_view(Prefix() + Suffix())));
            value.SetValue(VxCore::CString(std::string_view(m_value)));
            value.SetLabel(VxCore::CString(std::string_view(Label())));
            value.SetPrefix(VxCore::CString(std::string_view(Prefix())));
            value.SetSuffix(VxCore::CString(std::string_view(Suffix())));
            value.SetType(0);
            list.push_back(value);
        }
        line.clear();
    }
}

void CConfigTextParser::BeginLine(const std::string& line) {
    for (std::string& field : m_fields) field.clear();
    m_value.clear();
    m_cursor = line.data();
    m_end = line.data() + line.size();
}

void CConfigTextParser::SkipBlanks() {
    while (m_cursor < m_end && IsBlank(*m_cursor)) ++m_cursor;
}

bool CConfigTextParser::ReadModule() {
    SkipBlanks();
    const char* start = m_cursor;
    while (m_cursor < m_end && *m_cursor != ' ' && *m_cursor != ':' && *m_cursor != '\t') ++m_cursor;
    m_fields[0].assign(start, m_cursor);
    return m_cursor < m_end;
}

bool CConfigTextParser::ReadField(std::string& field) {
    SkipBlanks();
    if (m_cursor >= m_end || *m_cursor != ':') return false;
    ++m_cursor;
    SkipBlanks();
    const char* start = m_cursor;
    while (m_cursor < m_end && *m_cursor != '\t' && *m_cursor != ' ' && *m_cursor != ':' && *m_cursor != '=')
        ++m_cursor;
    field.assign(start, m_cursor);
    return m_cursor < m_end;
}

bool CConfigTextParser::ReadValue() {
    SkipBlanks();
    if (m_cursor >= m_end || *m_cursor != '=') return false;
    const char* first = static_cast<const char*>(std::memchr(m_cursor, '"', static_cast<size_t>(m_end - m_cursor)));
    if (first == nullptr) return false;
    const char* last = m_end - 1;
    while (last > first && *last != '"') --last;
    if (last <= first) return false;
    m_value.assign(first + 1, last);
    return true;
}

bool CConfigTextParser::ParseLine(const std::string& line) {
    BeginLine(line);
    if (!ReadModule()) return false;
    for (int i = 1; i <= 5; ++i) {
        if (!ReadField(m_fields[i])) return false;
    }
    if (m_fields[2].empty() || m_fields[3].empty() || m_fields[4].empty()) return false;
    return ReadValue();
}

// Files.

bool CConfigFileStore::FileExists(const std::string& path) {
    if (!m_file.Open(path.c_str(), CWinFile::kModeRead)) return false;
    m_file.Close();
    return true;
}

bool CConfigFileStore::ReadFile(const std::string& path, CChunkBuffer& buffer) {
    if (!m_file.Open(path.c_str(), CWinFile::kModeRead)) return false;
    unsigned char block[1024];
    for (;;) {
        const std::uint32_t n = m_file.Read(block, sizeof block);
        if (n == 0) break;
        buffer.Append(block, n);
    }
    m_file.Close();
    return true;
}

bool CConfigFileStore::WriteChunks(const std::string& path,
                                   const std::vector<std::pair<const void*, size_t>>& pieces) {
    const std::string temp = path + ".tmp";
    if (!m_file.Open(temp.c_str(), CWinFile::kModeReadWrite | CWinFile::kCreate)) return false;
    bool ok = true;
    for (const auto& piece : pieces) {
        const auto* at = static_cast<const unsigned char*>(piece.first);
        size_t left = piece.second;
        while (ok && left > 0) {
            const std::uint32_t n = m_file.Write(at, static_cast<std::uint32_t>(std::min<size_t>(left, 1u << 20)));
            if (n == 0) ok = false;
            at += n;
            left -= n;
        }
    }
    ok = m_file.Flush() && ok;
    ok = m_file.Close() && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool CConfigFileStore::WriteWhole(const std::string& path, const std::string& bytes) {
    return WriteChunks(path, {{bytes.data(), bytes.size()}});
}

bool CConfigFileStore::WriteWhole(const std::string& path, const CChunkBuffer& bytes) {
    std::vector<std::pair<const void*, size_t>> pieces;
    for (size_t i = 0; i < bytes.GetChunkCount(); ++i)
        pieces.emplace_back(bytes.GetChunk(i)->GetData(), bytes.GetChunk(i)->GetLength());
    return WriteChunks(path, pieces);
}

bool CConfigFileStore::WriteConfigText(const std::string& path, const CConfigValueList& list) {
    std::string text;
    for (const CConfigValue& value : list) {
        // A line break in a value would split its line and let the rest pass
        // for a line of its own: such a value is left out.
        if (config_form::FitsLineForm(value)) text += config_form::ConfigLine(value);
    }
    return WriteWhole(path, text);
}

bool CConfigFileStore::CopyFile(const std::string& source, const std::string& destination) {
    CChunkBuffer bytes(config_form::kChunkSize);
    if (!ReadFile(source, bytes)) return false;
    return WriteWhole(destination, bytes);
}

bool CConfigFileStore::DeleteFile(const std::string& path) { return RemoveFile(path.c_str()); }
