#pragma once

#include <string>
#include <vector>

#include "client/session/NamedCollection.h"

// A named, ordered list of group ids laying out the unit tree (first =
// top level). Any ids, repeats included.
class CHierarchy {
public:
    CHierarchy() = default;
    virtual ~CHierarchy() = default;
    CHierarchy(const CHierarchy&) = default;
    CHierarchy& operator=(const CHierarchy&) = default;

    bool SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }
    bool IsValid() const { return m_valid; }
    const std::vector<long>& GetGroupIds() const { return m_levels; }
    long GetGroupIdAt(unsigned level) const;
    bool ContainsGroup(long groupId) const;
    void AddGroup(long groupId) { m_levels.push_back(groupId); }
    bool RemoveGroup(long groupId);
    bool MoveGroupUp(long groupId);
    bool MoveGroupDown(long groupId);

private:
    long IndexOf(long groupId) const;

    bool m_valid = false;
    std::string m_name;
    std::vector<long> m_levels;
};

// What hierarchies add to a named collection: their levels on the wire.
struct CHierarchiesKind {
    using Item = CHierarchy;
    using Module = VxCore::UnitCollectionEx_ptr;
    static constexpr const char* kPlural = "Hierarchies";
    static constexpr const char* kNewInvalid = "New hierarchy is invalid";
    static constexpr const char* kInvalid = "Hierarchy is invalid";

    // Every hierarchy the server lists; none is left out.
    static void Read(Module module, std::vector<CHierarchy>& hierarchies, std::string& refused);
    static void Add(Module module, const CHierarchy& hierarchy);
    static void Set(Module module, const CHierarchy& hierarchy);
    static void Delete(Module module, const std::string& name);
    static void Rename(Module module, const std::string& name, const std::string& newName);
};

// The document's cache of the server's hierarchies; the operations under
// the names the rest of the client knows. An empty hierarchy (no levels)
// when a name is not cached.
class CHierarchiesManager : public CNamedCollection<CHierarchiesKind> {
public:
    bool LoadHierarchies() { return Load(); }
    bool AddHierarchy(const CHierarchy& hierarchy, std::string& error) { return Add(hierarchy, error); }
    bool SetHierarchy(unsigned index, const CHierarchy& hierarchy, std::string& error)
    {
        return Set(index, hierarchy, error);
    }
    bool DeleteHierarchy(unsigned index, std::string& error) { return Delete(index, error); }
    bool RenameHierarchy(unsigned index, const std::string& newName, std::string& error)
    {
        return Rename(index, newName, error);
    }
    void GetHierarchyNames(std::vector<std::string>& names) { GetNames(names); }
    size_t GetHierarchyCount() { return GetCount(); }
    bool GetHierarchyAt(unsigned index, CHierarchy& hierarchy) { return GetAt(index, hierarchy); }
    bool FindHierarchy(const std::string& name, CHierarchy& hierarchy) { return Find(name, hierarchy); }
};
