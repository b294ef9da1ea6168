/*
 * Defines the names, keys and default instances that the fleet model shares, and fills two holders
 * from server data. Both setters store the values first and mark the holder loaded last.
 */
#include "client/model/Holders.h"

const char* const g_nameIsCurrentSignalingProtocolSip = "IsCurrentSignalingProtocolSip";
const char* const g_nameIsCurrentSignalingProtocolMgcp = "IsCurrentSignalingProtocolMgcp";
const char* const g_nameIsCurrentSignalingProtocolNcs = "IsCurrentSignalingProtocolNcs";
const char* const g_keyLastResult = "IDL:VxCore/LastResult:1.0";
const char* const g_keyUnitVersion = "IDL:VxCore/UnitVersion:1.0";
const char* const g_keySignalingProtocol = "IDL:VxCore/SignalingProtocol:1.0";

const CAbstractionCondition g_defaultAbstractionCondition;
const CLastResult g_defaultLastResult;
const CUnitVersion g_defaultUnitVersion;
const CSignalingProtocol g_defaultSignalingProtocol;

void CAbstractionCondition::SetFromValue(long value)
{
    // 257 is kept as 1 and -1 as 255; 256 becomes 0, so IsTrue is then false.
    m_value = value & 0xff;
    SetLoadState(kLoaded);
}

void CUnitVersion::SetFromStruct(const VxCore::UnitVersion& source)
{
    // An absent IDL string is a null pointer, which std::string must not be given; it is stored as
    // "".
    m_software = source.strSoftwareVersion.in() != nullptr ? source.strSoftwareVersion.in() : "";
    m_hardware = source.strHardwareVersion.in() != nullptr ? source.strHardwareVersion.in() : "";
    SetLoadState(kLoaded);
}

std::string CUnitVersion::GetSoftwareVersionText() const
{
    std::string text;
    // When the data is not loaded, the result is whatever IsLoaded put in `text`.
    if (IsLoaded(text)) {
        text = m_software;
    }
    return text;
}
