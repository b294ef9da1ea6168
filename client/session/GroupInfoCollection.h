#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/DocumentPart.h"

// The names a filter's description shows ("n/a" for unknown ids).
class IGroupNames {
public:
    virtual ~IGroupNames() = default;
    virtual std::string GetBuiltInName(long groupId) = 0;
    virtual std::string GetVirtualGroupName(long groupId) = 0;
    virtual std::string GetGroupInstanceName(long instanceId) = 0;
};

// The document's cache of the server's virtual groups and their instances,
// the road by which they are edited on the server, and the fixed table of
// built-in groups (-10 "Unit type", -11 "Software version", -12 "Online
// status", -13 "Subnet").
//
// Lock: one recursive mutex guarding the cache, never held across a remote
// call. Edits reach the cache only after the server accepted them.
class CGroupInfoCollection : public IGroupNames, public CDocumentPart {
public:
    enum { kUnitType = -10, kSoftwareVersion = -11, kOnlineStatus = -12, kSubnet = -13 };

    CGroupInfoCollection() = default;
    ~CGroupInfoCollection() override = default;

    // Reads every group and its instances; a failure part way leaves the
    // cache empty and not loaded.
    bool LoadVirtualGroups();
    bool IsLoaded();

    std::vector<long> GetVirtualGroupIds();
    std::string GetVirtualGroupName(long groupId) override;
    bool IsVirtualGroup(long groupId);
    std::vector<long> GetGroupInstanceIds(long groupId);
    std::string GetGroupInstanceName(long instanceId) override;
    bool IsInstanceOfGroup(long instanceId, long groupId);
    static std::vector<long> GetBuiltInGroupIds();
    static std::string GetBuiltInGroupName(long groupId);
    std::string GetBuiltInName(long groupId) override { return GetBuiltInGroupName(groupId); }
    static bool IsBuiltInGroupId(long groupId);
    bool IsKnownGroupId(long groupId);

    long AddVirtualGroup(const std::string& name, std::string& error);
    bool SetVirtualGroup(long groupId, const std::string& name, std::string& error);
    bool DeleteVirtualGroup(long groupId, std::string& error);
    long AddGroupInstance(long groupId, const std::string& name, std::string& error);
    bool SetGroupInstance(long instanceId, long groupId, const std::string& name, std::string& error);
    bool DeleteGroupInstance(long instanceId, long groupId, std::string& error);

private:
    void Clear();

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    std::map<long, std::string> m_groups;
    std::map<long, std::string> m_instances;
    std::multimap<long, long> m_groupInstances;
    // Counts loads and edits: a load overtaken by another stores nothing.
    uint64_t m_generation = 0;
};
