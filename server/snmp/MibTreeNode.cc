/*
 * Turns one node of the net-snmp MIB tree into a self-contained CMibTreeNode. BuildNode copies the
 * handle's current node field by field, using the local formatters for the OID and range bounds,
 * the static word functions for type, access and status, and Kind to classify the node by its type
 * and its neighbours. Child slots stay empty, because the tree walk in CMibTreeManager fills them.
 * The library's nodes are read without locking here, so the caller has to hold the tree lock.
 */
#include "server/snmp/MibTreeNode.h"

#include <cstdio>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

VxCore::CString TextOrEmpty(const char* text)
{
    return VxCore::CString(text != nullptr ? text : "");
}

// Bounds are held by the library as int. Signed syntaxes print them signed;
// every other one as the 32-bit unsigned pattern, so Unsigned32's upper bound
// reads 4294967295 on any word size.
VxCore::CString FormatBound(int type, int value)
{
    // Going through uint32_t first matters where unsigned long has 64 bits: -1 widened directly
    // would print as 18446744073709551615.
    char text[32];
    if (type == TYPE_INTEGER || type == TYPE_INTEGER32)
        std::snprintf(text, sizeof text, "%d", value);
    else
        std::snprintf(text, sizeof text, "%lu",
                      static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return VxCore::CString(text);
}

// Numeric OID of a node, ".1.3.6...": the sub-identifiers from the root down.
VxCore::CString FormatOid(const struct tree* node)
{
    std::vector<u_long> subIds;
    // Climbs from the node to the root, so the numbers come out reversed: 6, 3, 1 is written as
    // .1.3.6 by the backward loop below. The length limit bounds the climb.
    for (const struct tree* n = node; n != nullptr && subIds.size() < MAX_OID_LEN; n = n->parent)
        subIds.push_back(n->subid);
    std::string text;
    for (auto it = subIds.rbegin(); it != subIds.rend(); ++it) {
        text += '.';
        text += std::to_string(*it);
    }
    return VxCore::CString(text);
}

} // namespace

const char* CMibTreeNode::TypeText(int32_t type)
{
    // The position in the table is the library's type number, so the three nulls must stay: they
    // hold places 17 to 19 and keep the first trap word at 20. Those numbers read Unknown, as does
    // anything outside 0 to 26.
    static const char* const kWords[] = {
        "Other", "Object Identifier", "Octet string", "Integer", "Net address", "IP address",
        "Counter", "Gauge", "Timeticks", "Opaque", "Null", "Counter64", "Bit string",
        "NSAP address", "Unsigned integer", "Unsigned integer 32", "Integer 32",
        nullptr, nullptr, nullptr,
        "Trape", "Notification", "Object group", "Notification group", "Mib module",
        "Agent capability", "Module comp.",
    };
    if (type < 0 || type > 26 || kWords[type] == nullptr) return "Unknown";
    return kWords[type];
}

const char* CMibTreeNode::AccessText(int32_t access)
{
    switch (access) {
    case MIB_ACCESS_READONLY: return "Read only";
    case MIB_ACCESS_READWRITE: return "Read write";
    case MIB_ACCESS_WRITEONLY: return "Write only";
    case MIB_ACCESS_NOACCESS: return "Not accessible";
    case MIB_ACCESS_CREATE: return "Read create";
    case MIB_ACCESS_NOTIFY: return "Notify";
    // Unlike TypeText, an unlisted value gives an empty text here, not Unknown.
    default: return "";
    }
}

const char* CMibTreeNode::StatusText(int32_t status)
{
    switch (status) {
    case MIB_STATUS_MANDATORY: return "Mandatory";
    case MIB_STATUS_OPTIONAL: return "Optional";
    case MIB_STATUS_OBSOLETE: return "Obsolete";
    case MIB_STATUS_DEPRECATED: return "Deprecated";
    case MIB_STATUS_CURRENT: return "Current";
    default: return "";
    }
}

// The order of the tests decides, as a node can meet several. In IF-MIB, ifTable has a single
// child with an index list and is a table, ifEntry has the index list itself and is an entry, and
// ifDescr sits below ifEntry and is a column. The column test must precede the scalar one, because
// ifDescr also has a value type between 1 and 16; sysDescr, whose parent has no index list, gets
// as far as scalar. The node must not be null.
int32_t CMibTreeHandle::Kind(const struct tree* node)
{
    if (node->type == TYPE_AGENTCAP) return kMibKindAgentCapabilities;
    if (node->parent != nullptr && node->parent->indexes != nullptr) return kMibKindColumn;
    if (node->type == TYPE_MODCOMP) return kMibKindModuleCompliance;
    if (node->type == TYPE_MODID) return kMibKindModuleIdentity;
    if (node->type == TYPE_NOTIFGROUP) return kMibKindNotificationGroup;
    const struct tree* child = node->child_list;
    if (child != nullptr && child->next_peer == nullptr && child->indexes != nullptr) return kMibKindTable;
    if (node->indexes != nullptr) return kMibKindEntry;
    if (node->type == TYPE_TRAPTYPE) return kMibKindTrap;
    if (node->type >= 1 && node->type <= 16) return kMibKindScalar;
    return kMibKindNone;
}

VxCore::CString CMibTreeHandle::ModuleName(int moduleId)
{
    if (moduleId < 0) return VxCore::CString();
    const struct module* module = find_module(moduleId);
    return TextOrEmpty(module != nullptr ? module->name : nullptr);
}

// The caller owns the record. The current node must not be null, which CollectNodes checks before
// calling.
CMibTreeNode* CMibTreeHandle::BuildNode() const
{
    const struct tree* node = m_node;
    auto* record = new CMibTreeNode;
    record->m_oid = FormatOid(node);
    record->m_label = TextOrEmpty(node->label);
    record->m_subId = static_cast<int32_t>(node->subid);
    record->m_type = node->type;
    record->m_typeText = CMibTreeNode::TypeText(node->type);
    record->m_access = node->access;
    record->m_accessText = CMibTreeNode::AccessText(node->access);
    record->m_defaultValue = TextOrEmpty(node->defaultValue);
    record->m_status = node->status;
    record->m_statusText = CMibTreeNode::StatusText(node->status);
    record->m_kind = Kind(node);
    record->m_description = TextOrEmpty(node->description);
    for (const struct index_list* index = node->indexes; index != nullptr; index = index->next)
        record->m_indexes.Add(TextOrEmpty(index->ilabel));
    // The upper bound goes first in each pair, so an INTEGER range of 0 to 255 is stored as 255,
    // 0. A node with several ranges gets one pair for each.
    for (const struct range_list* range = node->ranges; range != nullptr; range = range->next)
        record->m_ranges.Add(CMibTreeNode::CRange(FormatBound(node->type, range->high),
                                                  FormatBound(node->type, range->low)));
    for (const struct enum_list* item = node->enums; item != nullptr; item = item->next) {
        // Label in the OID field, number in the value field; type and label
        // fields stay empty.
        std::string number = std::to_string(item->value);
        record->m_enumerations.Add(CSnmpVariable(item->label != nullptr ? item->label : "", 0, number.c_str(), ""));
    }
    record->m_moduleId = node->modid;
    return record;
}
