/*
 * Translates between the numeric codes of structure members and the labels the client shows for
 * them. Each constant in namespace codes holds one member's table; Label goes from code to label,
 * CodeOf and Code go back, and AllCodedFields gives access to the whole set. The tables don't
 * change after start-up, so lookups need no lock. The same label may stand for different codes in
 * different tables, so a code has to come from the table of the member being written.
 */
#include "client/model/ValueCodes.h"

#include <stdexcept>

// The codes are copied into the vector, but the two names are kept as bare pointers, so they must
// outlive the object; the string literals used below do.
CCodedField::CCodedField(const char* structName, const char* member, std::initializer_list<SValueCode> codes)
    : m_struct(structName), m_member(member), m_codes(codes)
{
}

bool CCodedField::Knows(long value) const
{
    for (const SValueCode& c : m_codes) {
        if (c.code == value) {
            return true;
        }
    }
    return false;
}

// A linear search in which the first match wins. A value outside the table still yields a text, so
// Label never fails; call Knows first where the difference matters.
std::string CCodedField::Label(long value) const
{
    for (const SValueCode& c : m_codes) {
        if (c.code == value) {
            return c.label;
        }
    }
    return UnknownValueText(value);
}

// The comparison is exact, including case: "enable" does not match "Enable". A text made by
// UnknownValueText is not in these tables either, so it returns false and the caller's value
// survives.
bool CCodedField::CodeOf(const std::string& label, long& value) const
{
    for (const SValueCode& c : m_codes) {
        if (label == c.label) {
            value = c.code;
            return true;
        }
    }
    return false;
}

// For labels written in the program itself, where a miss is a programming error and therefore
// throws. Text from outside belongs in CodeOf, which reports a miss by its return value.
long CCodedField::Code(const char* label) const
{
    long value = 0;
    if (!CodeOf(label, value)) {
        throw std::logic_error(std::string("no code \"") + label + "\" for " + m_struct + "." + m_member);
    }
    return value;
}

std::string UnknownValueText(long value)
{
    return "Unknown (" + std::to_string(value) + ")";
}

namespace codes {

namespace {
// These shared lists must stay above the fields built from them: objects in one source file are
// initialised in order of definition.
const std::initializer_list<SValueCode> kOnOff = {{0, "Disable"}, {1, "Enable"}};
const std::initializer_list<SValueCode> kSourceRule = {{100, "Automatic"}, {200, "Static"}};
const std::initializer_list<SValueCode> kConnectionType = {
    {100, "IpDHCP"}, {200, "IpStatic"}, {225, "Ip6AutoConfig"}, {250, "Ip6Static"}, {300, "PppIpcp"}};
}  // namespace

// Has its own list because enabled is 3 here: Code("Enable") gives 3, while Label(1) gives
// "Unknown (1)". With kOnOff the same label would give 1.
const CCodedField kFetchingEnable("ConfigFileFetching", "lEnable", {{0, "Disable"}, {3, "Enable"}});
const CCodedField kFetchingRestartEnable("ConfigFileFetching", "lRestartEnable", kOnOff);
const CCodedField kFetchingPeriodicEnable("ConfigFileFetching", "lPeriodicEnable", kOnOff);
const CCodedField kFetchingPrivacyEnable("ConfigFileFetching", "lPrivacyEnable", kOnOff);
// "Static" is 0 in this table but 200 in kSourceRule, so the two kinds of source field cannot
// share codes.
const CCodedField kFetchingConfigSource("ConfigFileFetchingIpConfig", "lConfigSource", {{0, "Static"}, {1, "Dhcp"}});
const CCodedField kDownloadRestartEnable("SoftwareDownloadConfig", "lRestartEnable", kOnOff);
const CCodedField kDownloadPeriodicEnable("SoftwareDownloadConfig", "lPeriodicEnable", kOnOff);
const CCodedField kDownloadProvisionSource("SoftwareDownloadConfig", "lProvisionSource", {{0, "Static"}, {1, "Dhcp"}});
const CCodedField kStunEnable("Stun", "lEnable", kOnOff);
const CCodedField kFaultTrapEnable("CorNetFaultManagement", "lTrapEnable", kOnOff);
const CCodedField kHostDomainSource("HostConfig_gen5", "nConfigDomainSource", kSourceRule);
const CCodedField kSntpSource("SntpConfig_gen5", "nConfigSource", kSourceRule);
const CCodedField kGatewaySource("DefaultGatwayConfig_gen5", "nConfigSource", kSourceRule);
const CCodedField kDnsSource("DnsSourceConfig_gen5", "nConfigSource", kSourceRule);
const CCodedField kUplinkConnectionType("UplinkConfig_gen5", "nUplinkConnectionType", kConnectionType);
const CCodedField kInterfaceConnectionType("NetworkInterfaces_gen5", "nInterfaceConnectionType", kConnectionType);
const CCodedField kInterfaceConfigStatus("NetworkInterfaces_gen5", "nConfigStatus",
                                         {{100, "Configured"}, {200, "NotConfigured"}});
const CCodedField kUplinkPppProtocol("UplinkConfig_gen5", "nUplinkPppProtocol", {{100, "Pap"}, {200, "Chap"}});
const CCodedField kUplinkStatus("UplinkStatus_gen5", "nUplinkStatus",
                                {{100, "Disabled"},
                                 {200, "Invalid config"},
                                 {225, "Network Conflict"},
                                 {250, "Link Down"},
                                 {300, "Waiting responce"},
                                 {400, "Active"}});
const CCodedField kTransferProtocol("TransferConfig_gen5", "sProtocol",
                                    {{100, "Http"}, {200, "Https"}, {300, "Tftp"}, {400, "Ftp"}, {500, "File"}});
const CCodedField kFirmwareLanguage("FirmwarePacksConfig_gen5", "sLanguage", {{100, "English"}});
const CCodedField kInstallationResult("LastInstallationFirmwarePacks_gen5", "sLastInstallationResult",
                                      {{100, "none"}, {200, "success"}, {300, "fail"}});
const CCodedField kSipApplyTo("SipAuthentication_gen5", "nApplyTo", {{100, "Unit"}, {200, "EndPoint"}});
const CCodedField kCorNetEndingMethod("CorNetSystemServicesVariables", "nEndingMethod", {{0, "Timeout"}, {1, "EndKey"}});
const CCodedField kCorNetSecondStage("CorNetSystemServicesTable", "n2StageFlag", {{0, "No"}, {1, "Yes"}});
const CCodedField kFxoPermissionMode("FxoNetworkPermission", "lPermissionMode",
                                     {{0, "PSTN <= Network"}, {1, "PSTN => Network"}, {2, "PSTN <=> Network"}});

}  // namespace codes

const std::vector<const CCodedField*>& AllCodedFields()
{
    using namespace codes;
    // Built on the first call and kept until exit, holding pointers to the constants rather than
    // copies. The list is maintained by hand: a field defined above appears here only when its
    // address is added.
    static const std::vector<const CCodedField*> all = {
        &kFetchingEnable,       &kFetchingRestartEnable,   &kFetchingPeriodicEnable,  &kFetchingPrivacyEnable,
        &kFetchingConfigSource, &kDownloadRestartEnable,   &kDownloadPeriodicEnable,  &kDownloadProvisionSource,
        &kStunEnable,           &kFaultTrapEnable,         &kHostDomainSource,        &kSntpSource,
        &kGatewaySource,        &kDnsSource,               &kUplinkConnectionType,    &kInterfaceConnectionType,
        &kInterfaceConfigStatus, &kUplinkPppProtocol,      &kUplinkStatus,            &kTransferProtocol,
        &kFirmwareLanguage,     &kInstallationResult,      &kSipApplyTo,              &kCorNetEndingMethod,
        &kCorNetSecondStage,    &kFxoPermissionMode,
    };
    return all;
}
