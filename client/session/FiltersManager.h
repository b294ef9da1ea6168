#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/DocumentPart.h"
#include "client/session/Filter.h"

class CFleetwardenClientDoc;

// The document's cache of the server's filters, in the server's order with
// later additions appended; the only road by which filters are edited. The
// cache changes only after the server accepted an edit.
//
// Lock: one recursive mutex guarding the cache, never held across a remote
// call. The look-ups hand out copies, so they are safe while another thread
// reloads.
class CFiltersManager : public CDocumentPart {
public:
    CFiltersManager() = default;
    virtual ~CFiltersManager() = default;


    // A failure part way leaves the cache empty and not loaded. A filter
    // past the bounds both sides keep (refused by the server, or read from
    // one that does not refuse it) is left out, and the document's error
    // report names it with the reason.
    bool LoadFilters();
    bool IsLoaded();
    // A filter past the bounds is refused by the server; `error` says which.
    bool AddFilter(const CFilter& filter, std::string& error);
    // Under a new name, the entry at `index` takes the name; no other entry
    // keeps that name afterwards.
    bool SetFilter(unsigned index, const CFilter& filter, std::string& error);
    bool DeleteFilter(unsigned index, std::string& error);
    bool RenameFilter(unsigned index, const std::string& newName, std::string& error);

    void GetFilterNames(std::vector<std::string>& names);
    size_t GetFilterCount();
    // Copies: false / an empty filter when there is none.
    bool GetFilterAt(unsigned index, CFilter& filter);
    bool FindFilter(const std::string& name, CFilter& filter);

private:
    void Clear();
    // Under the lock: the entry of that name, or -1.
    int IndexOfName(const std::string& name) const;

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    std::vector<CFilter> m_filters;
    // Counts loads and edits: a load overtaken by another stores nothing.
    uint64_t m_generation = 0;
};
