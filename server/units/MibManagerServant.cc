/*
 * Answers remote queries about MIB modules by asking two managers and copying what they return
 * into CORBA reply sequences. Each request gathers its result in local containers first and turns
 * a failed result into an exception before any out parameter is written. The reply is then built
 * in a _var and handed over at the end, so an exception on the way frees it. Tree nodes arrive as
 * raw pointers that a local list owns until they have been copied field by field.
 */
#include "server/units/MibManagerServant.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/snmp/MibModuleManager.h"
#include "server/snmp/MibTreeManager.h"
#include "server/snmp/MibTreeNode.h"
#include "server/units/ServantResult.h"

namespace {


void RaiseOnFailure(const CResult& result)
{
    if (result.IsFailure()) {
        RaiseWardenException(result.GetMessage());
    }
}

// The sequence frees its strings itself, so each element gets its own string_dup copy instead of a
// pointer into the CString. An empty input gives length 0.
void FillStrings(VxCore::SeqString& out, const VxCore::CVector<VxCore::CString>& in)
{
    out.length(static_cast<CORBA::ULong>(in.GetCount()));
    for (CORBA::ULong i = 0; i < out.length(); ++i) {
        out[i] = CORBA::string_dup(in[static_cast<int>(i)].GetText());
    }
}

void FillNode(VxCore::MibNodeInfo& out, const CMibTreeNode& node)
{
    out.strOid = CORBA::string_dup(node.GetOid().GetText());
    out.strLabel = CORBA::string_dup(node.GetLabel().GetText());
    out.lSubId = node.GetSubId();
    out.lType = node.GetType();
    out.strType = CORBA::string_dup(node.GetTypeText().GetText());
    out.lAccess = node.GetAccess();
    out.strAccess = CORBA::string_dup(node.GetAccessText().GetText());
    out.lStatus = node.GetStatus();
    out.strStatus = CORBA::string_dup(node.GetStatusText().GetText());
    out.lKind = node.GetKind();
    out.strDescription = CORBA::string_dup(node.GetDescription().GetText());
    out.strDefaultValue = CORBA::string_dup(node.GetDefaultValue().GetText());
    FillStrings(out.seqIndexes, node.GetIndexes());

    const auto& ranges = node.GetRanges();
    out.seqRanges.length(static_cast<CORBA::ULong>(ranges.GetCount()));
    for (CORBA::ULong i = 0; i < out.seqRanges.length(); ++i) {
        const CMibTreeNode::CRange& range = ranges[static_cast<int>(i)];
        // The first of the pair goes to the upper bound, the second to the lower: ("255", "0")
        // becomes upper 255, lower 0.
        out.seqRanges[i].lUpperBound = MibNumber(range.first.GetText());
        out.seqRanges[i].lLowerBound = MibNumber(range.second.GetText());
    }
    // An enumeration is kept as a variable: label in the OID text, number in
    // the value text.
    const auto& enumerations = node.GetEnumerations();
    out.seqEnumerations.length(static_cast<CORBA::ULong>(enumerations.GetCount()));
    for (CORBA::ULong i = 0; i < out.seqEnumerations.length(); ++i) {
        const CSnmpVariable& e = enumerations[static_cast<int>(i)];
        out.seqEnumerations[i].lValue = MibNumber(e.ValueRef().GetText());
        out.seqEnumerations[i].strLabel = CORBA::string_dup(e.OidRef().GetText());
    }
}

// Deletes the node records of a tree on every way out.
class CNodeList {
public:
    CNodeList() = default;
    // Copying is ruled out because two lists holding the same pointers would delete each node
    // twice.
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;
    ~CNodeList()
    {
        for (int i = 0; i < m_nodes.GetCount(); ++i) {
            delete static_cast<CMibTreeNode*>(m_nodes.GetAt(i));
        }
        m_nodes.RemoveAll();
    }
    // Handed to GetModuleTree to be filled. Whatever lands in it is deleted with the list, also
    // when that call reports failure.
    CPointerVector& Nodes() { return m_nodes; }

private:
    CPointerVector m_nodes;
};

}  // namespace

CORBA::Long MibNumber(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    const long long value = std::strtoll(text, nullptr, 10);
    // Going through unsigned types makes the cut to 32 bits a plain modulo: 4294967296 becomes 0
    // and 2147483648 becomes -2147483648. Text beyond the range of long long is first clamped by
    // strtoll, so its own low bits are lost.
    return static_cast<CORBA::Long>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// Both managers are looked up once, here. A pointer that is null now stays null, and the calls
// that need it raise an exception.
CMibManagerServant::CMibManagerServant() : CMibManagerServant(CMibTreeManager::Instance(), CMibModuleManager::GetInstance())
{
}

CMibManagerServant::CMibManagerServant(CMibTreeManager* treeManager, CMibModuleManager* moduleManager)
    : m_treeManager(treeManager), m_moduleManager(moduleManager)
{
}

CMibManagerServant::~CMibManagerServant() = default;

// Checked per call and not in the constructor, so a servant without a module manager can still
// serve GetMibModuleTree.
CMibModuleManager& CMibManagerServant::ModuleManager() const
{
    if (m_moduleManager == nullptr) {
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    }
    return *m_moduleManager;
}

void CMibManagerServant::GetMibModulesInfo(CORBA::Long lUnitTypeId, VxCore::SeqMibModuleInfo_out modules,
                                           CORBA::Long& lMibVersionId)
{
    std::vector<CMibModuleInfo> found;
    int32_t versionId = 0;
    RaiseOnFailure(ModuleManager().GetMibModulesInfo(lUnitTypeId, found, versionId));
    VxCore::SeqMibModuleInfo_var out = new VxCore::SeqMibModuleInfo(static_cast<CORBA::ULong>(found.size()));
    // The constructor argument only reserves room; the length must be set before the elements may
    // be indexed.
    out->length(static_cast<CORBA::ULong>(found.size()));
    for (CORBA::ULong i = 0; i < out->length(); ++i) {
        out[i].strModuleName = CORBA::string_dup(found[i].GetModuleLocalName().GetText());
        out[i].lFileTime = found[i].GetFileTime();
    }
    // Written only once the list is complete, so an exception leaves the caller's value as it was.
    lMibVersionId = versionId;
    // _retn() gives up ownership; otherwise the _var would free the sequence the caller is about
    // to receive.
    modules = out._retn();
}

void CMibManagerServant::GetMibModuleTree(const VxCore::MibModuleInfo& module, VxCore::SeqMibNodeInfo_out nodes,
                                          CORBA::Boolean& bLoaded, VxCore::SeqString_out messages)
{
    if (m_treeManager == nullptr) {
        RaiseWardenException(CResult::Error(kGenericError).GetMessage());
    }
    CNodeList tree;
    RaiseOnFailure(m_treeManager->GetModuleTree(VxCore::CString(module.strModuleName.in()), tree.Nodes()));
    // The tree lock is released by now; the copy into the reply runs
    // without it.
    VxCore::SeqMibNodeInfo_var out = new VxCore::SeqMibNodeInfo(static_cast<CORBA::ULong>(tree.Nodes().GetCount()));
    out->length(static_cast<CORBA::ULong>(tree.Nodes().GetCount()));
    for (CORBA::ULong i = 0; i < out->length(); ++i) {
        FillNode(out[i], *static_cast<const CMibTreeNode*>(tree.Nodes().GetAt(static_cast<int>(i))));
    }
    // Reached only after a successful load, since a failure has already raised; bLoaded is
    // therefore never set to false here.
    bLoaded = true;
    // An out sequence may not be null in the CORBA mapping, so an empty one stands for no
    // messages.
    messages = new VxCore::SeqString;
    nodes = out._retn();
}

void CMibManagerServant::GetUnitId(CORBA::Long lMibVersionId, VxCore::SeqLong_out unitTypeIds)
{
    std::vector<int32_t> ids;
    RaiseOnFailure(ModuleManager().GetUnitId(lMibVersionId, ids));
    VxCore::SeqLong_var out = new VxCore::SeqLong(static_cast<CORBA::ULong>(ids.size()));
    out->length(static_cast<CORBA::ULong>(ids.size()));
    for (CORBA::ULong i = 0; i < out->length(); ++i) {
        out[i] = ids[i];
    }
    unitTypeIds = out._retn();
}
