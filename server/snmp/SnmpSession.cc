/*
 * Turns a set of SNMP settings into an open net-snmp session and takes it down again without
 * leaving keys in memory. The order is PrepareSession, which resets the library record, then
 * PrepareV3 for version 3, then Open, and at the end Close. The record borrows pointers into the
 * object's own strings and byte vectors, so those must stay unchanged while it is in use.
 * Preparation steps report trouble only through m_lastError, which Open checks before it sends
 * anything. Pass phrase keys come from a process-wide cache, and the library's v3 user list is
 * shared by sessions, so opening and closing v3 sessions run under one mutex.
 */
#include "server/snmp/SnmpSession.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <openssl/crypto.h>

#include "server/snmp/SnmpKeyCache.h"
#include "server/snmp/SnmpLibrary.h"
#include "server/snmp/SnmpPreferences.h"
#include "server/runtime/ResultNumbers.h"

namespace {
// Upper limit in bytes for an engine ID, applied both to one given as hex text and to one learnt
// by the probe.
constexpr size_t kEngineIdBuffer = 512;

// Turns hex text into bytes; false when the library refuses it.
bool HexToBytes(const VxCore::CString& text, std::vector<u_char>& bytes)
{
    // The library allocates the output, so it is freed on both paths and the caller gets a copy.
    // Two hex digits make one byte: "80001f88" gives a length of 4.
    char* output = nullptr;
    int length = hex_to_binary2(reinterpret_cast<const u_char*>(text.GetText()),
                                static_cast<size_t>(text.GetLength()), &output);
    if (length <= 0 || static_cast<size_t>(length) > kEngineIdBuffer) {
        free(output);
        return false;
    }
    bytes.assign(output, output + length);
    free(output);
    return true;
}

std::string PeerName(const std::string& host, uint16_t port)
{
    if (host.find(':') != std::string::npos && host.find('[') == std::string::npos)
        return "udp6:[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}
} // namespace

SnmpSession::SnmpSession() : SnmpSession(nullptr) {}

// Without a kept session the settings start from one snapshot of the process defaults. With one,
// the constructor returns before reading them and m_settings stays as its own construction left
// it.
SnmpSession::SnmpSession(SnmpSession* kept) : m_shared(kept)
{
    std::memset(&m_record, 0, sizeof(m_record));
    if (kept != nullptr)
        return;
    CSnmpSessionDefaults defaults = CSnmpSessionDefaults::Current();
    m_settings.version = defaults.version;
    m_settings.retries = defaults.retries;
    m_settings.timeout = defaults.timeout;
    m_settings.remotePort = defaults.remotePort;
    m_settings.community = defaults.community;
    m_settings.maxRepetitions = defaults.maxRepetitions;
    m_settings.nonRepeaters = defaults.nonRepeaters;
    m_settings.securityName = defaults.securityName;
    m_settings.trapPort = defaults.trapPort;
}

SnmpSession::~SnmpSession()
{
    Close();   // wipes the keys
}

void SnmpSession::WipeKeys()
{
    // A request on a kept session never derives keys: nothing to clear.
    if (m_keysDerived) {
        OPENSSL_cleanse(m_record.securityAuthKey, sizeof(m_record.securityAuthKey));
        OPENSSL_cleanse(m_record.securityPrivKey, sizeof(m_record.securityPrivKey));
        m_keysDerived = false;
    }
    // Runs whether or not keys were derived, since the cache holds are tracked separately in
    // m_heldKeys.
    ReleaseKeys();
}

// Gives back one cache hold for each successful DeriveKey. The pass phrase is part of what
// identifies the hold, so it is wiped only after Release has used it. Clearing the list means a
// second call releases nothing twice.
void SnmpSession::ReleaseKeys()
{
    for (auto& held : m_heldKeys) {
        CSnmpKeyCache::Instance().Release(held.first.data(), held.first.size(), held.second);
        OPENSSL_cleanse(held.second.data(), held.second.size());
    }
    m_heldKeys.clear();
}

namespace {
// Ku of a pass phrase through the process-wide cache; the session records
// what it holds so it can let go of it when it closes.
bool DeriveKey(const oid* hash, size_t hashLength, const VxCore::CString& phrase, u_char* key,
               size_t* keyLength,
               std::vector<std::pair<std::vector<oid>, std::string>>& held)
{
    // This copy of the pass phrase is either wiped here on failure or moved into the held list,
    // where ReleaseKeys wipes it later.
    std::string text = phrase.str();
    if (!CSnmpKeyCache::Instance().Acquire(hash, hashLength, text, key, keyLength)) {
        OPENSSL_cleanse(text.data(), text.size());
        return false;
    }
    held.emplace_back(std::vector<oid>(hash, hash + hashLength), std::move(text));
    return true;
}
} // namespace

void SnmpSession::PrepareSession()
{
    InitLibraryOptions();
    // Must come before snmp_sess_init, which clears the record: the keys of an earlier preparation
    // are wiped and their cache holds given back first. m_knownEngineId is not reset here, so an
    // engine ID learnt before spares the next Open a probe.
    WipeKeys();
    snmp_sess_init(&m_record);
    m_lastError = 0;
    m_contextEngineId.clear();
    m_securityEngineId.clear();
    if (m_settings.host.IsEmpty()) {
        m_peerName.clear();
        m_record.peername = nullptr;
    } else {
        m_peerName = PeerName(m_settings.host.str(), m_settings.remotePort);
        // The record only points at m_peerName, as it does at the community text below, so neither
        // may change before the session is opened.
        m_record.peername = const_cast<char*>(m_peerName.c_str());
    }
    m_record.version = m_settings.version;
    m_record.community = reinterpret_cast<u_char*>(const_cast<char*>(m_settings.community.GetText()));
    m_record.community_len = static_cast<size_t>(m_settings.community.GetLength());
    m_record.retries = m_settings.retries;
    // The library counts in microseconds and the setting in milliseconds: 2000 becomes 2000000.
    m_record.timeout = static_cast<long>(m_settings.timeout) * 1000L;
}

// The order matters. The key steps read the security level and protocols set before them, and
// MakePrivKey uses the authentication protocol that MakeAuthKey may have filled in by default. A
// failing step does not stop the later ones; when several fail, m_lastError keeps the last error.
void SnmpSession::PrepareV3()
{
    SetEngineTimes();
    SetContext();
    SetSecurityEngine();
    SetAuthProtocol();
    SetPrivProtocol();
    SetSecurityLevel();
    MakeAuthKey();
    MakePrivKey();
}

void SnmpSession::SetEngineTimes()
{
    m_record.engineBoots = m_settings.engineBoots;
    m_record.engineTime = m_settings.engineTime;
}

void SnmpSession::SetContext()
{
    // An empty setting leaves the record's ID length at zero, which Open takes as the sign to use
    // the security engine's ID for the context too.
    if (!m_settings.contextEngineId.IsEmpty()) {
        if (HexToBytes(m_settings.contextEngineId, m_contextEngineId)) {
            m_record.contextEngineID = m_contextEngineId.data();
            m_record.contextEngineIDLen = m_contextEngineId.size();
        } else {
            m_lastError = kErrContextEngineId;
        }
    }
    m_record.contextName = const_cast<char*>(m_settings.contextName.GetText());
    m_record.contextNameLen = static_cast<size_t>(m_settings.contextName.GetLength());
}

void SnmpSession::SetSecurityEngine()
{
    // Left empty, the length stays zero and Open finds the ID itself, from m_knownEngineId or by a
    // probe.
    if (!m_settings.securityEngineId.IsEmpty()) {
        if (HexToBytes(m_settings.securityEngineId, m_securityEngineId)) {
            m_record.securityEngineID = m_securityEngineId.data();
            m_record.securityEngineIDLen = m_securityEngineId.size();
        } else {
            m_lastError = kErrSecurityEngineId;
        }
    }
    m_record.securityName = const_cast<char*>(m_settings.securityName.GetText());
    m_record.securityNameLen = static_cast<size_t>(m_settings.securityName.GetLength());
}

void SnmpSession::SetAuthProtocol()
{
    // -1 means not chosen: the record keeps no protocol, and MakeAuthKey picks the library's
    // default if a key is needed.
    switch (m_settings.authProtocol) {
    case -1:
        break;
    case 0:
        m_record.securityAuthProto = usmHMACMD5AuthProtocol;
        m_record.securityAuthProtoLen = OID_LENGTH(usmHMACMD5AuthProtocol);
        break;
    case 1:
        m_record.securityAuthProto = usmHMACSHA1AuthProtocol;
        m_record.securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
        break;
    default:
        m_lastError = kErrAuthProtocol;
        break;
    }
}

void SnmpSession::SetPrivProtocol()
{
    // As with authentication, -1 leaves the choice to MakePrivKey, which runs later.
    switch (m_settings.privProtocol) {
    case -1:
        break;
    case 0:
        m_record.securityPrivProto = usmDESPrivProtocol;
        m_record.securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
        break;
    default:
        m_lastError = kErrPrivProtocol;
        break;
    }
}

void SnmpSession::SetSecurityLevel()
{
    switch (m_settings.securityLevel) {
    // With -1 the level stays at the zero set by snmp_sess_init, so the two key steps return early
    // and the pass phrases go unused.
    case -1:
        break;
    case SNMP_SEC_LEVEL_NOAUTH:
    case SNMP_SEC_LEVEL_AUTHNOPRIV:
    case SNMP_SEC_LEVEL_AUTHPRIV:
        m_record.securityLevel = m_settings.securityLevel;
        break;
    default:
        m_lastError = kErrSecurityLevel;
        break;
    }
}

void SnmpSession::MakeAuthKey()
{
    const VxCore::CString& phrase = m_settings.authPassPhrase;
    // A pass phrase counts only at a level that authenticates. Otherwise the key length stays
    // zero, which DropStaleCachedUsers reads as nothing to compare.
    if (phrase.IsEmpty() || (m_record.securityLevel != SNMP_SEC_LEVEL_AUTHNOPRIV &&
                             m_record.securityLevel != SNMP_SEC_LEVEL_AUTHPRIV))
        return;
    if (static_cast<size_t>(phrase.GetLength()) < kMinPassPhrase) {
        m_lastError = kErrAuthPassShort;
        return;
    }
    // No protocol was chosen, so the library's configured default applies, with MD5 when it has
    // none. The choice is stored in the record because the key must be made with the same hash the
    // session will use.
    if (m_record.securityAuthProto == nullptr) {
        size_t length = 0;
        const oid* type = get_default_authtype(&length);
        if (type == nullptr) {
            type = usmHMACMD5AuthProtocol;
            length = OID_LENGTH(usmHMACMD5AuthProtocol);
        }
        m_record.securityAuthProto = const_cast<oid*>(type);
        m_record.securityAuthProtoLen = length;
    }
    // The length goes in as the room available in the key buffer and is passed on by pointer along
    // with it.
    m_record.securityAuthKeyLen = sizeof(m_record.securityAuthKey);
    // Set before the derivation, so that WipeKeys clears the buffer even if DeriveKey fails
    // partway.
    m_keysDerived = true;
    if (!DeriveKey(m_record.securityAuthProto, m_record.securityAuthProtoLen, phrase,
                   m_record.securityAuthKey, &m_record.securityAuthKeyLen, m_heldKeys))
        m_lastError = kErrAuthKey;
}

void SnmpSession::MakePrivKey()
{
    const VxCore::CString& phrase = m_settings.privPassPhrase;
    // Only the level with privacy uses this key; at authentication without privacy the phrase is
    // ignored.
    if (phrase.IsEmpty() || m_record.securityLevel != SNMP_SEC_LEVEL_AUTHPRIV)
        return;
    if (static_cast<size_t>(phrase.GetLength()) < kMinPassPhrase) {
        m_lastError = kErrPrivPassShort;
        return;
    }
    if (m_record.securityPrivProto == nullptr) {
        size_t length = 0;
        const oid* type = get_default_privtype(&length);
        if (type == nullptr) {
            type = usmDESPrivProtocol;
            length = OID_LENGTH(usmDESPrivProtocol);
        }
        m_record.securityPrivProto = const_cast<oid*>(type);
        m_record.securityPrivProtoLen = length;
    }
    // The privacy key is made with the authentication protocol's hash.
    const oid* hash = m_record.securityAuthProto;
    size_t hashLength = m_record.securityAuthProtoLen;
    // Reached without a hash when no authentication protocol was chosen and MakeAuthKey returned
    // early, for instance on an empty authentication phrase.
    if (hash == nullptr) {
        hash = usmHMACMD5AuthProtocol;
        hashLength = OID_LENGTH(usmHMACMD5AuthProtocol);
    }
    m_record.securityPrivKeyLen = sizeof(m_record.securityPrivKey);
    m_keysDerived = true;
    if (!DeriveKey(hash, hashLength, phrase, m_record.securityPrivKey,
                   &m_record.securityPrivKeyLen, m_heldKeys))
        m_lastError = kErrPrivKey;
}

// Opens the prepared record and returns true only when the library session exists; otherwise
// m_lastError says why. For v3 it makes sure of the engine ID first, then clears outdated user
// entries and opens under the shared mutex.
bool SnmpSession::Open()
{
    InitLibraryOptions();
    m_handle = nullptr;
    m_librarySession = nullptr;
    m_failed = false;
    // Before the preparation's own errors: an unread pass phrase is empty.
    if (m_settings.secretUnreadable) {
        m_lastError = kErrSecretUnreadable;
        return false;
    }
    // An error noted during preparation ends the attempt before any traffic, so a half-filled
    // record is never opened.
    if (m_lastError != 0)
        return false;
    if (m_record.version == SNMP_VERSION_3 && m_record.securityEngineIDLen == 0) {
        // Known from an earlier session of the unit, or asked for now: with
        // the engine ID given, opening sends nothing.
        if (m_knownEngineId.empty() && !ProbeEngineId()) {
            int32_t error = m_lastError;
            Close();
            m_lastError = error;
            return false;
        }
        // Copied rather than pointed at, so the record refers to m_securityEngineId whether the ID
        // was configured or learnt.
        m_securityEngineId = m_knownEngineId;
        m_record.securityEngineID = m_securityEngineId.data();
        m_record.securityEngineIDLen = m_securityEngineId.size();
        // A configured context engine ID is kept; only a missing one falls back to the security
        // engine's.
        if (m_record.contextEngineIDLen == 0) {
            m_contextEngineId = m_knownEngineId;
            m_record.contextEngineID = m_contextEngineId.data();
            m_record.contextEngineIDLen = m_contextEngineId.size();
        }
    }
    if (m_record.version == SNMP_VERSION_3) {
        // Opening a v3 session updates the library's shared user list.
        CSnmpLibrary::V3SessionMutex().lock();
        m_holdsV3Lock = true;
    }
    m_record.s_snmp_errno = 0;
    if (m_holdsV3Lock)
        DropStaleCachedUsers();
    m_handle = snmp_sess_open(&m_record);
    if (m_handle != nullptr)
        m_librarySession = snmp_sess_session(m_handle);
    bool ready = m_librarySession != nullptr;
    if (!ready)
        m_lastError = m_record.s_snmp_errno != 0 ? m_record.s_snmp_errno : SNMPERR_GENERR;
    // Released before the Close on the failure path below, because Close locks the same
    // non-recursive mutex when a v3 handle is open.
    if (m_holdsV3Lock) {
        CSnmpLibrary::V3SessionMutex().unlock();
        m_holdsV3Lock = false;
    }
    if (ready)
        return true;
    int32_t error = m_lastError;
    Close();
    m_lastError = error;
    return false;
}

// Called from Open's path with the v3 mutex held. Each entry is taken off the list before its keys
// are overwritten, so that new lookups no longer find it.
void SnmpSession::UnlinkUsers(const std::vector<usmUser*>& users)
{
    for (usmUser* user : users) {
        usm_remove_user(user);
        if (user->authKey != nullptr)
            OPENSSL_cleanse(user->authKey, user->authKeyLen);
        if (user->privKey != nullptr)
            OPENSSL_cleanse(user->privKey, user->privKeyLen);
    }
}

bool SnmpSession::ProbeEngineId()
{
    // A session with no user and no keys: the library adds nothing to its
    // user list for it, and the unit's report carries its engine ID.
    netsnmp_session probe;
    snmp_sess_init(&probe);
    probe.peername = m_record.peername;
    probe.version = SNMP_VERSION_3;
    probe.securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    probe.securityName = const_cast<char*>("");
    probe.securityNameLen = 0;
    // Stops the library from running its own discovery while opening; the request sent below does
    // that job.
    probe.flags |= SNMP_FLAGS_DONT_PROBE;
    // The wait is the session's own, so an absent unit is given up on after the configured retries
    // and timeout.
    probe.retries = m_record.retries;
    probe.timeout = m_record.timeout;
    void* handle = snmp_sess_open(&probe);
    if (handle == nullptr) {
        m_lastError = probe.s_snmp_errno != 0 ? probe.s_snmp_errno : SNMPERR_GENERR;
        return false;
    }
    netsnmp_session* session = snmp_sess_session(handle);
    // The GET carries no variables, as only the engine ID in the answer is of interest. The
    // library takes over the request; the response is freed here.
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_3;
    pdu->securityModel = SNMP_SEC_MODEL_USM;
    pdu->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
    pdu->msgParseModel = SNMP_MP_MODEL_SNMPv3;
    netsnmp_pdu* response = nullptr;
    int status = snmp_sess_synch_response(handle, pdu, &response);
    if (response != nullptr)
        snmp_free_pdu(response);
    // Success is judged by whether the library stored an engine ID in the session, not by the
    // status of the exchange. The status only helps to pick the error: a time-out first, then the
    // session's own code, then the general one.
    bool learnt = session != nullptr && session->securityEngineIDLen != 0 &&
                  session->securityEngineIDLen <= kEngineIdBuffer;
    if (learnt)
        m_knownEngineId.assign(session->securityEngineID,
                               session->securityEngineID + session->securityEngineIDLen);
    else
        m_lastError = status == STAT_TIMEOUT ? SNMPERR_TIMEOUT
                      : session != nullptr && session->s_snmp_errno != 0
                          ? session->s_snmp_errno
                          : SNMPERR_GENERR;
    // Comes last because the engine ID and error code above are read from memory that belongs to
    // this handle.
    snmp_sess_close(handle);
    return learnt;
}

namespace {
// Localises the session's key for the given engine and compares it with the key stored in a user
// entry. Only the stored length is compared, so a stored key of 16 bytes matches a derived one of
// 20 if the first 16 agree. A missing stored key or a failed derivation counts as different.
bool SameLocalisedKey(const oid* hash, size_t hashLength, const u_char* engineId,
                      size_t engineIdLength, const u_char* ku, size_t kuLength,
                      const u_char* stored, size_t storedLength)
{
    if (kuLength == 0)
        return true;
    u_char kul[USM_AUTH_KU_LEN];
    size_t kulLength = sizeof(kul);
    bool same = stored != nullptr &&
                generate_kul(hash, static_cast<u_int>(hashLength), engineId, engineIdLength, ku,
                             kuLength, kul, &kulLength) == SNMPERR_SUCCESS &&
                storedLength <= kulLength && std::memcmp(kul, stored, storedLength) == 0;
    OPENSSL_cleanse(kul, sizeof(kul));
    return same;
}

bool SameProtocol(const oid* a, size_t aLength, const oid* b, size_t bLength)
{
    // Two missing protocols are the same; one missing and one present are not.
    if (a == nullptr || b == nullptr)
        return a == b;
    return snmp_oid_compare(a, aLength, b, bLength) == 0;
}
} // namespace

void SnmpSession::DropStaleCachedUsers()
{
    // The library keeps one user entry per engine and name, made by the
    // first session, and later sessions reuse its keys. A changed (or
    // wrong) pass phrase must take effect, so entries of this name whose
    // keys differ from this session's are unlinked and their keys wiped;
    // opening makes a fresh one. They are not freed: another thread's
    // exchange may still be reading them.
    const netsnmp_session& s = m_record;
    if (s.securityName == nullptr)
        return;
    // Entries are gathered first and unlinked after the walk, so the list does not change while it
    // is being followed.
    std::vector<usmUser*> stale;
    for (usmUser* user = usm_get_userList(); user != nullptr; user = user->next) {
        // An entry without an engine ID is passed over, as keys are compared in the form localised
        // to an engine.
        if (user->name == nullptr || std::strcmp(user->name, s.securityName) != 0 ||
            user->engineIDLen == 0)
            continue;
        bool same = true;
        // A session that does not authenticate, or has no key of its own, gives no ground to call
        // an entry outdated. The comparison uses the entry's own engine ID, so entries of this
        // name for other engines are judged too.
        if (s.securityLevel >= SNMP_SEC_LEVEL_AUTHNOPRIV && s.securityAuthKeyLen != 0) {
            same = SameProtocol(user->authProtocol, user->authProtocolLen, s.securityAuthProto,
                                s.securityAuthProtoLen) &&
                   SameLocalisedKey(s.securityAuthProto, s.securityAuthProtoLen, user->engineID,
                                    user->engineIDLen, s.securityAuthKey, s.securityAuthKeyLen,
                                    user->authKey, user->authKeyLen);
        }
        // Checked only if authentication matched. The localisation again uses the authentication
        // hash, in line with how MakePrivKey made the key.
        if (same && s.securityLevel == SNMP_SEC_LEVEL_AUTHPRIV && s.securityPrivKeyLen != 0) {
            same = SameProtocol(user->privProtocol, user->privProtocolLen, s.securityPrivProto,
                                s.securityPrivProtoLen) &&
                   SameLocalisedKey(s.securityAuthProto, s.securityAuthProtoLen, user->engineID,
                                    user->engineIDLen, s.securityPrivKey, s.securityPrivKeyLen,
                                    user->privKey, user->privKeyLen);
        }
        if (!same)
            stale.push_back(user);
    }
    UnlinkUsers(stale);
}

// May be called repeatedly: once the handle is null, only the wiping of keys and the release of
// cache holds remain. The library's key copies have to be overwritten before snmp_sess_close,
// since that memory is gone afterwards.
void SnmpSession::Close()
{
    if (m_handle != nullptr) {
        std::unique_lock<std::mutex> lock(CSnmpLibrary::V3SessionMutex(), std::defer_lock);
        if (m_record.version == SNMP_VERSION_3)
            lock.lock();
        // The library frees its copy of the keys without clearing it.
        if (m_librarySession != nullptr) {
            OPENSSL_cleanse(m_librarySession->securityAuthKey,
                            sizeof(m_librarySession->securityAuthKey));
            OPENSSL_cleanse(m_librarySession->securityPrivKey,
                            sizeof(m_librarySession->securityPrivKey));
        }
        snmp_sess_close(m_handle);
        m_handle = nullptr;
        m_librarySession = nullptr;
    }
    WipeKeys();
}

// PrepareSession goes first because it resets the record and would undo the fields set here. The
// default version replaces the one from the settings, so Open takes none of its v3 steps: no probe
// and no shared mutex. The argument is stored as a bare pointer and handed to the callback, so it
// must outlive the session.
void SnmpSession::PrepareTrapSession(netsnmp_callback callback, void* argument)
{
    PrepareSession();
    m_record.local_port = m_settings.trapPort;
    m_record.callback = callback;
    m_record.callback_magic = argument;
    m_record.authenticator = nullptr;
    m_record.version = SNMP_DEFAULT_VERSION;
    m_record.isAuthoritative = SNMP_SESS_UNKNOWNAUTH;
}

CResult SnmpSession::MapSessionError(int32_t lastError)
{
    // Tested ahead of the range below, which contains the library's time-out code -24 and would
    // turn it into 15024.
    if (lastError == SNMPERR_TIMEOUT)
        return CResult::Error(fw::result::kTimeout);
    if (lastError == kErrSecretUnreadable)
        return CResult::Error(fw::result::kSecretUnreadable);
    // Library codes map by their distance from 15000: -1 gives 15001 and -62 gives 15062.
    if (lastError <= -1 && lastError >= -62)
        return CResult::Error(static_cast<uint32_t>(15000 - lastError));
    // The session's own codes run downwards from kErrContextEngineId, which gives 15063; the code
    // one lower gives 15064. They must stay outside the library's range above, and a new one
    // changes the result numbers unless it is added at the low end.
    if (lastError <= kErrContextEngineId && lastError >= kErrPrivPassShort)
        return CResult::Error(static_cast<uint32_t>(15063 + (kErrContextEngineId - lastError)));
    // Whatever fits no range ends here, zero included.
    return CResult::Error(15073);
}

// Reads the ID from the library's session rather than from m_record. The result is a copy that
// stays valid after Close, and it is empty when there is no session or no ID.
std::vector<u_char> SnmpSession::GetOpenContextEngineId() const
{
    const netsnmp_session* session = GetLibrarySession();
    if (session == nullptr || session->contextEngineID == nullptr)
        return {};
    return std::vector<u_char>(session->contextEngineID,
                               session->contextEngineID + session->contextEngineIDLen);
}

std::vector<u_char> SnmpSession::GetOpenSecurityEngineId() const
{
    const netsnmp_session* session = GetLibrarySession();
    if (session == nullptr || session->securityEngineID == nullptr)
        return {};
    return std::vector<u_char>(session->securityEngineID,
                               session->securityEngineID + session->securityEngineIDLen);
}

// Reached from both PrepareSession and Open, so Initialise has to put up with repeated calls.
void SnmpSession::InitLibraryOptions()
{
    CSnmpLibrary::Initialise();
}
