#pragma once

#include "server/snmp/SnmpRequest.h"

// Upper bound of variables one walk or one table column gathers; an agent
// that keeps returning new OIDs past it is cut off with an error.
constexpr size_t kSnmpDefaultWalkBound = 65536;

// Walks the subtree under one OID with GETNEXT.
class SnmpWalkRequest : public SnmpRequest {
public:
    ~SnmpWalkRequest() override = default;

    CResult Walk(const char* oidText);
    int GetResults(CSnmpVariableList& out) const;
    void SetBound(size_t bound) { m_bound = bound; }

    // True for the codes that say the agent has nothing further to give
    // (an exception value in place of a variable).
    static bool IsEndOfData(const CResult& result);

private:
    CSnmpVariableList m_walkResults;
    size_t m_bound = kSnmpDefaultWalkBound;
};
