/*
 * Evaluates, copies, describes and converts filter trees, whose leaves test a unit against a
 * built-in or a virtual group. FlattenFilterCondition writes a tree as a pre-order list of nodes
 * with depths, and BuildFilterCondition makes the tree again from that order and those depths.
 * Each leaf class converts its own fields, and the filter passes questions on to its root. A leaf
 * counts only once Set, or a copy of a valid leaf, has made it valid; until then it matches
 * nothing and is left off the wire.
 */
#include "client/session/Filter.h"

#include <algorithm>
#include <utility>

#include "client/session/UnitCollection.h"
#include "idl/FilterBounds.h"

std::unique_ptr<CFilterCondition> CFilterCondition::Create(long kind)
{
    switch (kind) {
    case kLogical:
        return std::make_unique<CLogicalCondition>();
    case kStaticGroup:
        return std::make_unique<CStaticGroupCondition>();
    case kVirtualGroup:
        return std::make_unique<CVirtualGroupCondition>();
    // Also the way out for the -1 that MemoryKind gives an unknown wire kind.
    default:
        return nullptr;
    }
}

const CFilterCondition* CFilterCondition::GetNextChild(const CFilterCondition*) const
{
    return nullptr;
}

// ---- built-in group leaf ----

void CStaticGroupCondition::Set(long op, long groupId, const std::string& pattern)
{
    m_operator = op;
    m_groupId = groupId;
    m_pattern = pattern;
    m_valid = true;
}

std::string CStaticGroupCondition::GetOperatorText(long op)
{
    return op == kIs ? "Is" : op == kIsNot ? "Is Not" : "n/a";
}

void CStaticGroupCondition::CopyFrom(const CFilterCondition& source)
{
    // The cast is unchecked: `source` must be of this same class, which CFilter's assignment
    // ensures by creating the copy from the source's kind.
    const auto& s = static_cast<const CStaticGroupCondition&>(source);
    m_operator = s.m_operator;
    m_groupId = s.m_groupId;
    m_pattern = s.m_pattern;
    m_valid = s.m_valid;
}

bool CStaticGroupCondition::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
    // Without group values the answer is false for Is Not as well, rather than the opposite of a
    // failed match.
    if (!m_valid || groups == nullptr) {
        return false;
    }
    const bool match = MatchesSearchPatterns(groups->GetBuiltInGroupValue(unit, m_groupId), m_pattern.c_str());
    return m_operator == kIs ? match : m_operator == kIsNot ? !match : false;
}

bool CStaticGroupCondition::FromIdlNode(const VxCore::FilterConditionNode& node)
{
    if (node.eKind != VxCore::FilterStaticGroup || (node.lOperator != kIs && node.lOperator != kIsNot)) {
        return false;
    }
    // A union member may be read only when the discriminator names it, so _d() is tested first; an
    // element with no text gets an empty pattern.
    const bool carries = node.uValue._d() == VxCore::FilterStaticGroup && node.uValue.strValue() != nullptr;
    Set(node.lOperator, node.lGroupId, carries ? node.uValue.strValue() : "");
    return true;
}

bool CStaticGroupCondition::ToIdlNode(VxCore::FilterConditionNode& node, long depth) const
{
    if (!m_valid) {
        return false;
    }
    node.eKind = VxCore::FilterStaticGroup;
    node.lDepth = depth;
    node.lOperator = m_operator;
    node.lGroupId = m_groupId;
    // The setter copies the text and sets the union's discriminator, which FromIdlNode tests on
    // the way back.
    node.uValue.strValue(m_pattern.c_str());
    return true;
}

std::string CStaticGroupCondition::GetDescription(IGroupNames* groupInfo) const
{
    if (groupInfo == nullptr || !m_valid) {
        return "n/a";
    }
    return groupInfo->GetBuiltInName(m_groupId) + " " + GetOperatorText(m_operator) + " " + m_pattern;
}

// ---- virtual group leaf ----

void CVirtualGroupCondition::Set(long op, long groupId, long instanceId)
{
    m_operator = op;
    m_groupId = groupId;
    m_instanceId = instanceId;
    m_valid = true;
}

void CVirtualGroupCondition::CopyFrom(const CFilterCondition& source)
{
    const auto& s = static_cast<const CVirtualGroupCondition&>(source);
    m_operator = s.m_operator;
    m_groupId = s.m_groupId;
    m_instanceId = s.m_instanceId;
    m_valid = s.m_valid;
}

bool CVirtualGroupCondition::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
    if (!m_valid || groups == nullptr) {
        return false;
    }
    const long instance = groups->GetUnitGroupInstance(unit, m_groupId);
    // Compares ids exactly, with no patterns; an operator other than Is and Is Not matches no
    // unit.
    return m_operator == kIs ? instance == m_instanceId : m_operator == kIsNot ? instance != m_instanceId : false;
}

bool CVirtualGroupCondition::FromIdlNode(const VxCore::FilterConditionNode& node)
{
    if (node.eKind != VxCore::FilterVirtualGroup || (node.lOperator != kIs && node.lOperator != kIsNot)) {
        return false;
    }
    // A node without its instance (never sent by the server) names none.
    const long instance = node.uValue._d() == VxCore::FilterVirtualGroup ? node.uValue.lInstanceId() : -1;
    Set(node.lOperator, node.lGroupId, instance);
    return true;
}

bool CVirtualGroupCondition::ToIdlNode(VxCore::FilterConditionNode& node, long depth) const
{
    if (!m_valid) {
        return false;
    }
    node.eKind = VxCore::FilterVirtualGroup;
    node.lDepth = depth;
    node.lOperator = m_operator;
    node.lGroupId = m_groupId;
    node.uValue.lInstanceId(m_instanceId);
    return true;
}

std::string CVirtualGroupCondition::GetDescription(IGroupNames* groupInfo) const
{
    if (groupInfo == nullptr || !m_valid) {
        return "n/a";
    }
    return groupInfo->GetVirtualGroupName(m_groupId) + " " + GetOperatorText(m_operator) + " " +
           groupInfo->GetGroupInstanceName(m_instanceId);
}

// ---- wire form ----

void FlattenFilterCondition(VxCore::SeqFilterCondition& nodes, const CFilterCondition* node, long depth)
{
    // Pre-order: a node's children go on the stack last first.
    std::vector<std::pair<const CFilterCondition*, long>> pending{{node, depth}};
    // With children A and B, B is pushed first, so A and all below it are written before B is
    // popped.
    while (!pending.empty()) {
        const auto [current, level] = pending.back();
        pending.pop_back();
        if (current == nullptr || !current->IsValid()) {
            // An invalid node takes its whole subtree with it, as its children are not pushed.
            continue;
        }
        const CORBA::ULong at = nodes.length();
        nodes.length(at + 1);
        nodes[at].eKind = VxCore::FilterLogical;
        nodes[at].lDepth = 0;
        nodes[at].lOperator = 0;
        nodes[at].lGroupId = 0;
        nodes[at].uValue._default();
        current->ToIdlNode(nodes[at], level);
        if (current->GetKind() == CFilterCondition::kLogical) {
            const auto* logical = static_cast<const CLogicalCondition*>(current);
            for (size_t i = logical->GetChildCount(); i-- > 0;) {
                pending.emplace_back(logical->GetChild(i), level + 1);
            }
        }
    }
}

namespace {

// Mapped by name, not cast: the leaf kinds have swapped numbers on the wire, so a cast would make
// a virtual leaf out of a static one.
long MemoryKind(VxCore::FilterConditionKind wire)
{
    switch (wire) {
    case VxCore::FilterLogical:
        return CFilterCondition::kLogical;
    case VxCore::FilterVirtualGroup:
        return CFilterCondition::kVirtualGroup;
    case VxCore::FilterStaticGroup:
        return CFilterCondition::kStaticGroup;
    default:
        return -1;
    }
}

// The node an element names, filled from it; `open` when it is a logical
// node that takes the deeper elements after it as children.
std::unique_ptr<CFilterCondition> NodeFrom(const VxCore::FilterConditionNode& element, bool& open)
{
    std::unique_ptr<CFilterCondition> node = CFilterCondition::Create(MemoryKind(element.eKind));
    // The order matters: FromIdlNode fills leaves too, so it must run before the kind is tested.
    open = node && node->FromIdlNode(element) && node->GetKind() == CFilterCondition::kLogical;
    return node;
}

}  // namespace

// Keeps a stack of the open logical nodes from the root down, so the list is read once, without
// recursion.
std::unique_ptr<CFilterCondition> BuildFilterCondition(const VxCore::SeqFilterCondition& nodes, CORBA::ULong& index)
{
    if (index >= nodes.length()) {
        return nullptr;
    }
    bool open = false;
    std::unique_ptr<CFilterCondition> root = NodeFrom(nodes[index], open);
    // The logical nodes still taking children, with their elements' depths.
    std::vector<std::pair<CLogicalCondition*, CORBA::Long>> parents;
    if (open) {
        parents.emplace_back(static_cast<CLogicalCondition*>(root.get()), nodes[index].lDepth);
    }
    while (index + 1 < nodes.length()) {
        const VxCore::FilterConditionNode& element = nodes[index + 1];
        // Closes the nodes that are not above this element. With logical nodes at depths 0 and 1,
        // then leaves at 2 and 1, the leaf at 2 goes under the second node; the leaf at 1 closes
        // that node (1 <= 1) and goes under the root.
        while (!parents.empty() && element.lDepth <= parents.back().second) {
            parents.pop_back();
        }
        if (parents.empty()) {
            // An element no deeper than the root is not part of this tree, so index stays before
            // it.
            break;
        }
        ++index;
        std::unique_ptr<CFilterCondition> node = NodeFrom(element, open);
        // Noted before release() empties `node`, since the pointer is still needed if this child
        // takes children itself.
        CFilterCondition* added = node.get();
        if (!parents.back().first->AddChild(node.release()) || !open) {
            continue;
        }
        parents.emplace_back(static_cast<CLogicalCondition*>(added), element.lDepth);
    }
    return root;
}

// ---- filter ----

CFilter::CFilter(const CFilter& other)
{
    *this = other;
}

CFilter& CFilter::operator=(const CFilter& other)
{
    // Without this test, resetting m_root would destroy the very tree to be copied.
    if (this == &other) {
        return *this;
    }
    m_name = other.m_name;
    m_valid = other.m_valid;
    m_root.reset();
    if (other.m_root) {
        m_root = CFilterCondition::Create(other.m_root->GetKind());
        if (m_root) {
            m_root->CopyFrom(*other.m_root);
        } else {
            // A kind with no class cannot be copied, so the copy is marked invalid instead of
            // passing for a filter without conditions.
            m_valid = false;
        }
    }
    return *this;
}

bool CFilter::SetName(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    m_name = name;
    m_valid = true;
    return true;
}

bool CFilter::SetRootCondition(CFilterCondition* root)
{
    if (root == nullptr) {
        return false;
    }
    m_root.reset(root);
    return true;
}

bool CFilter::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
    // No tree means no match, so a filter without conditions lets no unit through.
    return m_root && m_root->Evaluate(unit, groups);
}

void CFilter::ToIdl(VxCore::SeqFilterCondition& nodes) const
{
    FlattenFilterCondition(nodes, m_root.get(), 0);
}

std::vector<long> CFilter::GetVirtualGroupIds() const
{
    VxCore::SeqFilterCondition nodes;
    // Goes by the flat list, so groups come in pre-order and invalid nodes are left out: leaves on
    // groups 7, 3 and 7 give 7, 3.
    ToIdl(nodes);
    std::vector<long> ids;
    for (CORBA::ULong i = 0; i < nodes.length(); ++i) {
        if (nodes[i].eKind == VxCore::FilterVirtualGroup &&
            std::find(ids.begin(), ids.end(), nodes[i].lGroupId) == ids.end()) {
            ids.push_back(nodes[i].lGroupId);
        }
    }
    return ids;
}

bool CFilter::FromIdl(const VxCore::SeqFilterCondition& nodes, std::string* refused)
{
    // Dropped first, so a refused list leaves the filter with no tree, not with its old one. Name
    // and validity stay as they were.
    m_root.reset();
    if (nodes.length() == 0) {
        return true;
    }
    // Deeper than the server stores: the editor and the tree views are not
    // built for it, so it is refused whole.
    if (FilterBounds::Levels(nodes) > FilterBounds::kMostLevels) {
        if (refused != nullptr) {
            *refused = FilterBounds::RefusalText(FilterBounds::kTooDeep);
        }
        return false;
    }
    CORBA::ULong index = 0;
    m_root = BuildFilterCondition(nodes, index);
    return m_root != nullptr;
}

std::string CFilter::GetDescription(IGroupNames* groupInfo) const
{
    return m_root ? m_root->GetDescription(groupInfo) : "";
}
