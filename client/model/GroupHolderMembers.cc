// The members of generated holders that the group table declares but does
// not write: rules of more than one member.
#include "client/model/GroupHolders.h"
#include "client/model/ValueCodes.h"

bool CNetworkInterfaces_gen5::IsActiveUplink() const
{
    if (GetLoadState() != kLoaded) {
        return false;
    }
    const std::string name = IdlText(m_data.strInterfaceName);
    static const char kUplink[] = "uplink";
    if (name.size() != sizeof kUplink - 1) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kUplink[i]) {
            return false;
        }
    }
    return m_data.bInterfaceActivation && m_data.nConfigStatus == codes::kInterfaceConfigStatus.Codes().front().code;
}

std::string CSoftwareDownloadV2::GetEmergencyHostText(const std::string& currentEmergencyHost) const
{
    std::string text;
    if (IsLoaded(text)) {
        text = m_data.bUseDhcp ? currentEmergencyHost : IdlText(m_data.strServerStaticEmergencyHost);
    }
    return text;
}
