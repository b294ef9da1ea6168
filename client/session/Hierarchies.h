#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/DocumentPart.h"

class CFleetwardenClientDoc;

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

// The document's cache of the server's hierarchies; the only road by which
// they are edited. Lock as the filters manager: one recursive mutex
// guarding the cache, never held across a remote call; look-ups hand out
// copies.
class CHierarchiesManager : public CDocumentPart {
public:
    CHierarchiesManager() = default;
    virtual ~CHierarchiesManager() = default;


    // A failure part way leaves the cache empty and not loaded.
    bool LoadHierarchies();
    bool IsLoaded();
    bool AddHierarchy(const CHierarchy& hierarchy, std::string& error);
    // Under a new name, the entry at `index` takes the name; no other entry
    // keeps that name afterwards.
    bool SetHierarchy(unsigned index, const CHierarchy& hierarchy, std::string& error);
    bool DeleteHierarchy(unsigned index, std::string& error);
    bool RenameHierarchy(unsigned index, const std::string& newName, std::string& error);

    void GetHierarchyNames(std::vector<std::string>& names);
    size_t GetHierarchyCount();
    bool GetHierarchyAt(unsigned index, CHierarchy& hierarchy);
    // An empty hierarchy (no levels) when the name is not cached.
    bool FindHierarchy(const std::string& name, CHierarchy& hierarchy);

private:
    void Clear();
    // Under the lock: the entry of that name, or -1.
    int IndexOfName(const std::string& name) const;
    // The name of the entry at `index`; false when there is none.
    bool NameAt(unsigned index, std::string& name);

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    std::vector<CHierarchy> m_hierarchies;
    // Counts loads and edits: a load overtaken by another stores nothing.
    uint64_t m_generation = 0;
};
