#include "idl/FilterBounds.h"

#include <algorithm>
#include <vector>

namespace FilterBounds {

int Levels(const VxCore::SeqFilterCondition& nodes)
{
    // Depths of the logical nodes the next node may belong to. A logical
    // node that a client would not fill (a bad operator) is counted too,
    // so the result is never below the depth the client builds.
    std::vector<CORBA::Long> open;
    size_t most = 0;
    for (CORBA::ULong i = 0; i < nodes.length(); ++i) {
        const VxCore::FilterConditionNode& node = nodes[i];
        while (!open.empty() && node.lDepth <= open.back()) {
            open.pop_back();
        }
        most = std::max(most, open.size() + 1);
        if (node.eKind == VxCore::FilterLogical) {
            open.push_back(node.lDepth);
        }
    }
    return static_cast<int>(most);
}

std::string RefusalText(CORBA::ULong minor)
{
    switch (minor) {
    case kTooDeep:
        return "the filter is nested deeper than " + std::to_string(kMostLevels) + " levels";
    case kTooLarge:
        return "the filter is larger than " + std::to_string(kMostBytes / 1024) + " KB";
    default:
        return std::string();
    }
}

}  // namespace FilterBounds
