#pragma once

#include <string>
#include <vector>

#include "client/session/Filter.h"
#include "client/session/NamedCollection.h"

// What filters add to a named collection: the server's bounds. A filter past
// the bounds both sides keep (refused by the server, or read from one that
// does not refuse it) is left out of a load, and the document's error report
// names it with the reason; one sent past them is refused, `error` saying
// which.
struct CFiltersKind {
    using Item = CFilter;
    using Module = VxCore::UnitCollectionEx_ptr;
    static constexpr const char* kPlural = "Filters";
    static constexpr const char* kNewInvalid = "New filter is invalid";
    static constexpr const char* kInvalid = "Filter is invalid";

    static void Read(Module module, std::vector<CFilter>& filters, std::string& refused);
    static void Add(Module module, const CFilter& filter);
    static void Set(Module module, const CFilter& filter);
    static void Delete(Module module, const std::string& name);
    static void Rename(Module module, const std::string& name, const std::string& newName);
};

// The document's cache of the server's filters; the operations under the
// names the rest of the client knows.
class CFiltersManager : public CNamedCollection<CFiltersKind> {
public:
    bool LoadFilters() { return Load(); }
    bool AddFilter(const CFilter& filter, std::string& error) { return Add(filter, error); }
    bool SetFilter(unsigned index, const CFilter& filter, std::string& error) { return Set(index, filter, error); }
    bool DeleteFilter(unsigned index, std::string& error) { return Delete(index, error); }
    bool RenameFilter(unsigned index, const std::string& newName, std::string& error)
    {
        return Rename(index, newName, error);
    }
    void GetFilterNames(std::vector<std::string>& names) { GetNames(names); }
    size_t GetFilterCount() { return GetCount(); }
    bool GetFilterAt(unsigned index, CFilter& filter) { return GetAt(index, filter); }
    bool FindFilter(const std::string& name, CFilter& filter) { return Find(name, filter); }
};
