/*
 * Loads the MIB modules of a unit type into one flat node table, from the cache where possible and
 * otherwise from the server, and links the table into a tree. Build fills the table; Assemble then
 * maps OIDs to positions, links children to parents, sorts them and looks up the root, in that
 * order. Links are positions in the table, not pointers, because the table grows while modules
 * load and while missing parents are added. CreateWrapperTree comes last, since its wrappers hold
 * references into the table.
 */
#include "client/snmptools/mib/MibTreeBuilder.h"

#include <algorithm>
#include <mutex>

#include "client/model/IdlText.h"
#include "client/session/CorbaException.h"
#include "client/snmptools/mib/MibNodeWrapper.h"

namespace {

// Every builder sorts under this one lock.
std::mutex g_sortLock;

} // namespace

bool CMibTreeBuilder::Build(VxCore::MibManager_ptr manager, long unitType, long& mibVersionId)
{
    Clear();
    // Reset here and not in Clear, so the count survives a Clear made after the build.
    m_fetches = 0;
    if (CORBA::is_nil(manager)) return false;
    try {
        VxCore::SeqMibModuleInfo_var modules;
        CORBA::Long version = 0;
        CallRemote([&] { manager->GetMibModulesInfo(unitType, modules.out(), version); });
        mibVersionId = version;
        for (CORBA::ULong i = 0; i < modules->length(); ++i) {
            // The result is ignored on purpose of the loop: a module that cannot be loaded is left
            // out and the others still load.
            LoadModule(manager, modules[i]);
        }
    } catch (const VxCore::WardenException&) {
        Clear();
        return false;
    }
    if (m_nodes.empty()) return false;
    Assemble();
    return true;
}

// Meant to run once on a freshly filled table, since LinkNodes appends to the child lists and does
// not empty them first.
void CMibTreeBuilder::Assemble()
{
    m_oids.clear();
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        // emplace keeps the first position when an OID occurs twice; LinkNodes uses this to skip
        // the later ones.
        m_oids.emplace(m_nodes[i].GetOid(), static_cast<int32_t>(i));
    }
    LinkNodes();
    SortChildren();
    // Looked up after linking, because LinkNodes may itself have added ".1" as a missing parent.
    const auto root = m_oids.find(".1");
    m_root = root == m_oids.end() ? -1 : root->second;
}

bool CMibTreeBuilder::LoadModule(VxCore::MibManager_ptr manager, const VxCore::MibModuleInfo& module)
{
    const std::string name = IdlText(module.strModuleName);
    if (m_cache.Read(name, module.lFileTime, CMibModuleCache::kFormatVersion, m_nodes)) return true;
    try {
        VxCore::SeqMibNodeInfo_var nodes;
        CORBA::Boolean loaded = false;
        VxCore::SeqString_var messages;
        // Counted before the call, so a fetch that throws or comes back not loaded counts as well.
        ++m_fetches;
        CallRemote([&] { manager->GetMibModuleTree(module, nodes.out(), loaded, messages.out()); });
        if (!loaded) return false;
        // Marks where this module's nodes start in the shared table, so that Write can tell them
        // from those of earlier modules.
        const size_t first = m_nodes.size();
        AppendNodes(nodes.in(), m_nodes);
        m_cache.Write(name, module.lFileTime, CMibModuleCache::kFormatVersion, m_nodes, first);
        return true;
    } catch (const VxCore::WardenException&) {
        return false;
    }
}

void CMibTreeBuilder::AppendNodes(const VxCore::SeqMibNodeInfo& nodes, std::vector<CMibNode>& table)
{
    const size_t first = table.size();
    table.resize(first + nodes.length());
    for (CORBA::ULong i = 0; i < nodes.length(); ++i) ConvertNode(nodes[i], table[first + i]);
}

void CMibTreeBuilder::ConvertNode(const VxCore::MibNodeInfo& info, CMibNode& node)
{
    node.SetOid(IdlText(info.strOid));
    node.SetLabel(IdlText(info.strLabel));
    node.SetSubId(info.lSubId);
    node.SetType(info.lType);
    node.SetTypeText(IdlText(info.strType));
    node.SetAccess(info.lAccess);
    node.SetAccessText(IdlText(info.strAccess));
    node.SetStatus(info.lStatus);
    node.SetStatusText(IdlText(info.strStatus));
    node.SetKind(info.lKind);
    node.SetDescription(IdlText(info.strDescription));
    node.SetDefaultValue(IdlText(info.strDefaultValue));
    std::vector<std::string> indexes;
    for (CORBA::ULong i = 0; i < info.seqIndexes.length(); ++i) {
        const char* index = info.seqIndexes[i];
        indexes.push_back(index != nullptr ? index : "");
    }
    node.SetIndexes(indexes);
    // Unsigned32 and its older twin carry unsigned bounds.
    const bool isUnsigned = info.lType == 14 || info.lType == 15;
    // The bound arrives as a signed 32-bit number. A value of -1 becomes "4294967295" for the two
    // unsigned types and "-1" for the others.
    const auto bound = [isUnsigned](CORBA::Long v) {
        return isUnsigned ? std::to_string(static_cast<uint32_t>(v)) : std::to_string(static_cast<int32_t>(v));
    };
    std::vector<CMibNode::CRange> ranges;
    for (CORBA::ULong i = 0; i < info.seqRanges.length(); ++i) {
        ranges.emplace_back(bound(info.seqRanges[i].lUpperBound), bound(info.seqRanges[i].lLowerBound));
    }
    node.SetRanges(ranges);
    std::vector<CSnmpVarBind> enums;
    for (CORBA::ULong i = 0; i < info.seqEnumerations.length(); ++i) {
        CSnmpVarBind entry;
        entry.SetOid(IdlText(info.seqEnumerations[i].strLabel));
        entry.SetType(0);
        entry.SetValue(std::to_string(static_cast<int32_t>(info.seqEnumerations[i].lValue)));
        enums.push_back(entry);
    }
    node.SetEnumerations(enums);
}

// Cuts the last arc: ".1.3.6" gives ".1.3" with parentSubId 3. For ".1" the last dot is at
// position 0, so isRoot is set and the text is empty.
std::string CMibTreeBuilder::GetParentOid(const std::string& oid, bool& isRoot, int32_t& parentSubId)
{
    isRoot = false;
    parentSubId = 0;
    const size_t dot = oid.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        isRoot = true;
        return std::string();
    }
    const std::string parent = oid.substr(0, dot);
    const size_t parentDot = parent.rfind('.');
    parentSubId = static_cast<int32_t>(std::strtol(parent.c_str() + (parentDot == std::string::npos ? 0 : parentDot + 1),
                                                   nullptr, 10));
    return parent;
}

void CMibTreeBuilder::LinkNodes()
{
    // The size is read again on each pass, so parents appended below are visited too and get
    // parents of their own. A lone ".1.3.6" thus adds ".1.3", and that one adds ".1".
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const std::string oid = m_nodes[i].GetOid();
        const auto own = m_oids.find(oid);
        // A repeated OID is linked at its first position only; later copies get no parent and stay
        // out of the tree.
        if (own == m_oids.end() || own->second != static_cast<int32_t>(i)) continue;
        bool isRoot = false;
        int32_t parentSubId = 0;
        const std::string parentOid = GetParentOid(oid, isRoot, parentSubId);
        if (isRoot) continue;
        int32_t parent;
        const auto found = m_oids.find(parentOid);
        if (found != m_oids.end()) {
            parent = found->second;
        } else {
            CMibNode added;
            added.SetOid(parentOid);
            added.SetLabel(std::to_string(parentSubId));
            added.SetSubId(parentSubId);
            added.SetTypeText("Other");
            added.SetKind(CMibNode::kOther);
            parent = static_cast<int32_t>(m_nodes.size());
            m_nodes.push_back(added);
            m_oids.emplace(parentOid, parent);
        }
        // Indexes the table afresh, because the push_back above may have moved the nodes.
        m_nodes[parent].AddChild(static_cast<int32_t>(i));
        m_nodes[i].SetParent(parent);
    }
}

// Reorders positions within the child lists and leaves the table alone, so m_oids and the parent
// links stay correct. Children with equal sub-ids keep the order in which they were linked.
void CMibTreeBuilder::SortChildren()
{
    std::lock_guard<std::mutex> guard(g_sortLock);
    for (CMibNode& node : m_nodes) {
        std::stable_sort(node.Children().begin(), node.Children().end(),
                         [this](int32_t a, int32_t b) { return m_nodes[a].GetSubId() < m_nodes[b].GetSubId(); });
    }
}

std::string CMibTreeBuilder::GetLabelForOid(const std::string& oid) const
{
    const auto exact = m_oids.find(oid);
    if (exact != m_oids.end()) return m_nodes[exact->second].GetLabel();
    std::string prefix = oid;
    // Drops one arc at a time and stops at the first known ancestor. With a scalar at ".1.3.5",
    // asking for ".1.3.5.0" gives the scalar's label; if that ancestor is another kind of node,
    // the answer is "" and no higher one is tried.
    for (size_t dot = prefix.rfind('.'); dot != std::string::npos && dot > 0; dot = prefix.rfind('.')) {
        prefix.resize(dot);
        const auto found = m_oids.find(prefix);
        if (found != m_oids.end()) {
            const CMibNode& node = m_nodes[found->second];
            return node.IsColumn() || node.IsScalar() ? node.GetLabel() : std::string();
        }
    }
    return std::string();
}

std::unique_ptr<CMibNodeWrapper> CMibTreeBuilder::CreateWrapperTree() const
{
    if (m_root < 0) return nullptr;
    // Wrappers start without an SNMP helper, so their Prepare methods give null until one is set.
    auto root = std::make_unique<CMibNodeWrapper>(m_nodes[m_root], nullptr, nullptr);
    AddChildWrappers(*root, m_root);
    return root;
}

void CMibTreeBuilder::AddChildWrappers(CMibNodeWrapper& wrapper, int32_t position) const
{
    for (int32_t child : m_nodes[position].GetChildren()) {
        // The child is attached before its own children are made. CMibNodeWrapper::AddChild needs
        // this order: an entry must already hang in its table when a settable column arrives, or
        // the table would not become settable.
        CMibNodeWrapper* added = wrapper.AddChild(std::make_unique<CMibNodeWrapper>(m_nodes[child], &wrapper, nullptr));
        AddChildWrappers(*added, child);
    }
}

// Wrappers made from this table refer to its nodes, so they must be gone before it is emptied.
void CMibTreeBuilder::Clear()
{
    m_nodes.clear();
    m_oids.clear();
    m_root = -1;
}
