#pragma once

#include <cstdint>
#include <mutex>

#include "common/vxcore/VxString.h"
#include "platform/protect/UnreadableSecrets.h"
#include "server/runtime/Result.h"

class SnmpSession;

// The SNMP settings of one exchange, as the unit registry hands them out
// (one row of the SNMP preference tables).
struct CSnmpPreferences {
    int32_t version = 0;              // 0 SNMPv1, 1 SNMPv2c, 3 SNMPv3
    int32_t timeout = 0;              // milliseconds
    int32_t retries = 0;              // retransmissions after the first try
    uint16_t port = 161;
    VxCore::CString community;
    int32_t nonRepeaters = 0;
    int32_t maxRepetitions = 10;
    VxCore::CString securityName;
    VxCore::CString contextName;
    int32_t authProtocol = -1;        // -1 none, 0 HMAC-MD5, 1 HMAC-SHA
    VxCore::CString authPassword;
    int32_t privProtocol = -1;        // -1 none, 0 DES
    VxCore::CString privPassword;
    int32_t securityLevel = -1;       // -1 none, 1 noAuthNoPriv, 2 authNoPriv, 3 authPriv
    // Secrets of the stored row that could not be read (another machine's
    // key), by column name; their fields are empty.
    fw::protect::UnreadableSecrets unreadable;
};

// Whether an exchange with these preferences needs a secret that could not
// be read. Such preferences never ask a unit: one with a community or pass
// phrase of its own is not asked with another until the operator sets it.
bool NeedsUnreadableSecret(const CSnmpPreferences& prefs);

// Values a new session starts from. Community and security name come from the
// server's settings; the values here are their defaults.
struct CSnmpSessionDefaults {
    VxCore::CString community = "kelvas";
    VxCore::CString securityName = "initial";
    int32_t version = 0;
    int32_t retries = 5;
    int32_t timeout = 1000000;        // milliseconds
    uint16_t remotePort = 161;
    int32_t maxRepetitions = 10;
    int32_t nonRepeaters = 0;
    uint16_t trapPort = 162;

    // The process-wide values; the start-up sequence replaces them once from
    // the settings, before any session exists.
    static CSnmpSessionDefaults Current();
    static void Replace(const CSnmpSessionDefaults& defaults);
};

// What preference resolution needs of the unit registry: a unit type's
// default preferences (15119 unknown type, 15118 no default row).
class ISnmpTypePreferenceSource {
public:
    virtual ~ISnmpTypePreferenceSource() = default;
    virtual CResult GetTypeSnmpPref(int32_t unitTypeId, CSnmpPreferences& prefs) = 0;
};

// Preference modes of a direct request that brings its own preferences.
enum ESnmpPreferenceMode : int32_t {
    kSnmpPrefGivenWhole = 1,          // the given record as it is
    kSnmpPrefTypeWithGivenTiming = 2, // the type's defaults, given timeout and retries
};

// The bodies of the request manager's ResolvePreferences and ApplyPreferences.
class CSnmpPreferenceRules {
public:
    // given may be null. 15112 for a given record with an unknown mode.
    static CResult ResolvePreferences(ISnmpTypePreferenceSource& source, int32_t unitTypeId,
                                      int32_t mode, const CSnmpPreferences* given,
                                      CSnmpPreferences& out);
    // Copies the preferences and the target address into the session settings.
    static void ApplyPreferences(bool singleTry, const char* address,
                                 const CSnmpPreferences& prefs, SnmpSession& session);
    // The same for a request on a kept session (made with it): only what
    // one exchange on it reads; address, community and pass phrases are the
    // kept session's own and are not copied. The full form otherwise.
    static void ApplyToRequest(bool singleTry, const char* address,
                               const CSnmpPreferences& prefs, SnmpSession& request);
};
