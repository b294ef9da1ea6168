#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class CMibArchive;

// The client's SNMP variable: an OID (or an enumeration label), a type code
// and a value text (or the enumeration's number).
class CSnmpVarBind {
public:
    const std::string& GetOid() const { return m_oid; }
    void SetOid(const std::string& oid) { m_oid = oid; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    const std::string& GetValue() const { return m_value; }
    void SetValue(const std::string& value) { m_value = value; }

    bool operator==(const CSnmpVarBind& o) const { return m_oid == o.m_oid && m_type == o.m_type && m_value == o.m_value; }

private:
    std::string m_oid = " ";
    int32_t m_type = 0;
    std::string m_value = " ";
};

// A damaged cache file: a list count beyond its limit.
class CArrayOverflowException : public std::runtime_error {
public:
    explicit CArrayOverflowException(const std::string& message) : std::runtime_error(message) {}
    // Copies at most size - 1 characters and always ends the buffer.
    bool GetErrorMessage(char* buffer, unsigned size) const;
};

// One MIB object as the server's parser describes it. Nodes refer to each
// other by position in the builder's node table, which grows while modules
// are added.
class CMibNode {
public:
    enum EKind {
        kOther = -1,
        kTable = 0,
        kTableEntry = 1,
        kColumn = 2,
        kScalar = 3,
        kModuleIdentity = 4,
        kTrapType = 5,
        kOwnImage = 6,
        kNotificationGroup = 7,
        kModuleCompliance = 8,
        kAgentCapabilities = 9,
    };
    enum EAccess {
        kReadOnly = 18,
        kReadWrite = 19,
        kWriteOnly = 20,
        kNotAccessible = 21,
        kReadCreate = 48,
        kAccessibleForNotify = 67,
    };

    // Upper bound, then lower bound, as decimal texts.
    class CRange {
    public:
        CRange() = default;
        CRange(std::string upper, std::string lower) : m_upper(std::move(upper)), m_lower(std::move(lower)) {}
        void Serialize(CMibArchive& ar);
        bool operator==(const CRange& o) const { return m_upper == o.m_upper && m_lower == o.m_lower; }
        std::string m_upper;
        std::string m_lower;
    };

    static constexpr int32_t kMaxListCount = 1024;

    const std::string& GetOid() const { return m_oid; }
    void SetOid(const std::string& v) { m_oid = v; }
    const std::string& GetLabel() const { return m_label; }
    void SetLabel(const std::string& v) { m_label = v; }
    int32_t GetSubId() const { return m_subId; }
    void SetSubId(int32_t v) { m_subId = v; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t v) { m_type = v; }
    const std::string& GetTypeText() const { return m_typeText; }
    void SetTypeText(const std::string& v) { m_typeText = v; }
    int32_t GetAccess() const { return m_access; }
    void SetAccess(int32_t v) { m_access = v; }
    const std::string& GetAccessText() const { return m_accessText; }
    void SetAccessText(const std::string& v) { m_accessText = v; }
    const std::string& GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const std::string& v) { m_defaultValue = v; }
    int32_t GetStatus() const { return m_status; }
    void SetStatus(int32_t v) { m_status = v; }
    const std::string& GetStatusText() const { return m_statusText; }
    void SetStatusText(const std::string& v) { m_statusText = v; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t v) { m_kind = v; }
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(const std::string& v) { m_description = v; }

    bool IsTable() const { return m_kind == kTable; }
    bool IsTableEntry() const { return m_kind == kTableEntry; }
    bool IsColumn() const { return m_kind == kColumn; }
    bool IsScalar() const { return m_kind == kScalar; }
    bool IsModuleIdentity() const { return m_kind == kModuleIdentity; }
    bool IsTrapType() const { return m_kind == kTrapType; }
    bool IsOwnImage() const { return m_kind == kOwnImage; }
    bool IsNotificationGroup() const { return m_kind == kNotificationGroup; }

    void SetIndexes(const std::vector<std::string>& v) { m_indexes = v; }
    void SetRanges(const std::vector<CRange>& v) { m_ranges = v; }
    void SetEnumerations(const std::vector<CSnmpVarBind>& v) { m_enumerations = v; }
    const std::vector<std::string>& GetIndexes() const { return m_indexes; }
    const std::vector<CRange>& GetRanges() const { return m_ranges; }
    const std::vector<CSnmpVarBind>& GetEnumerations() const { return m_enumerations; }
    int32_t GetIndexCount() const { return static_cast<int32_t>(m_indexes.size()); }
    int32_t GetRangeCount() const { return static_cast<int32_t>(m_ranges.size()); }

    void AddChild(int32_t position) { m_children.push_back(position); }
    const std::vector<int32_t>& GetChildren() const { return m_children; }
    std::vector<int32_t>& Children() { return m_children; }
    // The first parent set stays.
    void SetParent(int32_t position)
    {
        if (m_parent < 0) m_parent = position;
    }
    int32_t GetParent() const { return m_parent; }

    // Stores or loads the cache record; the archive's direction decides.
    // Loading throws CArrayOverflowException or CMibArchive::CEndOfFile.
    void Serialize(CMibArchive& ar);

    // Every stored field and list equal (children and parent are not stored).
    bool SameRecord(const CMibNode& o) const;

private:
    std::string m_oid;
    std::string m_label;
    int32_t m_subId = 0;
    int32_t m_type = 0;
    std::string m_typeText;
    int32_t m_access = 0;
    std::string m_accessText;
    std::string m_defaultValue;
    int32_t m_status = 0;
    std::string m_statusText;
    int32_t m_kind = 0;
    std::string m_description;
    std::vector<std::string> m_indexes;
    std::vector<CRange> m_ranges;
    std::vector<CSnmpVarBind> m_enumerations;
    std::vector<int32_t> m_children;
    int32_t m_parent = -1;
};
