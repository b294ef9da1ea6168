/*
 * Keeps a client-side copy of one unit's server record and turns it into display texts. CopyFrom
 * fills the copy and marks it loaded. The text getters pass their member through Shown, which
 * yields it only while the record is loaded, so invalidated data stays in memory but isn't
 * displayed. The free parsers at the end all step through dotted numbers with ReadPart and serve
 * the subnet text and the numeric software version.
 */
#include "client/session/UnitInfo.h"

#include <cstdlib>
#include <cstring>

#include "client/model/IdlText.h"

namespace {

// Compares through IdlText, so an absent text equals an empty one.
bool SameText(const CORBA::String_member& a, const CORBA::String_member& b)
{
    return std::strcmp(IdlText(a), IdlText(b)) == 0;
}

// Reads a number at `pos` as atoi does, then moves past the next "." (or to
// the end); true when a "." was found.
bool ReadPart(const std::string& text, size_t& pos, int& value)
{
    value = pos < text.size() ? std::atoi(text.c_str() + pos) : 0;
    const size_t dot = text.find('.', pos);
    if (dot == std::string::npos) {
        pos = text.size();
        return false;
    }
    pos = dot + 1;
    return true;
}

}  // namespace

CUnitInfo::CUnitInfo()
{
    // Texts stay absent (read as empty) until a record is copied in: a
    // collection makes one such record per unit.
    m_record.lUnitId = -1;
    m_record.lProductId = -1;
    m_record.bOnline = false;
    // -1 is the lowest status GetConfigurationStateText accepts, shown as "Unknown".
    m_record.lConfigStatus = -1;
    m_record.lSnmpVersion = -1;
}

void CUnitInfo::Invalidate()
{
    m_live = false;
    CUnitData::Invalidate();
}

void CUnitInfo::CopyFrom(const VxCore::UnitInfoEx& source)
{
    m_record = source;
    CORBA::String_member* texts[] = {&m_record.strIpAddress,   &m_record.strFriendlyName,   &m_record.strSysName,
                                     &m_record.strSysLocation, &m_record.strSysContact,     &m_record.strSysDescription,
                                     &m_record.strSysUpTime,   &m_record.strSysObjectId,    &m_record.strSoftwareVersion,
                                     &m_record.strHardwareVersion};
    // string_dup hands each member a string it owns and frees. A text missing from this list could
    // stay null after a copy.
    for (CORBA::String_member* t : texts) {
        if (t->in() == nullptr) {
            *t = CORBA::string_dup("");
        }
    }
    SetLoadState(kLoaded);
}

// The up time is left out because it advances between reads and would make an unchanged unit look
// changed. The load state is not consulted: an invalidated record still compares by its old
// values.
bool CUnitInfo::IsSameAs(const VxCore::UnitInfoEx& s) const
{
    const VxCore::UnitInfoEx& r = m_record;
    return r.lUnitId == s.lUnitId && r.lProductId == s.lProductId && r.bOnline == s.bOnline &&
           SameText(r.strIpAddress, s.strIpAddress) && r.lConfigStatus == s.lConfigStatus &&
           SameText(r.strFriendlyName, s.strFriendlyName) && SameText(r.strSysName, s.strSysName) &&
           SameText(r.strSysLocation, s.strSysLocation) && SameText(r.strSysContact, s.strSysContact) &&
           SameText(r.strSysDescription, s.strSysDescription) && SameText(r.strSysObjectId, s.strSysObjectId) &&
           r.lSnmpVersion == s.lSnmpVersion && SameText(r.strSoftwareVersion, s.strSoftwareVersion) &&
           SameText(r.strHardwareVersion, s.strHardwareVersion);
}

// The load state stays as it is, so a loaded record keeps showing its other texts.
void CUnitInfo::MarkOffline()
{
    m_live = false;
    m_record.bOnline = false;
}

// When the record is not loaded, the result is what IsLoaded left in the text, and the member is
// ignored.
std::string CUnitInfo::Shown(const char* member) const
{
    std::string text;
    if (IsLoaded(text)) {
        text = member != nullptr ? member : "";
    }
    return text;
}

std::string CUnitInfo::GetStatusText() const
{
    // The temporary string lives until the end of this full expression, and Shown has copied its
    // characters by then.
    return Shown(CUnitData::GetOnlineText(m_record.bOnline).c_str());
}

std::string CUnitInfo::GetOnlineText() const
{
    return Shown(GetYesNoText(m_record.bOnline).c_str());
}

std::string CUnitInfo::GetIpAddress() const
{
    return Shown(IdlText(m_record.strIpAddress));
}

std::string CUnitInfo::GetConfigurationStateText() const
{
    static const char* const kTexts[] = {"Unknown",
                                         "Ready",
                                         "Download config. file in progress (Trap Boot)",
                                         "Download config. file in progress (Trap Mode 0)",
                                         "Download config. file in progress (Success)",
                                         "Download config. file failed",
                                         "Download config. file in progress (Available)",
                                         "Default configuration file",
                                         "Reviewed by administrator",
                                         "Reviewed by administrator"};
    const long status = m_record.lConfigStatus;
    // The table starts at status -1, hence the shift by one: 0 picks "Ready" and 8 the last entry.
    // A new text needs the upper bound raised with it.
    return Shown(status >= -1 && status <= 8 ? kTexts[status + 1] : "!!!!UNKNOWN!!!!");
}

std::string CUnitInfo::GetFriendlyName() const
{
    return Shown(IdlText(m_record.strFriendlyName));
}

std::string CUnitInfo::GetSysName() const
{
    return Shown(IdlText(m_record.strSysName));
}

std::string CUnitInfo::GetSysLocation() const
{
    return Shown(IdlText(m_record.strSysLocation));
}

std::string CUnitInfo::GetSysContact() const
{
    return Shown(IdlText(m_record.strSysContact));
}

std::string CUnitInfo::GetSysDescr() const
{
    return Shown(IdlText(m_record.strSysDescription));
}

std::string CUnitInfo::GetSysUpTime() const
{
    return Shown(IdlText(m_record.strSysUpTime));
}

std::string CUnitInfo::GetSysObjectId() const
{
    return Shown(IdlText(m_record.strSysObjectId));
}

std::string CUnitInfo::GetSoftwareVersion() const
{
    return Shown(IdlText(m_record.strSoftwareVersion));
}

std::string CUnitInfo::GetHardwareVersion() const
{
    return Shown(IdlText(m_record.strHardwareVersion));
}

std::string CUnitInfo::GetSubnetText()
{
    std::string text;
    if (!IsLoaded(text)) {
        return text;
    }
    return FormatSubnet(IdlText(m_record.strIpAddress));
}

// Leaves the values untouched when the record is not loaded or its version text is empty.
bool CUnitInfo::GetSoftwareVersionNumbers(int values[4]) const
{
    return GetLoadState() == kLoaded && ParseSoftwareVersion(IdlText(m_record.strSoftwareVersion), values);
}

bool ParseSoftwareVersion(const std::string& text, int values[4])
{
    if (text.empty()) {
        return false;
    }
    size_t pos = 0;
    bool more = true;
    for (int i = 0; i < 4; ++i) {
        more = ReadPart(text, pos, values[i]);
    }
    // Only the fourth read decides: a dot after it means a fifth part, so "1.2.3.4.5" is refused,
    // though the values already hold 1, 2, 3, 4.
    return !more;
}

bool ParseDottedTriple(int values[3], const std::string& text)
{
    size_t pos = 0;
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        found = ReadPart(text, pos, values[i]);
    }
    return found;
}

bool ParseIpAddress(int values[4], const std::string& text)
{
    if (!ParseDottedTriple(values, text)) {
        values[3] = 0;
        return false;
    }
    // The triple was accepted, so a dot exists and rfind cannot fail; the number after the last
    // dot is taken.
    values[3] = std::atoi(text.c_str() + text.rfind('.') + 1);
    return true;
}

std::string FormatSubnet(const std::string& ipAddress)
{
    int v[3] = {0, 0, 0};
    if (!ParseDottedTriple(v, ipAddress)) {
        return "Unknown";
    }
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}
