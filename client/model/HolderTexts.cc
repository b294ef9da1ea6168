#include "client/model/HolderTexts.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "client/model/GroupHolders.h"

namespace {

std::string Lookup(long value, std::initializer_list<std::pair<long, const char*>> table, const char* other)
{
    for (const auto& entry : table) {
        if (entry.first == value) {
            return entry.second;
        }
    }
    return other;
}

}  // namespace

std::string MaskedText(const char* secret)
{
    return secret == nullptr || *secret == '\0' ? "" : "********";
}

std::string DecibelText(double value, bool withUnit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return withUnit ? std::string(text) + " dB" : std::string(text);
}

std::string SourceRuleText(long value)
{
    return value == 100 ? "Automatic" : "Static";
}

std::string ConnectionTypeText(long value)
{
    return Lookup(value, {{100, "IpDHCP"}, {200, "IpStatic"}, {225, "Ip6AutoConfig"}, {250, "Ip6Static"},
                          {300, "PppIpcp"}},
                  "n/a");
}

std::string PppProtocolText(long value)
{
    return Lookup(value, {{100, "Pap"}, {200, "Chap"}}, "n/a");
}

std::string UplinkStatusText(long value)
{
    return Lookup(value, {{100, "Disabled"}, {200, "Invalid config"}, {225, "Network Conflict"}, {250, "Link Down"},
                          {300, "Waiting responce"}, {400, "Active"}},
                  "n/a");
}

std::string TransferProtocolText(long value)
{
    return Lookup(value, {{100, "Http"}, {200, "Https"}, {300, "Tftp"}, {400, "Ftp"}, {500, "File"}}, "Unknown");
}

std::string FirmwareLanguageText(long value)
{
    return value == 100 ? "English" : "n/a";
}

std::string InstallationResultText(long value)
{
    return Lookup(value, {{100, "none"}, {200, "success"}, {300, "fail"}}, "n/a");
}

std::string RowIndexText(unsigned long value)
{
    const uint32_t next = static_cast<uint32_t>(value) + 1u;
    return std::to_string(static_cast<int32_t>(next));
}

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
    return m_data.bInterfaceActivation && m_data.nConfigStatus == 100;
}

std::string CSoftwareDownloadV2::GetEmergencyHostText(const std::string& currentEmergencyHost) const
{
    std::string text;
    if (IsLoaded(text)) {
        text = m_data.bUseDhcp ? currentEmergencyHost : IdlText(m_data.strServerStaticEmergencyHost);
    }
    return text;
}
