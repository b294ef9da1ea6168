#pragma once

// The bare SNMP round trip the benchmarks compare the system's own paths
// against: one GET of the same OIDs on a Net-SNMP session kept open.

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace fwbench {

// Numeric OID texts (".1.3.6…") as OID arrays.
template <typename Texts>
std::vector<std::vector<oid>> ParseOids(const Texts& texts) {
    std::vector<std::vector<oid>> names;
    for (const auto& text : texts) {
        std::vector<oid> name(MAX_OID_LEN);
        size_t length = name.size();
        read_objid(std::string(text).c_str(), name.data(), &length);
        name.resize(length);
        names.push_back(name);
    }
    return names;
}

// Opens `record` and times one GET of `names` per iteration; closes the
// session at the end. Reports an error on the state when a GET fails.
inline void RunDirectGets(benchmark::State& state, netsnmp_session& record,
                          const std::vector<std::vector<oid>>& names) {
    void* handle = snmp_sess_open(&record);
    if (handle == nullptr) {
        state.SkipWithError("cannot open the session");
        return;
    }
    for (auto _ : state) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
        for (const std::vector<oid>& name : names) snmp_add_null_var(pdu, name.data(), name.size());
        netsnmp_pdu* response = nullptr;
        const int status = snmp_sess_synch_response(handle, pdu, &response);
        const bool ok = status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR;
        if (response != nullptr) snmp_free_pdu(response);
        if (!ok) {
            state.SkipWithError("direct GET failed");
            break;
        }
    }
    snmp_sess_close(handle);
}

} // namespace fwbench
