#pragma once

#include <cstdint>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "common/vxcore/VxString.h"
#include "server/runtime/Result.h"

// The settings one session is prepared from.
struct CSnmpSessionSettings {
    int32_t version = 0;
    int32_t retries = 5;
    int32_t timeout = 1000000;            // milliseconds
    VxCore::CString host;
    uint16_t remotePort = 161;
    VxCore::CString community;
    int32_t maxRepetitions = 10;
    int32_t nonRepeaters = 0;
    uint32_t engineBoots = 0;
    uint32_t engineTime = 0;
    VxCore::CString contextEngineId;      // hex text
    VxCore::CString contextName;
    VxCore::CString securityEngineId;     // hex text
    VxCore::CString securityName;
    int32_t authProtocol = -1;
    VxCore::CString authPassPhrase;
    int32_t privProtocol = -1;
    VxCore::CString privPassPhrase;
    int32_t securityLevel = -1;
    uint16_t trapPort = 162;
    // A secret the exchange needs could not be read: the session is never
    // opened, nothing is sent.
    bool secretUnreadable = false;
};

// One single-session handle of the SNMP library, prepared from the settings
// and opened; a request either opens its own for one exchange or borrows one
// that stays open between requests (UseSession).
class SnmpSession {
public:
    // The session's own error numbers (the last error).
    enum {
        kErrContextEngineId = -100,
        kErrSecurityEngineId = -101,
        kErrAuthProtocol = -102,
        kErrPrivProtocol = -103,
        kErrSecurityLevel = -104,
        kErrAuthKey = -105,
        kErrPrivKey = -106,
        kErrAuthPassShort = -107,
        kErrPrivPassShort = -108,
        kErrSecretUnreadable = -120,
    };
    static constexpr size_t kMinPassPhrase = 8;

    SnmpSession();
    // A request on a kept session (null: as the default one): it reads only
    // the exchange's numbers from its settings, so it skips the process-wide
    // defaults.
    explicit SnmpSession(SnmpSession* kept);
    SnmpSession(const SnmpSession&) = delete;
    SnmpSession& operator=(const SnmpSession&) = delete;
    virtual ~SnmpSession();

    CSnmpSessionSettings& Settings() { return m_settings; }
    const CSnmpSessionSettings& Settings() const { return m_settings; }

    void PrepareSession();
    void PrepareV3();
    bool Open();
    void Close();
    void PrepareTrapSession(netsnmp_callback callback, void* argument);

    int32_t GetLastError() const { return m_lastError; }
    CResult MapSessionError() const { return MapSessionError(m_lastError); }
    static CResult MapSessionError(int32_t lastError);

    // The handle exchanges go through: the borrowed session's when there is one.
    void* GetHandle() const { return m_shared != nullptr ? m_shared->m_handle : m_handle; }
    netsnmp_session* GetLibrarySession() const
    {
        return m_shared != nullptr ? m_shared->m_librarySession : m_librarySession;
    }
    // The context engine ID of the open session (discovered when not given).
    std::vector<u_char> GetOpenContextEngineId() const;
    // The unit's SNMPv3 engine ID as the open session knows it.
    std::vector<u_char> GetOpenSecurityEngineId() const;

    // Exchanges go through `open` (already open, owned by the caller and
    // used by this object alone until UseSession(nullptr)) instead of a
    // session of this object's own.
    void UseSession(SnmpSession* open) { m_shared = open; }
    SnmpSession* SharedSession() const { return m_shared; }
    // A kept session that timed out or failed is not used again.
    void MarkFailed() { m_failed = true; }
    bool HasFailed() const { return m_failed; }
    // An engine ID learnt earlier: opening skips the discovery exchange.
    void SetKnownEngineId(std::vector<u_char> engineId) { m_knownEngineId = std::move(engineId); }
    // Takes the library's user entries out of its list and wipes their keys;
    // they stay allocated for exchanges still reading them. The caller holds
    // the SNMPv3 session lock.
    static void UnlinkUsers(const std::vector<usmUser*>& users);

protected:
    void SetLastError(int32_t error) { m_lastError = error; }
    netsnmp_session& Record() { return m_record; }

    void SetEngineTimes();
    void SetContext();
    void SetSecurityEngine();
    void SetAuthProtocol();
    void SetPrivProtocol();
    void SetSecurityLevel();
    void MakeAuthKey();
    void MakePrivKey();
    static void InitLibraryOptions();

private:
    void WipeKeys();
    void ReleaseKeys();
    void DropStaleCachedUsers();
    // Learns the unit's engine ID on a throw-away session that carries no
    // user, so no lock is held while waiting for the unit.
    bool ProbeEngineId();

    void* m_handle = nullptr;
    int32_t m_lastError = 0;
    netsnmp_session m_record;
    netsnmp_session* m_librarySession = nullptr;
    CSnmpSessionSettings m_settings;
    std::string m_peerName;
    std::vector<u_char> m_contextEngineId;
    std::vector<u_char> m_securityEngineId;
    bool m_holdsV3Lock = false;
    SnmpSession* m_shared = nullptr;
    bool m_failed = false;
    bool m_keysDerived = false;      // m_record holds key bytes to wipe
    std::vector<u_char> m_knownEngineId;
    // Pass phrases whose cached keys this session holds: hash, phrase.
    std::vector<std::pair<std::vector<oid>, std::string>> m_heldKeys;
};
