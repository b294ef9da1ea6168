#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/vxcore/VxString.h"

// SNMP type codes carried in CSnmpVariable::GetType (the MIB parser's numbers).
enum ESnmpTypeCode : int32_t {
    kSnmpTypeUnreadable = -1,   // a table cell that could not be read
    kSnmpTypeOther = 0,
    kSnmpTypeObjectId = 1,
    kSnmpTypeOctetStr = 2,
    kSnmpTypeInteger = 3,
    kSnmpTypeNetAddr = 4,
    kSnmpTypeIpAddr = 5,
    kSnmpTypeCounter = 6,
    kSnmpTypeGauge = 7,
    kSnmpTypeTimeTicks = 8,
    kSnmpTypeOpaque = 9,
    kSnmpTypeNull = 10,
    kSnmpTypeCounter64 = 11,
    kSnmpTypeBitString = 12,
    kSnmpTypeNsapAddress = 13,
    kSnmpTypeUInteger = 14,
    kSnmpTypeUnsigned32 = 15,
    kSnmpTypeInteger32 = 16,
};

// One variable binding as texts: dotted OID, type code, value text, label.
class CSnmpVariable {
public:
    CSnmpVariable();
    CSnmpVariable(const char* oid, int32_t type, const char* value = nullptr,
                  const char* label = nullptr);
    // A variable as received: its texts taken over, the label " " as the
    // default constructor's.
    CSnmpVariable(VxCore::CString&& oid, int32_t type, VxCore::CString&& value);
    CSnmpVariable(const CSnmpVariable& other) = default;
    CSnmpVariable& operator=(const CSnmpVariable& other) = default;
    // Lists of variables grow and hand results on by moving, not copying
    // every text.
    CSnmpVariable(CSnmpVariable&& other) noexcept = default;
    CSnmpVariable& operator=(CSnmpVariable&& other) noexcept = default;
    virtual ~CSnmpVariable() = default;

    VxCore::CString GetOid() const { return m_oid; }
    void SetOid(const VxCore::CString& oid) { m_oid = oid; }
    void SetOid(VxCore::CString&& oid) { m_oid = std::move(oid); }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    VxCore::CString GetValue() const { return m_value; }
    void SetValue(const VxCore::CString& value) { m_value = value; }
    void SetValue(VxCore::CString&& value) { m_value = std::move(value); }
    VxCore::CString GetLabel() const { return m_label; }
    void SetLabel(const VxCore::CString& label) { m_label = label; }

    // Read access without a copy, for the request classes' loops.
    const VxCore::CString& OidRef() const { return m_oid; }
    const VxCore::CString& ValueRef() const { return m_value; }

private:
    VxCore::CString m_oid;
    int32_t m_type = 0;
    VxCore::CString m_value;
    VxCore::CString m_label;
};

using CSnmpVariableList = std::vector<CSnmpVariable>;

// A variable with the parts of its OID and its MIB module, as stored in a
// unit's configuration file.
class CConfigValue : public CSnmpVariable {
public:
    CConfigValue() = default;
    CConfigValue(const CConfigValue& other) = default;
    CConfigValue& operator=(const CConfigValue& other) = default;
    ~CConfigValue() override = default;

    void SetVariable(const CSnmpVariable& variable);

    VxCore::CString GetPrefix() const { return m_prefix; }
    void SetPrefix(const VxCore::CString& prefix) { m_prefix = prefix; }
    VxCore::CString GetSuffix() const { return m_suffix; }
    void SetSuffix(const VxCore::CString& suffix) { m_suffix = suffix; }
    VxCore::CString GetModule() const { return m_module; }
    void SetModule(const VxCore::CString& module) { m_module = module; }
    VxCore::CString GetExtra() const { return m_extra; }

    // Prefix = the leading base when the OID starts with it, suffix = the rest;
    // both empty otherwise.
    void SplitOid(const VxCore::CString& base);
    // Splits off a trailing ".0" instance; both empty when there is none.
    void SplitInstance();

private:
    VxCore::CString m_prefix;
    VxCore::CString m_suffix;
    VxCore::CString m_module;
    VxCore::CString m_extra;
};
