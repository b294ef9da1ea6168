/*
 * Carries filters between the client's named collection and the server's unit collection module.
 * Read fetches the names first and then each filter's conditions, so a filter past the bounds is
 * left out with its reason while the others still load. Add and Set convert the filter to IDL
 * conditions and make the call inside a wrapper that turns a bounds refusal into a WardenException
 * with readable text.
 */
#include "client/session/FiltersManager.h"

#include "idl/FilterBounds.h"

namespace {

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
        // The minor code alone tells a bounds refusal from any other BAD_PARAM. An empty text
        // means it is none of the bounds, and the exception goes on unchanged.
        const std::string reason = FilterBounds::RefusalText(e.minor());
        if (reason.empty()) {
            throw;
        }
        throw VxCore::WardenException(("The filter was not saved: " + reason + ".").c_str());
    }
}

}  // namespace

void CFiltersKind::Read(Module module, std::vector<CFilter>& filters, std::string& refused)
{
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
            // Reasons are appended to what refused already holds, so two left-out filters read as
            // 'A': reason; 'B': reason.
            refused += (refused.empty() ? "" : "; ") + std::string("'") + names[i].in() + "': " + reason;
        }
    }
}

void CFiltersKind::Add(Module module, const CFilter& filter)
{
    RefusedForBounds([&] { module->AddFilter(filter.GetName().c_str(), NodesOf(filter)); });
}

void CFiltersKind::Set(Module module, const CFilter& filter)
{
    RefusedForBounds([&] { module->SetFilter(filter.GetName().c_str(), NodesOf(filter)); });
}

void CFiltersKind::Delete(Module module, const std::string& name)
{
    module->DeleteFilter(name.c_str());
}

void CFiltersKind::Rename(Module module, const std::string& name, const std::string& newName)
{
    module->RenameFilter(name.c_str(), newName.c_str());
}
