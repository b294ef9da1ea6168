// Display getters of the signalling and telephony holders that do not follow
// one member's rule, and the H.323 alias text.
#include <stdexcept>

#include "client/model/GroupHolders.h"
#include "client/model/ValueCodes.h"

namespace {

// Puts the second term before the first: with strIdTerm1 "b" and strIdTerm2 "a" the text is "ab".
// The first operand is made a std::string because two plain character pointers cannot be added.
template <class H>
std::string EndPointText(const H& holder)
{
    std::string text;
    if (holder.IsLoaded(text)) {
        const auto& data = holder.GetStruct();
        text = std::string(IdlText(data.strIdTerm2)) + IdlText(data.strIdTerm1);
    }
    return text;
}

// For "  ab " the first character kept is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are
// taken. A text of blanks only has no such position, and substr would throw on npos, hence the
// early return.
std::string Trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Throws std::invalid_argument, so a caller that joins text typed by the operator must be ready to
// catch it.
void RefuseSeparators(const std::string& part)
{
    if (part.find_first_of(";=") != std::string::npos) {
        throw std::invalid_argument("H.323 alias type or alias \"" + part +
                                    "\" holds \";\" or \"=\": the alias text could not be read back");
    }
}

}  // namespace

std::string CMgcpEndPoint::GetEndPointText() const
{
    return EndPointText(*this);
}

std::string CNcsEndPoint::GetEndPointText() const
{
    return EndPointText(*this);
}

std::string CFxoGatewayGeneralDial::GetPrefixText() const
{
    std::string text;
    if (IsLoaded(text)) {
        text = IdlText(m_data.strPrefix);
        if (text.empty()) {
            text = "<none>";
        }
    }
    return text;
}

// Needs no holder, so a mode can be labelled before it is stored in one; GetPermissionModeText
// uses it for the stored mode.
std::string CFxoNetworkPermission::PermissionModeToText(long mode)
{
    return codes::kFxoPermissionMode.Label(mode);
}

std::string CFxoNetworkPermission::GetPermissionModeText() const
{
    std::string text;
    if (IsLoaded(text)) {
        text = PermissionModeToText(m_data.lPermissionMode);
    }
    return text;
}

std::string CFxoNetworkPermission::GetRedirectToAddressText() const
{
    std::string text;
    if (IsLoaded(text)) {
        if (m_data.lPermissionMode <= 0) {
            text = "<none>";
        } else if (m_data.bRedirectEnable) {
            text = IdlText(m_data.strRedirectToAddress);
        } else {
            text = "Disabled (IP dial tone)";
        }
    }
    return text;
}

// The text from IsLoaded is thrown away, as a number cannot carry it. A result of 0 therefore
// stands for data not loaded as well as for a stored 0.
unsigned short CSipALG::GetListenPort() const
{
    std::string scratch;
    return IsLoaded(scratch) ? m_data.usListenPort : 0;
}

// These strings are built during static initialisation, so GetPrefixChoices must not be called
// from the initialiser of a static object in another source file.
const std::string CSipUA_v2::s_strPrefixNone = "<none>";
const std::string CSipUA_v2::s_strPrefixCcAc = "CC+AC";

std::vector<std::string> CSipUA_v2::GetPrefixChoices()
{
    return {s_strPrefixNone, s_strPrefixCcAc};
}

// Blanks are cut at the ends of the entry, not around "=". The first "=" divides: "a=1" gives type
// "a" and alias "1", while "a" alone is a type with an empty alias. Null reads as an empty entry.
void CH323Aliases::SplitAliasEntry(const char* entry, std::string& type, std::string& alias)
{
    const std::string trimmed = Trimmed(entry != nullptr ? entry : "");
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) {
        type = trimmed;
        alias.clear();
    } else {
        type = trimmed.substr(0, equals);
        alias = trimmed.substr(equals + 1);
    }
}

// Divides at the first ";" only: "a=1;b=2" gives a, 1, b, 2, and ";b=2" leaves the first pair
// empty. The outputs are cleared before `text` is copied, so `text` must not point into one of
// them.
void CH323Aliases::SplitAliases(const char* text, std::string& type1, std::string& alias1, std::string& type2,
                                std::string& alias2)
{
    type1.clear();
    alias1.clear();
    type2.clear();
    alias2.clear();
    const std::string whole = text != nullptr ? text : "";
    const size_t semicolon = whole.find(';');
    if (semicolon == std::string::npos) {
        SplitAliasEntry(whole.c_str(), type1, alias1);
        return;
    }
    if (semicolon > 0) {
        SplitAliasEntry(whole.substr(0, semicolon).c_str(), type1, alias1);
    }
    SplitAliasEntry(whole.substr(semicolon + 1).c_str(), type2, alias2);
}

// Writes the form SplitAliasEntry reads. Both parts are checked before anything is built, and an
// empty alias leaves out the "=" too.
std::string CH323Aliases::JoinAliasEntry(const std::string& type, const std::string& alias)
{
    RefuseSeparators(type);
    RefuseSeparators(alias);
    return alias.empty() ? type : type + "=" + alias;
}

std::string CH323Aliases::JoinAliases(const std::string& type1, const std::string& alias1, const std::string& type2,
                                      const std::string& alias2)
{
    // Both entries are built, and so checked, before they are joined; a refused second entry
    // leaves no half-made text. The ";" is written only between two entries that are not empty.
    std::string text = JoinAliasEntry(type1, alias1);
    const std::string second = JoinAliasEntry(type2, alias2);
    if (!second.empty()) {
        if (!text.empty()) {
            text += ";";
        }
        text += second;
    }
    return text;
}

namespace {

// Common path of the two getters below, which differ only in the member they pass. When the holder
// is not loaded, all four outputs receive the text IsLoaded supplied and `text` is not parsed.
void AliasEntries(const CH323Aliases& holder, const char* text, std::string& type1, std::string& alias1,
                  std::string& type2, std::string& alias2)
{
    std::string placeholder;
    if (!holder.IsLoaded(placeholder)) {
        type1 = alias1 = type2 = alias2 = placeholder;
        return;
    }
    CH323Aliases::SplitAliases(text, type1, alias1, type2, alias2);
    // Runs after the split, so each of the four parts is passed through GetTextOrEmpty by itself
    // and not the alias text as a whole.
    for (std::string* part : {&type1, &alias1, &type2, &alias2}) {
        *part = CUnitData::GetTextOrEmpty(*part);
    }
}

}  // namespace

void CH323Aliases::GetCurrentAliasEntries(std::string& type1, std::string& alias1, std::string& type2,
                                          std::string& alias2) const
{
    AliasEntries(*this, IdlText(m_data.strCurrentAliases), type1, alias1, type2, alias2);
}

void CH323Aliases::GetAliasEntries(std::string& type1, std::string& alias1, std::string& type2,
                                   std::string& alias2) const
{
    AliasEntries(*this, IdlText(m_data.strAliases), type1, alias1, type2, alias2);
}

std::string CDialMapRule_v2::GetRemDigitCountText() const
{
    std::string text;
    if (IsLoaded(text)) {
        // The count matters only while removal is enabled: a stored 3 with the flag off shows as
        // "0". The cast fixes which std::to_string overload is used, whatever type the IDL mapping
        // gives the member.
        text = m_data.bRemDigitEnable ? std::to_string(static_cast<long>(m_data.lRemDigitCount)) : "0";
    }
    return text;
}
