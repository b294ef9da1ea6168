/*
 * Looks up and invalidates the cached holders of one unit. The count and state queries use find,
 * so asking adds no entry to the maps; the signalling getters go through GetScalar, which creates
 * the holder when its slot is empty.
 */
#include "client/model/UnitAbstractionDataGroup.h"

int CUnitAbstractionDataGroup::GetRowCount(const std::string& key) const
{
    auto it = m_rows.find(key);
    return it == m_rows.end() ? 0 : static_cast<int>(it->second.size());
}

int CUnitAbstractionDataGroup::GetLoadState(const std::string& key) const
{
    auto it = m_scalars.find(key);
    return it == m_scalars.end() ? CUnitData::kNotLoaded : it->second->GetLoadState();
}

CAbstractionCondition& CUnitAbstractionDataGroup::GetSipSignalingCondition()
{
    return GetScalar<CAbstractionCondition>(g_nameIsCurrentSignalingProtocolSip);
}

CAbstractionCondition& CUnitAbstractionDataGroup::GetMgcpSignalingCondition()
{
    return GetScalar<CAbstractionCondition>(g_nameIsCurrentSignalingProtocolMgcp);
}

CAbstractionCondition& CUnitAbstractionDataGroup::GetNcsSignalingCondition()
{
    return GetScalar<CAbstractionCondition>(g_nameIsCurrentSignalingProtocolNcs);
}

// Scalar holders stay allocated, so references from GetScalar remain valid, while pointers from
// GetRow dangle once the vectors are cleared.
void CUnitAbstractionDataGroup::InvalidateAll()
{
    for (auto& entry : m_scalars) {
        entry.second->Invalidate();
    }
    m_rows.clear();
}

void CUnitAbstractionDataGroup::InvalidateKeys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        auto scalar = m_scalars.find(key);
        if (scalar != m_scalars.end()) {
            scalar->second->Invalidate();
        }
        // Rows are only marked here, so the count stays, unlike after InvalidateAll: five rows
        // remain five. A key found in neither map is skipped.
        auto rows = m_rows.find(key);
        if (rows != m_rows.end()) {
            for (auto& row : rows->second) {
                row->Invalidate();
            }
        }
    }
}
