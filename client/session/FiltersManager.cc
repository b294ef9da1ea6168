#include "client/session/FiltersManager.h"

#include "client/session/FleetwardenClientDoc.h"
#include "idl/FilterBounds.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using Module = VxCore::UnitCollectionEx_ptr;

VxCore::SeqFilterCondition NodesOf(const CFilter& filter)
{
    VxCore::SeqFilterCondition nodes;
    filter.ToIdl(nodes);
    return nodes;
}

// A filter the server refuses for its bounds fails as a refusal with its
// reason, as the server's other refusals do; any other failure goes on as
// it came.
template <class F>
void RefusedForBounds(F&& call)
{
    try {
        call();
    } catch (const CORBA::BAD_PARAM& e) {
        const std::string reason = FilterBounds::RefusalText(e.minor());
        if (reason.empty()) {
            throw;
        }
        throw VxCore::WardenException(("The filter was not saved: " + reason + ".").c_str());
    }
}

}  // namespace

void CFiltersManager::Clear()
{
    m_filters.clear();
    m_loaded = false;
}

// Read and written without the lock, stored under it: a reader of the
// filters (the window's thread) never waits behind the server. A load that
// an edit overtook stores nothing; an edit finds its filter again by name.
bool CFiltersManager::LoadFilters()
{
    uint64_t generation = 0;
    {
        Guard guard(m_lock);
        generation = ++m_generation;
    }
    std::string refused;
    std::vector<CFilter> filters;
    const bool loaded = GetDocument()->LoadThroughUnitCollection([&refused, &filters](Module module) {
        VxCore::SeqName_var names;
        module->GetFilters(names.out());
        for (CORBA::ULong i = 0; i < names->length(); ++i) {
            VxCore::SeqFilterCondition_var nodes;
            std::string reason;
            try {
                module->GetFilterConditions(names[i], nodes.out());
            } catch (const CORBA::IMP_LIMIT& e) {
                // One stored filter past the bounds costs that filter only.
                reason = FilterBounds::RefusalText(e.minor());
                if (reason.empty()) {
                    throw;
                }
            }
            CFilter filter;
            filter.SetName(names[i].in());
            if (reason.empty() && filter.FromIdl(nodes.in(), &reason)) {
                filters.push_back(filter);
            } else if (!reason.empty()) {
                refused += (refused.empty() ? "" : "; ") + std::string("'") + names[i].in() + "': " + reason;
            }
        }
    });
    {
        Guard guard(m_lock);
        if (generation != m_generation) {
            return false;
        }
        if (!loaded) {
            Clear();
            return false;
        }
        m_filters = std::move(filters);
        m_loaded = true;
    }
    if (!refused.empty()) {
        GetDocument()->ReportError("Filters not loaded: " + refused + ".");
    }
    return true;
}

bool CFiltersManager::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

int CFiltersManager::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < m_filters.size(); ++i) {
        if (m_filters[i].GetName() == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CFiltersManager::AddFilter(const CFilter& filter, std::string& error)
{
    if (!filter.IsValid()) {
        error = "New filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { RefusedForBounds([&] { m->AddFilter(filter.GetName().c_str(), NodesOf(filter)); }); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    m_filters.push_back(filter);
    return true;
}

bool CFiltersManager::SetFilter(unsigned index, const CFilter& filter, std::string& error)
{
    std::string name;
    {
        Guard guard(m_lock);
        if (index >= m_filters.size()) {
            return false;
        }
        name = m_filters[index].GetName();
    }
    if (!filter.IsValid()) {
        error = "Filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { RefusedForBounds([&] { m->SetFilter(filter.GetName().c_str(), NodesOf(filter)); }); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    const int at = IndexOfName(name);
    if (at < 0) {
        m_filters.push_back(filter);
        return true;
    }
    const size_t kept = static_cast<size_t>(at);
    m_filters[kept] = filter;
    for (size_t i = m_filters.size(); i-- > 0;) {
        if (i != kept && m_filters[i].GetName() == filter.GetName()) {
            m_filters.erase(m_filters.begin() + static_cast<long>(i));
        }
    }
    return true;
}

bool CFiltersManager::DeleteFilter(unsigned index, std::string& error)
{
    std::string name;
    {
        Guard guard(m_lock);
        if (index >= m_filters.size()) {
            return false;
        }
        name = m_filters[index].GetName();
    }
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->DeleteFilter(name.c_str()); }, error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_filters.erase(m_filters.begin() + at);
    }
    return true;
}

bool CFiltersManager::RenameFilter(unsigned index, const std::string& newName, std::string& error)
{
    std::string name;
    {
        Guard guard(m_lock);
        if (index >= m_filters.size()) {
            return false;
        }
        name = m_filters[index].GetName();
    }
    if (newName.empty()) {
        error = "Filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection([&](Module m) { m->RenameFilter(name.c_str(), newName.c_str()); },
                                           error)) {
        return false;
    }
    Guard guard(m_lock);
    ++m_generation;
    if (const int at = IndexOfName(name); at >= 0) {
        m_filters[static_cast<size_t>(at)].SetName(newName);
    }
    return true;
}

void CFiltersManager::GetFilterNames(std::vector<std::string>& names)
{
    Guard guard(m_lock);
    for (const CFilter& f : m_filters) {
        names.push_back(f.GetName());
    }
}

size_t CFiltersManager::GetFilterCount()
{
    Guard guard(m_lock);
    return m_filters.size();
}

bool CFiltersManager::GetFilterAt(unsigned index, CFilter& filter)
{
    Guard guard(m_lock);
    if (index >= m_filters.size()) {
        return false;
    }
    filter = m_filters[index];
    return true;
}

bool CFiltersManager::FindFilter(const std::string& name, CFilter& filter)
{
    Guard guard(m_lock);
    for (const CFilter& f : m_filters) {
        if (f.GetName() == name) {
            filter = f;
            return true;
        }
    }
    filter = CFilter();
    return false;
}
