/*
 * Builds variable bindings and splits their OIDs into prefix and suffix for configuration values.
 * The split parts are copies, so they must be renewed after the OID changes.
 */
#include "server/snmp/SnmpVariable.h"

#include <string>

CSnmpVariable::CSnmpVariable() : m_oid(" "), m_type(0), m_value(" "), m_label(" ") {}

CSnmpVariable::CSnmpVariable(const char* oid, int32_t type, const char* value, const char* label)
    : m_oid(oid), m_type(type), m_value(value), m_label(label) {}

namespace {
// Copied rather than made from its text: every received variable has it.
const VxCore::CString& DefaultLabel()
{
    // Made once on first use and then shared by reference.
    static const VxCore::CString label(" ");
    return label;
}
} // namespace

CSnmpVariable::CSnmpVariable(VxCore::CString&& oid, int32_t type, VxCore::CString&& value)
    : m_oid(std::move(oid)), m_type(type), m_value(std::move(value)), m_label(DefaultLabel()) {}

void CConfigValue::SetVariable(const CSnmpVariable& variable)
{
    CSnmpVariable::operator=(variable);
    // The parts described the previous OID and would be wrong for the new one.
    m_prefix.Empty();
    m_suffix.Empty();
    m_module.Empty();
    m_extra.Empty();
}

void CConfigValue::SplitOid(const VxCore::CString& base)
{
    const std::string& oid = OidRef().str();
    const std::string& head = base.str();
    // Base ".1.3" splits ".1.3.6.1" into ".1.3" and ".6.1".
    if (oid.compare(0, head.size(), head) == 0 && oid.size() >= head.size()) {
        m_prefix = VxCore::CString(head);
        m_suffix = VxCore::CString(std::string_view(oid).substr(head.size()));
    } else {
        m_prefix.Empty();
        m_suffix.Empty();
    }
}

void CConfigValue::SplitInstance()
{
    const std::string& oid = OidRef().str();
    // ".1.5.0" gives ".1.5" and ".0"; a bare ".0" is not split, as its prefix would be empty.
    if (oid.size() > 2 && oid.compare(oid.size() - 2, 2, ".0") == 0) {
        m_prefix = VxCore::CString(std::string_view(oid).substr(0, oid.size() - 2));
        m_suffix = VxCore::CString(".0");
    } else {
        m_prefix.Empty();
        m_suffix.Empty();
    }
}
