/*
 * Converts between a credentials text and rows of realm, user and password. An entry has the form
 * "realm"="user":"password", and semicolons separate the entries. Parsing runs a small reader over
 * the text and stops at the first error, keeping the entries completed before it; formatting
 * writes the same form, so its output can be parsed back.
 */
#include "client/pages/SipCredentials.h"

namespace {

// Refers to the text without copying it, so the text has to outlive the reader. Only the first
// failure is recorded.
struct CReader {
    const std::string& text;
    size_t pos = 0;
    bool error = false;
    size_t errorPos = 0;

    void Fail(size_t at)
    {
        if (!error) {
            error = true;
            errorPos = at;
        }
    }
    void SkipBlanks()
    {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
    }
    std::string Quoted()
    {
        SkipBlanks();
        if (pos >= text.size() || text[pos] != '"') {
            Fail(pos);
            return {};
        }
        const size_t open = pos++;
        std::string value;
        while (pos < text.size() && text[pos] != '"') {
            // A backslash makes the next character literal, so an escaped quote doesn't end the
            // value. Quote adds these backslashes when writing.
            if (text[pos] == '\\' && pos + 1 < text.size()) {
                ++pos;
            }
            value += text[pos++];
        }
        if (pos >= text.size()) {
            // A missing closing quote is reported where the value opened, not at the end of the
            // text.
            Fail(open);
            return {};
        }
        ++pos;
        return value;
    }
    void Expect(char c)
    {
        SkipBlanks();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
        } else {
            Fail(pos);
        }
    }
};

std::string Quote(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

} // namespace

SCredentialsText ParseRealmText(const std::string& text)
{
    SCredentialsText result;
    CReader r{text};
    // Blanks after the last entry end the text like its end.
    for (r.SkipBlanks(); r.pos < text.size() && !r.error; r.SkipBlanks()) {
        SipCredentialRow row;
        row.realm = r.Quoted();
        if (!r.error) {
            r.Expect('=');
        }
        if (!r.error) {
            row.user = r.Quoted();
        }
        if (!r.error) {
            r.Expect(':');
        }
        if (!r.error) {
            row.password = r.Quoted();
        }
        if (r.error) {
            break;
        }
        r.SkipBlanks();
        // A semicolon may also follow the last entry. Anything else fails before the row is
        // stored: in "r"="u":"p" x the error position is 12 and no row is kept.
        if (r.pos < text.size()) {
            if (text[r.pos] != ';') {
                r.Fail(r.pos);
                break;
            }
            ++r.pos;
        }
        result.rows.push_back(std::move(row));
    }
    result.ok = !r.error;
    result.errorPos = r.errorPos;
    return result;
}

std::string FormatRealmText(const std::vector<SipCredentialRow>& rows)
{
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        text += Quote(rows[i].realm) + '=' + Quote(rows[i].user) + ':' + Quote(rows[i].password);
    }
    return text;
}
