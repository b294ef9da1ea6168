#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/model/Holders.h"

// One unit's cache of abstraction holders: one lazily created holder per
// scalar group and one row vector per table group, each under the group's
// key. Not synchronised: the owning abstraction collection's lock guards
// every use.
class CUnitAbstractionDataGroup {
public:
    CUnitAbstractionDataGroup() = default;
    CUnitAbstractionDataGroup(const CUnitAbstractionDataGroup&) = delete;
    CUnitAbstractionDataGroup& operator=(const CUnitAbstractionDataGroup&) = delete;
    virtual ~CUnitAbstractionDataGroup() = default;

    // The scalar holder under `key`, created (not loaded) on first use. A
    // key always names holders of one class.
    template <class H>
    H& GetScalar(const std::string& key)
    {
        std::unique_ptr<CUnitData>& slot = m_scalars[key];
        if (!slot) {
            slot = std::make_unique<H>();
        }
        return static_cast<H&>(*slot);
    }

    // Table rows: the cached row count (0 until counted) and row `row`, or
    // null when the row is not below the count.
    int GetRowCount(const std::string& key) const;
    // The load state of the scalar holder under `key`; not loaded when none.
    int GetLoadState(const std::string& key) const;
    template <class H>
    void ResetRows(const std::string& key, int count)
    {
        std::vector<std::unique_ptr<CUnitData>>& rows = m_rows[key];
        rows.clear();
        for (int i = 0; i < count; ++i) {
            rows.push_back(std::make_unique<H>());
        }
    }
    template <class H>
    H* GetRow(const std::string& key, int row)
    {
        auto it = m_rows.find(key);
        if (it == m_rows.end() || row < 0 || row >= static_cast<int>(it->second.size())) {
            return nullptr;
        }
        return static_cast<H*>(it->second[static_cast<size_t>(row)].get());
    }

    CAbstractionCondition& GetSipSignalingCondition();
    CAbstractionCondition& GetMgcpSignalingCondition();
    CAbstractionCondition& GetNcsSignalingCondition();

    // Every holder back to "not loaded"; the row vectors are dropped too, so
    // a changed unit type counts its rows again.
    void InvalidateAll();
    // After-set helper: the cached holders and rows under these keys (the
    // read-only views of a group being written) are invalidated.
    void InvalidateKeys(const std::vector<std::string>& keys);

private:
    std::map<std::string, std::unique_ptr<CUnitData>> m_scalars;
    std::map<std::string, std::vector<std::unique_ptr<CUnitData>>> m_rows;
};
