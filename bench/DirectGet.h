#pragma once

// The bare SNMP round trip the benchmarks compare the system's own paths
// against: one GET of the same OIDs on a Net-SNMP session kept open.

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <benchmark/benchmark.h>

#include <cstring>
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

// A session record for an SNMPv2c peer ("ADDRESS:PORT"); the texts must
// outlive the record.
inline netsnmp_session PeerRecord(std::string& peer, long version) {
    netsnmp_session record;
    snmp_sess_init(&record);
    record.peername = peer.data();
    record.timeout = 1000000;
    record.retries = 1;
    record.version = version;
    return record;
}

inline netsnmp_session V2cRecord(std::string& peer, std::string& community) {
    netsnmp_session record = PeerRecord(peer, SNMP_VERSION_2c);
    record.community = reinterpret_cast<u_char*>(community.data());
    record.community_len = community.size();
    return record;
}

// The same for an SNMPv3 user, authPriv with HMAC-SHA and DES, its keys made
// here once.
inline netsnmp_session UsmRecord(std::string& peer, const char* user, const char* authPass,
                                 const char* privPass) {
    netsnmp_session record = PeerRecord(peer, SNMP_VERSION_3);
    record.securityName = const_cast<char*>(user);
    record.securityNameLen = std::strlen(user);
    record.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    record.securityAuthProto = usmHMACSHA1AuthProtocol;
    record.securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
    record.securityPrivProto = usmDESPrivProtocol;
    record.securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
    const std::pair<const char*, std::pair<u_char*, size_t*>> keys[] = {
        {authPass, {record.securityAuthKey, &record.securityAuthKeyLen}},
        {privPass, {record.securityPrivKey, &record.securityPrivKeyLen}}};
    for (const auto& key : keys) {
        *key.second.second = USM_AUTH_KU_LEN;
        generate_Ku(record.securityAuthProto, static_cast<u_int>(record.securityAuthProtoLen),
                    reinterpret_cast<const u_char*>(key.first), std::strlen(key.first), key.second.first,
                    key.second.second);
    }
    return record;
}

// One GET of `names` on an open session; false when it fails.
inline bool GetOnce(void* handle, const std::vector<std::vector<oid>>& names) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    for (const std::vector<oid>& name : names) snmp_add_null_var(pdu, name.data(), name.size());
    netsnmp_pdu* response = nullptr;
    const int status = snmp_sess_synch_response(handle, pdu, &response);
    const bool ok = status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR;
    if (response != nullptr) snmp_free_pdu(response);
    return ok;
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
        if (!GetOnce(handle, names)) {
            state.SkipWithError("direct GET failed");
            break;
        }
    }
    snmp_sess_close(handle);
}

} // namespace fwbench
