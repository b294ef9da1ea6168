#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VxCore.h"
#include "client/session/DocumentPart.h"

// The document's calls for a named collection, kept out of the template:
// the document holds the collections, so this header cannot include it.
class CNamedCollectionBase : public CDocumentPart {
protected:
    using Module = VxCore::UnitCollectionEx_ptr;

    // A whole load through the module (the document's LoadThroughUnitCollection).
    bool LoadThrough(const std::function<void(Module)>& load);
    // An edit through the module (the document's CallUnitCollection).
    bool Call(const std::function<void(Module)>& call, std::string& error);
    void ReportError(const std::string& text);
};

// The document's cache of one kind of named entry the server keeps
// (filters, hierarchies), in the server's order with later additions
// appended; the only road by which they are edited. The cache changes only
// after the server accepted an edit. The dialogs name an entry by its index.
//
// Lock: one recursive mutex guarding the cache, never held across a remote
// call. The look-ups hand out copies, so they are safe while another thread
// reloads.
//
// `Kind` gives what differs between the kinds:
//   Item                     the entry: GetName, SetName, IsValid
//   kPlural                  "Filters": the load's error report starts with it
//   kNewInvalid, kInvalid    the refusals of an entry without a name
//   Read(module, items, refused)   every entry the server lists; one left
//                            out for a reason is named in `refused`
//   Add, Set(module, item), Delete(module, name), Rename(module, name, newName)
template <class Kind>
class CNamedCollection : public CNamedCollectionBase {
public:
    using Item = typename Kind::Item;

    // A failure part way leaves the cache empty and not loaded; entries the
    // kind left out are reported through the document with their reasons.
    bool Load();
    bool IsLoaded();
    bool Add(const Item& item, std::string& error);
    // Under a new name, the entry at `index` takes the name; no other entry
    // keeps that name afterwards.
    bool Set(unsigned index, const Item& item, std::string& error);
    bool Delete(unsigned index, std::string& error);
    bool Rename(unsigned index, const std::string& newName, std::string& error);

    void GetNames(std::vector<std::string>& names);
    size_t GetCount();
    // Copies: false / an empty entry when there is none.
    bool GetAt(unsigned index, Item& item);
    bool Find(const std::string& name, Item& item);

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    void Clear();
    // Under the lock: the entry of that name, or -1.
    int IndexOfName(const std::string& name) const;
    // The name of the entry at `index`; false when there is none.
    bool NameAt(unsigned index, std::string& name);

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    std::vector<Item> m_items;
    // Counts loads and edits: a load overtaken by another stores nothing.
    uint64_t m_generation = 0;
};

template <class Kind>
void CNamedCollection<Kind>::Clear()
{
    m_items.clear();
    m_loaded = false;
}

// Read and written without the lock, stored under it: a reader of the
// entries (the window's thread) never waits behind the server. A load that
// an edit overtook stores nothing; an edit finds its entry again by name.
template <class Kind>
bool CNamedCollection<Kind>::Load()
{
    uint64_t generation = 0;
    {
        Guard guard(m_lock);
        generation = ++m_generation;
    }
    std::string refused;
    std::vector<Item> items;
    const bool loaded = LoadThrough([&refused, &items](Module module) { Kind::Read(module, items, refused); });
    {
        Guard guard(m_lock);
        if (generation != m_generation) {
            return false;
        }
        if (!loaded) {
            Clear();
            return false;
        }
        m_items = std::move(items);
        m_loaded = true;
    }
    if (!refused.empty()) {
        ReportError(std::string(Kind::kPlural) + " not loaded: " + refused + ".");
    }
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

template <class Kind>
int CNamedCollection<Kind>::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].GetName() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <class Kind>
bool CNamedCollection<Kind>::NameAt(unsigned index, std::string& name)
{
    Guard guard(m_lock);
    if (index >= m_items.size()) {
        return false;
    }
    name = m_items[index].GetName();
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::Add(const Item& item, std::string& error)
{
    if (!item.IsValid()) {
        error = Kind::kNewInvalid;
        return false;
    }
    if (!Call([&](Module m) { Kind::Add(m, item); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    m_items.push_back(item);
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::Set(unsigned index, const Item& item, std::string& error)
{
    std::string name;
    if (!NameAt(index, name)) {
        return false;
    }
    if (!item.IsValid()) {
        error = Kind::kInvalid;
        return false;
    }
    if (!Call([&](Module m) { Kind::Set(m, item); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    const int at = IndexOfName(name);
    if (at < 0) {
        m_items.push_back(item);
        return true;
    }
    const size_t kept = static_cast<size_t>(at);
    m_items[kept] = item;
    for (size_t i = m_items.size(); i-- > 0;) {
        if (i != kept && m_items[i].GetName() == item.GetName()) {
            m_items.erase(m_items.begin() + static_cast<long>(i));
        }
    }
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::Delete(unsigned index, std::string& error)
{
    std::string name;
    if (!NameAt(index, name) || !Call([&](Module m) { Kind::Delete(m, name); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_items.erase(m_items.begin() + at);
    }
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::Rename(unsigned index, const std::string& newName, std::string& error)
{
    std::string name;
    if (!NameAt(index, name)) {
        return false;
    }
    if (newName.empty()) {
        error = Kind::kInvalid;
        return false;
    }
    if (!Call([&](Module m) { Kind::Rename(m, name, newName); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_items[static_cast<size_t>(at)].SetName(newName);
    }
    return true;
}

template <class Kind>
void CNamedCollection<Kind>::GetNames(std::vector<std::string>& names)
{
    Guard guard(m_lock);
    for (const Item& item : m_items) {
        names.push_back(item.GetName());
    }
}

template <class Kind>
size_t CNamedCollection<Kind>::GetCount()
{
    Guard guard(m_lock);
    return m_items.size();
}

template <class Kind>
bool CNamedCollection<Kind>::GetAt(unsigned index, Item& item)
{
    Guard guard(m_lock);
    if (index >= m_items.size()) {
        return false;
    }
    item = m_items[index];
    return true;
}

template <class Kind>
bool CNamedCollection<Kind>::Find(const std::string& name, Item& item)
{
    Guard guard(m_lock);
    if (const int at = IndexOfName(name); at >= 0) {
        item = m_items[static_cast<size_t>(at)];
        return true;
    }
    item = Item();
    return false;
}
