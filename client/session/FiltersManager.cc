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

bool CFiltersManager::LoadFilters()
{
    Guard guard(m_lock);
    Clear();
    std::string refused;
    m_loaded = GetDocument()->LoadThroughUnitCollection([this, &refused](Module module) {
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
                m_filters.push_back(filter);
            } else if (!reason.empty()) {
                refused += (refused.empty() ? "" : "; ") + std::string("'") + names[i].in() + "': " + reason;
            }
        }
    });
    if (!m_loaded) {
        Clear();
    } else if (!refused.empty()) {
        GetDocument()->ReportError("Filters not loaded: " + refused + ".");
    }
    return m_loaded;
}

bool CFiltersManager::IsLoaded()
{
    Guard guard(m_lock);
    return m_loaded;
}

bool CFiltersManager::AddFilter(const CFilter& filter, std::string& error)
{
    Guard guard(m_lock);
    if (!filter.IsValid()) {
        error = "New filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { RefusedForBounds([&] { m->AddFilter(filter.GetName().c_str(), NodesOf(filter)); }); }, error)) {
        return false;
    }
    m_filters.push_back(filter);
    return true;
}

bool CFiltersManager::SetFilter(unsigned index, const CFilter& filter, std::string& error)
{
    Guard guard(m_lock);
    if (index >= m_filters.size()) {
        return false;
    }
    if (!filter.IsValid()) {
        error = "Filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { RefusedForBounds([&] { m->SetFilter(filter.GetName().c_str(), NodesOf(filter)); }); }, error)) {
        return false;
    }
    m_filters[index] = filter;
    for (size_t i = m_filters.size(); i-- > 0;) {
        if (i != index && m_filters[i].GetName() == filter.GetName()) {
            m_filters.erase(m_filters.begin() + static_cast<long>(i));
        }
    }
    return true;
}

bool CFiltersManager::DeleteFilter(unsigned index, std::string& error)
{
    Guard guard(m_lock);
    if (index >= m_filters.size() ||
        !GetDocument()->CallUnitCollection([&](Module m) { m->DeleteFilter(m_filters[index].GetName().c_str()); },
                                           error)) {
        return false;
    }
    m_filters.erase(m_filters.begin() + index);
    return true;
}

bool CFiltersManager::RenameFilter(unsigned index, const std::string& newName, std::string& error)
{
    Guard guard(m_lock);
    if (index >= m_filters.size()) {
        return false;
    }
    if (newName.empty()) {
        error = "Filter is invalid";
        return false;
    }
    if (!GetDocument()->CallUnitCollection(
            [&](Module m) { m->RenameFilter(m_filters[index].GetName().c_str(), newName.c_str()); }, error)) {
        return false;
    }
    m_filters[index].SetName(newName);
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
