#pragma once

#include <string>
#include <vector>

// One SIP credential as the authentication dialog edits it; the apply-to
// code is the unit's (the whole unit or one end point).
struct SipCredentialRow {
    short applyTo = 0;
    std::string endPoint;
    std::string realm;
    std::string user;
    std::string password;
};

// A user agent's credentials text: entries "realm"="user":"password" joined
// by ';'. Inside quotes a backslash takes the next character literally.
struct SCredentialsText {
    std::vector<SipCredentialRow> rows;
    // False when an entry could not be read; `errorPos` is the 0-based
    // offset of the character where reading failed, and `rows` holds the
    // entries before it.
    bool ok = true;
    size_t errorPos = 0;
};
SCredentialsText ParseRealmText(const std::string& text);
// Writes the rows back, escaping '"' and '\' so the text reads back whole.
std::string FormatRealmText(const std::vector<SipCredentialRow>& rows);
