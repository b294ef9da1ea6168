/*
 * Turns one MIB node into a tree item that knows its picture, whether it can be read or set, and
 * how to run SNMP requests on itself. The constructor picks the picture from the node's kind, and
 * the request methods choose by that picture. A request has two halves: a Prepare method has the
 * helper build a read or a Set, or gives null, and once it is sent the answer is taken back
 * through the same helper. Tables rely on a fixed shape: the first child is the entry, and the
 * entry's children are the columns.
 */
#include "client/snmptools/mib/MibNodeWrapper.h"

#include <algorithm>

#include "client/snmptools/mib/SnmpHelper.h"

namespace {

// Kinds and pictures are numbered differently (kTable is 0, kImageTable is 3), so a kind must not
// be used as a picture directly. Kinds without a case, such as kModuleCompliance, get kImageOther.
int ImageOf(const CMibNode& node, const CMibNodeWrapper* parent)
{
    switch (node.GetKind()) {
    case CMibNode::kModuleIdentity: return CMibNodeWrapper::kImageModule;
    case CMibNode::kNotificationGroup: return CMibNodeWrapper::kImageNotificationGroup;
    case CMibNode::kOwnImage: return CMibNodeWrapper::kImageOwn;
    case CMibNode::kTrapType: return CMibNodeWrapper::kImageTrap;
    case CMibNode::kScalar: return CMibNodeWrapper::kImageScalar;
    case CMibNode::kTable: return CMibNodeWrapper::kImageTable;
    case CMibNode::kTableEntry: return CMibNodeWrapper::kImageEntry;
    case CMibNode::kColumn: {
        // A column's parent is its entry, whose index list holds labels. If that list contains
        // "ifIndex", the column labelled ifIndex gets the index picture; the comparison is exact,
        // including case.
        if (parent != nullptr) {
            const auto& indexes = parent->GetNode().GetIndexes();
            if (std::find(indexes.begin(), indexes.end(), node.GetLabel()) != indexes.end()) {
                return CMibNodeWrapper::kImageIndexColumn;
            }
        }
        return CMibNodeWrapper::kImageColumn;
    }
    default: return CMibNodeWrapper::kImageOther;
    }
}

bool IsWritableAccess(int access)
{
    return access == CMibNode::kReadWrite || access == CMibNode::kWriteOnly || access == CMibNode::kReadCreate;
}

} // namespace

// Keeps a reference to the node, so the node table must not move or drop it while the wrapper
// lives. The parent has to be passed here, not set later, because ImageOf looks up a column's
// label in it.
CMibNodeWrapper::CMibNodeWrapper(const CMibNode& node, CMibNodeWrapper* parent, CSnmpHelper* helper)
    : m_node(node), m_parent(parent), m_helper(helper)
{
    m_image = ImageOf(node, parent);
    const bool readable = m_image == kImageScalar || m_image == kImageTable || m_image == kImageColumn ||
                          m_image == kImageIndexColumn;
    // kNotAccessible is not ruled out here because a table itself has that access; for columns
    // PrepareGet makes that check.
    m_gettable = readable && node.GetAccess() != CMibNode::kAccessibleForNotify;
    // Only what the agent lets write is offered; a table (itself never
    // accessible) is settable once one of its columns is, which is known
    // when its children are added.
    m_settable = m_gettable && m_image != kImageTable && IsWritableAccess(node.GetAccess());
}

std::string CMibNodeWrapper::GetDefaultValue() const
{
    std::string v = m_node.GetDefaultValue();
    if (!v.empty()) {
        if (v.front() == '"') v.erase(0, 1);
        // The second emptiness test covers a value that is one single quote: the step before
        // leaves nothing, and back() must not be called on an empty string.
        if (!v.empty() && v.back() == '"') v.pop_back();
    }
    return v;
}

// Spaces and tabs after a line break are dropped until the next other character, so "a\n   b"
// becomes "a\r\nb". Indentation before the first break is kept, since afterBreak starts false.
std::string CMibNodeWrapper::FormatDescription(const std::string& description)
{
    std::string out;
    bool afterBreak = false;
    for (char c : description) {
        if (c == '\n') {
            out += "\r\n";
            afterBreak = true;
        } else if (c == ' ' || c == '\t') {
            if (!afterBreak) out += c;
        } else {
            out += c;
            afterBreak = false;
        }
    }
    return out;
}

const std::string& CMibNodeWrapper::GetDescriptionText()
{
    // A flag marks the text as made, because an empty description is a valid result too.
    if (!m_descriptionMade) {
        m_description = FormatDescription(m_node.GetDescription());
        m_descriptionMade = true;
    }
    return m_description;
}

// The returned pointer stays valid when m_children grows, since the vector moves the owning
// pointers and not the wrappers. An entry must be added to its table before it receives columns:
// the table becomes settable only if this entry is already its first child.
CMibNodeWrapper* CMibNodeWrapper::AddChild(std::unique_ptr<CMibNodeWrapper> child)
{
    if (!child) return nullptr;
    m_children.push_back(std::move(child));
    CMibNodeWrapper* added = m_children.back().get();
    // A column added to an entry makes its table settable when it is.
    if (m_image == kImageEntry && added->IsSettable() && m_parent != nullptr && m_parent->m_image == kImageTable &&
        m_parent->m_gettable && !m_parent->m_children.empty() && m_parent->m_children.front().get() == this) {
        m_parent->m_settable = true;
    }
    return added;
}

// Uses m_helper without a test, so a helper must be set before this is reached.
std::string CMibNodeWrapper::Result() const
{
    return m_helper->GetResultHeader() + m_helper->GetResultText();
}

void CMibNodeWrapper::TakeValues(std::vector<std::string>& values) const
{
    values.clear();
    for (const CSnmpVarBind& v : m_helper->GetResults()) values.push_back(v.GetValue());
}

std::shared_ptr<CSnmpRead> CMibNodeWrapper::PrepareGet() const
{
    if (m_helper == nullptr) return nullptr;
    switch (m_image) {
    case kImageScalar: return m_helper->PrepareGet(m_node.GetOid());
    case kImageColumn:
    case kImageIndexColumn:
        if (!IsAccessible()) return nullptr;
        return m_helper->PrepareTable(m_node.GetOid(), {m_node.GetOid()});
    // The read covers the accessible columns in child order. With none there is nothing to ask
    // for, so the answer is null.
    case kImageTable: {
        std::vector<std::string> oids;
        for (const CMibNodeWrapper* c : AccessibleColumns()) oids.push_back(c->GetOid());
        if (oids.empty()) return nullptr;
        return m_helper->PrepareTable(m_node.GetOid(), oids);
    }
    default: return nullptr;
    }
}

// Gives a table's columns in the order in which PrepareGet listed their OIDs, as both take them
// from AccessibleColumns; the two must stay in step.
std::vector<const CMibNodeWrapper*> CMibNodeWrapper::ValueColumns() const
{
    if (m_image != kImageTable) return {this};
    const std::vector<CMibNodeWrapper*> columns = AccessibleColumns();
    return std::vector<const CMibNodeWrapper*>(columns.begin(), columns.end());
}

// values changes on success alone, while result is filled either way, so the text of a failure
// still reaches the caller.
bool CMibNodeWrapper::TakeGet(const CSnmpRead& read, std::vector<std::string>& values, std::string& result)
{
    bool ok;
    if (m_image == kImageScalar) {
        std::string value;
        ok = m_helper->TakeGet(read, value, this);
        if (ok) values.assign(1, value);
    } else {
        ok = m_helper->TakeTable(read, ValueColumns());
        if (ok) TakeValues(values);
    }
    result = Result();
    return ok;
}

std::shared_ptr<CSnmpRead> CMibNodeWrapper::PrepareWalk() const
{
    return m_helper != nullptr ? m_helper->PrepareWalk(m_node.GetOid()) : nullptr;
}

bool CMibNodeWrapper::TakeWalk(const CSnmpRead& read, std::string& result)
{
    const bool ok = m_helper->TakeWalk(read, this);
    result = Result();
    return ok;
}

bool CMibNodeWrapper::GetScalarValue(std::string& value, std::string& result)
{
    if (m_image != kImageScalar || m_helper == nullptr) return false;
    const std::shared_ptr<CSnmpRead> read = PrepareGet();
    read->Send();
    std::vector<std::string> values;
    if (!TakeGet(*read, values, result)) return false;
    // A successful TakeGet on a scalar leaves exactly one value, which front() relies on.
    value = values.front();
    return true;
}

std::shared_ptr<CSnmpSet> CMibNodeWrapper::PrepareScalarSet(const std::string& value) const
{
    if (m_image != kImageScalar || m_helper == nullptr) return nullptr;
    return m_helper->PrepareScalarSet(m_node.GetOid(), m_node.GetType(), value, this);
}

bool CMibNodeWrapper::SetScalarValue(const std::string& value, std::string& result)
{
    const std::shared_ptr<CSnmpSet> set = PrepareScalarSet(value);
    if (set == nullptr) return false;
    const bool ok = m_helper->Send(*set);
    result = Result();
    return ok;
}

std::vector<CMibNodeWrapper*> CMibNodeWrapper::AccessibleColumns() const
{
    std::vector<CMibNodeWrapper*> columns;
    if (m_children.empty()) return columns;
    for (const auto& column : m_children.front()->GetChildren()) {
        if (column->IsAccessible()) columns.push_back(column.get());
    }
    return columns;
}

std::shared_ptr<CSnmpSet> CMibNodeWrapper::PrepareTableSet(const std::vector<std::string>& values,
                                                           const std::vector<std::pair<int, int>>& cells,
                                                           int columnCount) const
{
    const bool tableLike = m_image == kImageTable || m_image == kImageColumn || m_image == kImageIndexColumn;
    // Each value belongs to the cell at the same index, so lists of different lengths are refused.
    if (!tableLike || m_helper == nullptr || values.size() != cells.size()) return nullptr;
    std::vector<int> positions;
    // Flattens a cell into one index: row 2, column 1 with 4 columns gives 1 + 2 * 4 = 9. A
    // columnCount other than that of the table read would address other cells.
    for (const auto& cell : cells) positions.push_back(cell.second + cell.first * columnCount);
    return m_helper->PrepareTableSet(positions, values);
}

bool CMibNodeWrapper::SetTableValues(const std::vector<std::string>& values, const std::vector<std::pair<int, int>>& cells,
                                     int columnCount, std::string& result, std::vector<int>& failed)
{
    const std::shared_ptr<CSnmpSet> set = PrepareTableSet(values, cells, columnCount);
    if (set == nullptr) return false;
    const bool ok = m_helper->Send(*set);
    // Copied whether or not Send succeeded, so the caller gets the failed list in both cases.
    failed = set->GetFailed();
    result = Result();
    return ok;
}

// Containers pass the call on and do not list themselves, so a module or table without children
// adds nothing. A table goes past its entry straight to the columns.
void CMibNodeWrapper::AddLeaves(std::list<CMibNodeWrapper*>& leaves)
{
    switch (m_image) {
    case kImageModule:
    case kImageOther:
    case kImageNotificationGroup:
    case kImageEntry:
        for (const auto& child : m_children) child->AddLeaves(leaves);
        break;
    case kImageTable:
        if (!m_children.empty()) {
            for (const auto& column : m_children.front()->m_children) column->AddLeaves(leaves);
        }
        break;
    default: leaves.push_back(this);
    }
}

// The list is a member that the next call clears and refills, so the returned reference shows the
// latest collection, not a copy.
const std::list<CMibNodeWrapper*>& CMibNodeWrapper::CollectLeaves()
{
    m_leaves.clear();
    AddLeaves(m_leaves);
    return m_leaves;
}
