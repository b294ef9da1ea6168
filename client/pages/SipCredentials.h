#pragma once

#include <string>
#include <vector>

// One SIP credential as the authentication dialog edits it. Apply-to codes:
// 100 the whole unit, 200 one end point.
struct SipCredentialRow {
    short applyTo = 0;
    std::string endPoint;
    std::string realm;
    std::string user;
    std::string password;
};

constexpr short kApplyToUnit = 100;
constexpr short kApplyToEndPoint = 200;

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
