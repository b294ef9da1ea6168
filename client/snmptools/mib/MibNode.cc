/*
 * Moves a MIB node to or from an archive with one routine for both directions, so the order of the
 * calls is the file format. Each list is preceded by its count; when loading, the count is checked
 * and the list resized before its entries are read. A changed order makes existing cache files
 * unreadable or wrong.
 */
#include "client/snmptools/mib/MibNode.h"

#include <cstring>

#include "client/snmptools/mib/MibArchive.h"

bool CArrayOverflowException::GetErrorMessage(char* buffer, unsigned size) const
{
    // With no room for even the terminator nothing is written, yet the result is still true.
    if (buffer == nullptr || size == 0) return true;
    std::strncpy(buffer, what(), size - 1);
    // strncpy adds no terminator when the text fills the space: a buffer of 5 gets 4 characters
    // and this zero.
    buffer[size - 1] = '\0';
    return true;
}

void CMibNode::CRange::Serialize(CMibArchive& ar)
{
    // The upper bound comes first in the file.
    ar.Text(m_upper);
    ar.Text(m_lower);
}

namespace {

// A list count read from a file: negative or above the limit is damage.
int32_t CheckedCount(int32_t count, const char* message)
{
    if (count < 0 || count > CMibNode::kMaxListCount) throw CArrayOverflowException(message);
    return count;
}

} // namespace

void CMibNode::Serialize(CMibArchive& ar)
{
    ar.Text(m_oid);
    ar.Text(m_label);
    ar.Int32(m_subId);
    ar.Int32(m_type);
    ar.Text(m_typeText);
    ar.Int32(m_access);
    ar.Text(m_accessText);
    ar.Text(m_defaultValue);
    ar.Int32(m_status);
    ar.Text(m_statusText);
    ar.Int32(m_kind);
    ar.Text(m_description);

    int32_t indexCount = GetIndexCount();
    ar.Int32(indexCount);
    // When storing, the count came from the list itself, so only loading has to resize it.
    if (!ar.IsStoring()) {
        m_indexes.resize(CheckedCount(indexCount, "CArray overflow in CMibNode with indexes array!"));
    }
    for (std::string& index : m_indexes) ar.Text(index);

    int32_t rangeCount = GetRangeCount();
    ar.Int32(rangeCount);
    if (!ar.IsStoring()) {
        m_ranges.resize(CheckedCount(rangeCount, "CArray overflow in CMibNode with ranges array!"));
    }
    for (CRange& range : m_ranges) range.Serialize(ar);

    int32_t enumCount = static_cast<int32_t>(m_enumerations.size());
    ar.Int32(enumCount);
    if (!ar.IsStoring()) {
        m_enumerations.resize(CheckedCount(enumCount, "CArray overflow in CMibNode with enum array!"));
    }
    for (CSnmpVarBind& entry : m_enumerations) {
        // The label lives in the var bind's OID field. Both texts pass through locals and are set
        // back only after loading.
        std::string label = entry.GetOid();
        std::string value = entry.GetValue();
        ar.Text(label);
        ar.Text(value);
        if (!ar.IsStoring()) {
            entry.SetOid(label);
            entry.SetValue(value);
        }
    }
}

// Compares the same fields that Serialize carries, so a field added there belongs here too. Lists
// must also agree in order.
bool CMibNode::SameRecord(const CMibNode& o) const
{
    return m_oid == o.m_oid && m_label == o.m_label && m_subId == o.m_subId && m_type == o.m_type &&
           m_typeText == o.m_typeText && m_access == o.m_access && m_accessText == o.m_accessText &&
           m_defaultValue == o.m_defaultValue && m_status == o.m_status && m_statusText == o.m_statusText &&
           m_kind == o.m_kind && m_description == o.m_description && m_indexes == o.m_indexes &&
           m_ranges == o.m_ranges && m_enumerations == o.m_enumerations;
}
