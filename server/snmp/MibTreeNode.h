#pragma once

#include <cstdint>
#include <utility>

#include "common/vxcore/VxString.h"
#include "common/vxcore/VxVector.h"
#include "server/runtime/BaseObject.h"
#include "server/snmp/SnmpVariable.h"

struct tree;

// Node kinds of a MIB object record.
enum EMibNodeKind : int32_t {
    kMibKindNone = -1,          // registration nodes, notification types, object groups
    kMibKindTable = 0,
    kMibKindEntry = 1,
    kMibKindColumn = 2,
    kMibKindScalar = 3,
    kMibKindModuleIdentity = 4,
    kMibKindTrap = 5,
    kMibKindNotificationGroup = 7,
    kMibKindModuleCompliance = 8,
    kMibKindAgentCapabilities = 9,
};

// One object of a loaded MIB module, copied out of the library's tree so it
// can be used after the tree lock is released.
class CMibTreeNode {
public:
    using CRange = std::pair<VxCore::CString, VxCore::CString>;   // (upper, lower)

    CMibTreeNode() = default;
    CMibTreeNode(const CMibTreeNode&) = delete;
    CMibTreeNode& operator=(const CMibTreeNode&) = delete;
    virtual ~CMibTreeNode() = default;

    VxCore::CString GetOid() const { return m_oid; }
    VxCore::CString GetLabel() const { return m_label; }
    int32_t GetSubId() const { return m_subId; }
    int32_t GetType() const { return m_type; }
    VxCore::CString GetTypeText() const { return m_typeText; }
    int32_t GetAccess() const { return m_access; }
    VxCore::CString GetAccessText() const { return m_accessText; }
    VxCore::CString GetDefaultValue() const { return m_defaultValue; }
    int32_t GetStatus() const { return m_status; }
    VxCore::CString GetStatusText() const { return m_statusText; }
    int32_t GetKind() const { return m_kind; }
    VxCore::CString GetDescription() const { return m_description; }
    const VxCore::CVector<VxCore::CString>& GetIndexes() const { return m_indexes; }
    const VxCore::CVector<CRange>& GetRanges() const { return m_ranges; }
    const VxCore::CVector<CSnmpVariable>& GetEnumerations() const { return m_enumerations; }
    int32_t GetModuleId() const { return m_moduleId; }
    // One slot per child of the library node, filled by the walk; the
    // children are not owned.
    CPointerVector& GetChildren() { return m_children; }
    const CPointerVector& GetChildren() const { return m_children; }

    bool IsColumn() const { return m_kind == kMibKindColumn; }
    bool IsScalar() const { return m_kind == kMibKindScalar; }

    static const char* TypeText(int32_t type);
    static const char* AccessText(int32_t access);
    static const char* StatusText(int32_t status);

private:
    friend class CMibTreeHandle;

    VxCore::CString m_oid;
    VxCore::CString m_label;
    int32_t m_subId = 0;
    int32_t m_type = 0;
    VxCore::CString m_typeText;
    int32_t m_access = 0;
    VxCore::CString m_accessText;
    VxCore::CString m_defaultValue;
    int32_t m_status = 0;
    VxCore::CString m_statusText;
    int32_t m_kind = kMibKindNone;
    VxCore::CString m_description;
    VxCore::CVector<VxCore::CString> m_indexes;
    VxCore::CVector<CRange> m_ranges;
    VxCore::CVector<CSnmpVariable> m_enumerations;
    CPointerVector m_children;
    int32_t m_moduleId = -1;
};

// A position in the library's MIB tree (not owned). Only valid while the
// caller holds the MIB tree lock exclusively.
class CMibTreeHandle {
public:
    explicit CMibTreeHandle(struct tree* node) : m_node(node) {}
    CMibTreeHandle(const CMibTreeHandle&) = delete;
    CMibTreeHandle& operator=(const CMibTreeHandle&) = delete;
    virtual ~CMibTreeHandle() = default;

    struct tree* GetNode() const { return m_node; }
    void SetNode(struct tree* node) { m_node = node; }

    // A new record of the current node, children slots not yet made.
    CMibTreeNode* BuildNode() const;
    // Name of the module that defined the current node; "" for none or an
    // id the library does not know.
    static VxCore::CString ModuleName(int moduleId);

    static int32_t Kind(const struct tree* node);

private:
    struct tree* m_node;
};
