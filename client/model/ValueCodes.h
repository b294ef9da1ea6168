#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The codes a unit uses for a member that the client shows or writes with
// labels of its own (not the unit type's enumerations): one table per field.
struct SValueCode {
    long code;
    const char* label;
};

class CCodedField {
public:
    CCodedField(const char* structName, const char* member, std::initializer_list<SValueCode> codes);

    const char* StructName() const { return m_struct; }
    const char* Member() const { return m_member; }
    const std::vector<SValueCode>& Codes() const { return m_codes; }
    bool Knows(long value) const;
    // The code's label, or "Unknown (N)" for a value outside the table.
    std::string Label(long value) const;
    // The code of a label; `value` unchanged for a label not in the table.
    bool CodeOf(const std::string& label, long& value) const;
    // The code of one of the table's own labels.
    long Code(const char* label) const;

private:
    const char* m_struct;
    const char* m_member;
    std::vector<SValueCode> m_codes;
};

// How a value outside every known code is shown.
std::string UnknownValueText(long value);

namespace codes {
extern const CCodedField kFetchingEnable;
extern const CCodedField kFetchingRestartEnable;
extern const CCodedField kFetchingPeriodicEnable;
extern const CCodedField kFetchingPrivacyEnable;
extern const CCodedField kFetchingConfigSource;
extern const CCodedField kDownloadRestartEnable;
extern const CCodedField kDownloadPeriodicEnable;
extern const CCodedField kDownloadProvisionSource;
extern const CCodedField kStunEnable;
extern const CCodedField kFaultTrapEnable;
extern const CCodedField kHostDomainSource;
extern const CCodedField kSntpSource;
extern const CCodedField kGatewaySource;
extern const CCodedField kDnsSource;
extern const CCodedField kUplinkConnectionType;
extern const CCodedField kInterfaceConnectionType;
extern const CCodedField kInterfaceConfigStatus;
extern const CCodedField kUplinkPppProtocol;
extern const CCodedField kUplinkStatus;
extern const CCodedField kTransferProtocol;
extern const CCodedField kFirmwareLanguage;
extern const CCodedField kInstallationResult;
extern const CCodedField kSipApplyTo;
extern const CCodedField kCorNetEndingMethod;
extern const CCodedField kCorNetSecondStage;
extern const CCodedField kFxoPermissionMode;
}  // namespace codes

// Every table above.
const std::vector<const CCodedField*>& AllCodedFields();
