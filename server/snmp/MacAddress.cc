/*
 * Finds the MAC address of a device's first Ethernet interface over SNMP and uses it to tell
 * whether the expected unit answers. ReadMacAddress walks the ifPhysAddress and ifType columns
 * together and can also return the index of the row it found. With that index, CheckCells names
 * the two cells to read directly, and CellsProve checks the reply to them without another walk.
 * Keys are upper-case hexadecimal digits without separators, the form that FormatMacKey makes and
 * the comparisons rely on.
 */
#include "server/snmp/MacAddress.h"

#include <string_view>

#include "server/snmp/SnmpRequest.h"
#include "server/snmp/SnmpWalkRequest.h"
#include "server/runtime/ResultNumbers.h"

namespace {
constexpr const char* kIfPhysAddress = ".1.3.6.1.2.1.2.2.1.6";
constexpr const char* kIfType = ".1.3.6.1.2.1.2.2.1.3";
constexpr size_t kMacOctets = 6;
constexpr uint32_t kCodeNoMac = 15102;
} // namespace

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

// The address octets of the first two results (ifPhysAddress, then ifType)
// when they show an Ethernet interface.
bool EthernetOctets(const SnmpRequest& request, std::string& octets)
{
    const CSnmpVariableList& results = request.Results();
    if (results.size() < 2 || !request.GetResultOctets(0, octets) || octets.size() != kMacOctets)
        return false;
    // Sizes first: most texts differ there.
    const std::string_view type = results[1].ValueRef().str();
    // The type can come as its name or as its bare number; both texts mean Ethernet.
    return type == "ethernet-csmacd" || type == "6";
}

// Whether `key` is the key FormatMacKey makes of `octets`, without making it.
bool KeyOfOctets(const std::string& octets, const std::string& key)
{
    if (key.size() != octets.size() * 2)
        return false;
    for (size_t i = 0; i < octets.size(); ++i) {
        // Unsigned, because a negative char would index outside kHexDigits.
        const auto b = static_cast<unsigned char>(octets[i]);
        if (key[2 * i] != kHexDigits[b >> 4] || key[2 * i + 1] != kHexDigits[b & 0x0F])
            return false;
    }
    return true;
}
} // namespace

// `key` is left untouched when the results show no Ethernet interface.
bool CSnmpMacAddressReader::EthernetKey(const SnmpRequest& request, std::string& key)
{
    std::string octets;
    if (!EthernetOctets(request, octets))
        return false;
    key = FormatMacKey(octets).str();
    return true;
}

// Two digits per octet, high half first: the octet 0x1B gives 1 and then B. It takes any length;
// callers here have checked for six octets.
VxCore::CString FormatMacKey(const std::string& octets)
{
    std::string key;
    key.reserve(octets.size() * 2);
    for (unsigned char b : octets) {
        key += kHexDigits[b >> 4];
        key += kHexDigits[b & 0x0F];
    }
    return VxCore::CString(std::string_view(key));
}

bool IsValidMacKey(const char* text)
{
    if (text == nullptr)
        return false;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        char c = text[i];
        // The length is tested first, so a long text is refused at its 13th character. Lower-case
        // digits and separators are refused too: 001B2C3D4E5F passes, 00:1B:2C:3D:4E:5F does not.
        if (i >= kMacOctets * 2 || !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return i == kMacOctets * 2;
}

CResult CSnmpMacAddressReader::ReadMacAddress(const VxCore::CString& address,
                                              const CSnmpPreferences& prefs, bool singleTry,
                                              VxCore::CString& macKey)
{
    return ReadMacAddress(address, prefs, singleTry, macKey, nullptr, nullptr);
}

// `macKey` and `index` are written only when an Ethernet interface is found; `index` may be null.
CResult CSnmpMacAddressReader::ReadMacAddress(const VxCore::CString& address,
                                              const CSnmpPreferences& prefs, bool singleTry,
                                              VxCore::CString& macKey, SnmpSession* shared,
                                              std::vector<oid>* index)
{
    SnmpSimpleRequest request(shared);
    CSnmpPreferenceRules::ApplyToRequest(singleTry, address.GetText(), prefs, request);
    std::vector<oid> bases[2];
    SnmpRequest::ParseOid(kIfPhysAddress, bases[0]);
    SnmpRequest::ParseOid(kIfType, bases[1]);
    // Starts at the columns themselves, so the first names returned must already lie beyond them.
    std::vector<oid> last[2] = {bases[0], bases[1]};
    CSnmpVariableList list{CSnmpVariable(kIfPhysAddress, 0), CSnmpVariable(kIfType, 0)};

    // The bound ends the search on a device with a very long interface table, even if each reply
    // moves forward.
    for (size_t round = 0; round < kMaxInterfaces; ++round) {
        CResult result = request.GetNext(list);
        // Tested before the general failure, so that running out of data is reported as no address
        // found.
        if (SnmpWalkRequest::IsEndOfData(result))
            return CResult::Error(kCodeNoMac);
        if (result.IsFailure())
            return result;
        const CSnmpVariableList& returned = request.Results();
        if (returned.size() < 2)
            return CResult::Error(kCodeNoMac);
        for (size_t i = 0; i < 2; ++i) {
            std::vector<oid> name;
            // Leaving the column, or an agent that does not move forward,
            // ends the search.
            if (!CSnmpOid::Parse(returned[i].OidRef(), name) || !CSnmpOid::IsBelow(bases[i], name) ||
                CSnmpOid::Compare(name, last[i]) <= 0)
                return CResult::Error(kCodeNoMac);
            // Kept for the next round's order check, and the source of the row index on a match.
            last[i] = std::move(name);
        }
        std::string key;
        if (EthernetKey(request, key)) {
            macKey = VxCore::CString(std::string_view(key));
            // What follows the column is the row index: .1.3.6.1.2.1.2.2.1.6.3 has 11 numbers, the
            // column 10, which leaves 3.
            if (index != nullptr)
                index->assign(last[0].begin() + static_cast<long>(bases[0].size()), last[0].end());
            return CResult();
        }
        // The names just returned are the next starting points, so each round moves on one entry
        // in both columns.
        list = CSnmpVariableList{CSnmpVariable(returned[0].OidRef().GetText(), 0),
                                 CSnmpVariable(returned[1].OidRef().GetText(), 0)};
    }
    return CResult::Error(kCodeNoMac);
}

CResult CSnmpMacAddressReader::CheckMacAddress(const VxCore::CString& address,
                                               const CSnmpPreferences& prefs, bool singleTry,
                                               const std::string& expectedKey)
{
    return CheckMacAddress(address, prefs, singleTry, expectedKey, nullptr, nullptr);
}

// A failed read is returned as it is; only an address that was read and differs gives
// kOtherUnitAnswers. `index` is then already filled from the other unit's table, so use it only
// after a success.
CResult CSnmpMacAddressReader::CheckMacAddress(const VxCore::CString& address,
                                               const CSnmpPreferences& prefs, bool singleTry,
                                               const std::string& expectedKey,
                                               SnmpSession* shared, std::vector<oid>* index)
{
    VxCore::CString mac;
    CResult result = ReadMacAddress(address, prefs, singleTry, mac, shared, index);
    if (result.IsSuccess() && mac.str() != expectedKey)
        return CResult::Error(fw::result::kOtherUnitAnswers);
    return result;
}

// The suffix is appended directly to the column, so its text has to begin with a dot: index 3
// gives .1.3.6.1.2.1.2.2.1.6.3 and .1.3.6.1.2.1.2.2.1.3.3.
CSnmpVariableList CSnmpMacAddressReader::CheckCells(const std::vector<oid>& index)
{
    VxCore::CString suffix = CSnmpOid::ToText(index);
    return CSnmpVariableList{CSnmpVariable((std::string(kIfPhysAddress) + suffix.str()).c_str(), 0),
                             CSnmpVariable((std::string(kIfType) + suffix.str()).c_str(), 0)};
}

// `cells` comes from CheckCells, and its two cells must be the first two of the request; later
// results are not looked at.
bool CSnmpMacAddressReader::CellsProve(const SnmpRequest& request, const CSnmpVariableList& cells,
                                       const std::string& expectedKey)
{
    const CSnmpVariableList& results = request.Results();
    if (cells.size() < 2 || results.size() < 2 ||
        request.GetRequestStatus() != SnmpRequest::kStatusDone)
        return false;
    // The names must match as text, because an address from another row says nothing about the
    // interface that was recorded.
    if (results[0].OidRef().str() != cells[0].OidRef().str() ||
        results[1].OidRef().str() != cells[1].OidRef().str())
        return false;
    // Every read passes here: the bytes are compared, no key is made.
    std::string octets;
    return EthernetOctets(request, octets) && KeyOfOctets(octets, expectedKey);
}
