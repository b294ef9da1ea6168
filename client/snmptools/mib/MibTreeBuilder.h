#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/snmptools/mib/MibModuleCache.h"
#include "client/snmptools/mib/MibNode.h"

class CMibNodeWrapper;

// The MIB tree of one unit type: its modules from the cache or the server,
// linked under ".1" with nodes added for missing parents, children sorted
// by sub-id. One builder per browser; the node table must not change while
// a wrapper tree made from it exists.
class CMibTreeBuilder {
public:
    // Module files are cached in `cacheFolder` (one per server).
    explicit CMibTreeBuilder(std::string cacheFolder) : m_cache(std::move(cacheFolder)) {}
    virtual ~CMibTreeBuilder() = default;

    // True when at least one node was loaded. WardenException gives false;
    // a CORBA failure leaves as CCorbaException*.
    bool Build(VxCore::MibManager_ptr manager, long unitType, long& mibVersionId);
    bool LoadModule(VxCore::MibManager_ptr manager, const VxCore::MibModuleInfo& module);
    static void AppendNodes(const VxCore::SeqMibNodeInfo& nodes, std::vector<CMibNode>& table);
    static void ConvertNode(const VxCore::MibNodeInfo& info, CMibNode& node);
    void LinkNodes();
    void SortChildren();
    // Parent OID text ("" for a one-arc OID, then `isRoot`), and the
    // parent's own sub-id.
    static std::string GetParentOid(const std::string& oid, bool& isRoot, int32_t& parentSubId);
    // The label of the node with that OID, else of the nearest known
    // ancestor when it is a scalar or a column; else "".
    std::string GetLabelForOid(const std::string& oid) const;
    // The root's wrapper with one wrapper per node below it (the caller owns
    // the root, which owns its children); null without a root.
    std::unique_ptr<CMibNodeWrapper> CreateWrapperTree() const;
    void Clear();

    const CMibNode* GetRoot() const { return m_root < 0 ? nullptr : &m_nodes[m_root]; }
    const std::vector<CMibNode>& GetNodes() const { return m_nodes; }
    // Test seam: the table is filled without a server.
    std::vector<CMibNode>& Nodes() { return m_nodes; }
    // Map, link, sort and find the root over the table as it stands.
    void Assemble();
    // How many modules the last Build fetched from the server.
    int GetFetchCount() const { return m_fetches; }

private:
    void AddChildWrappers(CMibNodeWrapper& wrapper, int32_t position) const;

    CMibModuleCache m_cache;
    int32_t m_root = -1;
    std::vector<CMibNode> m_nodes;
    std::map<std::string, int32_t> m_oids;
    int m_fetches = 0;
};
