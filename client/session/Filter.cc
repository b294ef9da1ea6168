#include "client/session/Filter.h"

#include "client/session/UnitCollection.h"

std::unique_ptr<CFilterCondition> CFilterCondition::Create(long kind)
{
    switch (kind) {
    case kLogical:
        return std::make_unique<CLogicalCondition>();
    case kStaticGroup:
        return std::make_unique<CStaticGroupCondition>();
    case kVirtualGroup:
        return std::make_unique<CVirtualGroupCondition>();
    default:
        return nullptr;
    }
}

const CFilterCondition* CFilterCondition::GetNextChild(const CFilterCondition*) const
{
    return nullptr;
}

// ---- logical ----

void CLogicalCondition::SetOperator(long op)
{
    m_operator = op;
    m_valid = true;
}

bool CLogicalCondition::AddChild(CFilterCondition* child)
{
    if (child == nullptr) {
        return false;
    }
    m_children.emplace_back(child);
    return true;
}

bool CLogicalCondition::RemoveChild(CFilterCondition* child)
{
    for (auto it = m_children.begin(); child != nullptr && it != m_children.end(); ++it) {
        if (it->get() == child) {
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

bool CLogicalCondition::ReplaceChild(CFilterCondition* old, CFilterCondition* replacement)
{
    if (old == nullptr || replacement == nullptr) {
        return false;
    }
    for (auto& child : m_children) {
        if (child.get() == old) {
            child.release();
            child.reset(replacement);
            return true;
        }
    }
    return false;
}

std::string CLogicalCondition::GetOperatorText(long op)
{
    return op == kAnd ? "AND" : op == kOr ? "OR" : "n/a";
}

void CLogicalCondition::CopyFrom(const CFilterCondition& source)
{
    const auto& s = static_cast<const CLogicalCondition&>(source);
    m_operator = s.m_operator;
    m_valid = s.m_valid;
    m_children.clear();
    for (const auto& child : s.m_children) {
        std::unique_ptr<CFilterCondition> copy = Create(child->GetKind());
        if (copy) {
            copy->CopyFrom(*child);
            m_children.push_back(std::move(copy));
        }
    }
}

bool CLogicalCondition::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
    if (!m_valid) {
        return false;
    }
    bool result = true;
    for (const auto& child : m_children) {
        result = child->Evaluate(unit, groups);
        if ((m_operator == kAnd && !result) || (m_operator == kOr && result)) {
            break;
        }
    }
    return result;
}

bool CLogicalCondition::FromIdlNode(const VxCore::FilterConditionNode& node)
{
    if (node.eKind != VxCore::FilterLogical || (node.lOperator != kAnd && node.lOperator != kOr)) {
        return false;
    }
    SetOperator(node.lOperator);
    return true;
}

bool CLogicalCondition::ToIdlNode(VxCore::FilterConditionNode& node, long depth) const
{
    if (!m_valid) {
        return false;
    }
    node.eKind = VxCore::FilterLogical;
    node.lDepth = depth;
    node.lOperator = m_operator;
    node.lGroupId = 0;
    node.uValue._default();
    return true;
}

const CFilterCondition* CLogicalCondition::GetNextChild(const CFilterCondition* after) const
{
    if (after == nullptr) {
        return m_children.empty() ? nullptr : m_children.front().get();
    }
    for (size_t i = 0; i + 1 < m_children.size(); ++i) {
        if (m_children[i].get() == after) {
            return m_children[i + 1].get();
        }
    }
    return nullptr;
}

std::string CLogicalCondition::GetDescription(IGroupNames* groupInfo) const
{
    if (groupInfo == nullptr || !m_valid) {
        return "n/a";
    }
    const std::string separator = " " + GetOperatorText(m_operator) + " ";
    const bool brackets = m_children.size() >= 2;
    std::string text = brackets ? "(" : "";
    std::string previous;
    for (size_t i = 0; i < m_children.size(); ++i) {
        const std::string child = m_children[i]->GetDescription(groupInfo);
        if (i > 0 && !previous.empty() && !child.empty()) {
            text += separator;
        }
        text += child;
        previous = child;
    }
    return brackets ? text + ")" : text;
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
    const auto& s = static_cast<const CStaticGroupCondition&>(source);
    m_operator = s.m_operator;
    m_groupId = s.m_groupId;
    m_pattern = s.m_pattern;
    m_valid = s.m_valid;
}

bool CStaticGroupCondition::Evaluate(const CUnitId& unit, IUnitGroupValues* groups) const
{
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
    if (node == nullptr || !node->IsValid()) {
        return;
    }
    const CORBA::ULong at = nodes.length();
    nodes.length(at + 1);
    nodes[at].eKind = VxCore::FilterLogical;
    nodes[at].lDepth = 0;
    nodes[at].lOperator = 0;
    nodes[at].lGroupId = 0;
    nodes[at].uValue._default();
    node->ToIdlNode(nodes[at], depth);
    for (const CFilterCondition* child = node->GetNextChild(nullptr); child != nullptr;
         child = node->GetNextChild(child)) {
        FlattenFilterCondition(nodes, child, depth + 1);
    }
}

namespace {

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

}  // namespace

std::unique_ptr<CFilterCondition> BuildFilterCondition(const VxCore::SeqFilterCondition& nodes, CORBA::ULong& index)
{
    if (index >= nodes.length()) {
        return nullptr;
    }
    const VxCore::FilterConditionNode& element = nodes[index];
    std::unique_ptr<CFilterCondition> node = CFilterCondition::Create(MemoryKind(element.eKind));
    if (!node || !node->FromIdlNode(element) || node->GetKind() != CFilterCondition::kLogical) {
        return node;
    }
    auto* logical = static_cast<CLogicalCondition*>(node.get());
    while (index + 1 < nodes.length() && nodes[index + 1].lDepth > element.lDepth) {
        ++index;
        logical->AddChild(BuildFilterCondition(nodes, index).release());
    }
    return node;
}

// ---- filter ----

CFilter::CFilter(const CFilter& other)
{
    *this = other;
}

CFilter& CFilter::operator=(const CFilter& other)
{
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
    return m_root && m_root->Evaluate(unit, groups);
}

void CFilter::ToIdl(VxCore::SeqFilterCondition& nodes) const
{
    FlattenFilterCondition(nodes, m_root.get(), 0);
}

bool CFilter::FromIdl(const VxCore::SeqFilterCondition& nodes)
{
    m_root.reset();
    if (nodes.length() == 0) {
        return true;
    }
    CORBA::ULong index = 0;
    m_root = BuildFilterCondition(nodes, index);
    return m_root != nullptr;
}

std::string CFilter::GetDescription(IGroupNames* groupInfo) const
{
    return m_root ? m_root->GetDescription(groupInfo) : "";
}
