/*
 * Decides which SNMP settings an exchange runs with and copies them into a session.
 * ResolvePreferences picks between a unit type's defaults and the caller's record.
 * ApplyPreferences writes a record into a session in full, while ApplyToRequest writes only the
 * per-exchange numbers when the request runs on a shared session. The process-wide defaults sit
 * behind their own mutex and are read and replaced as whole copies.
 */
#include "server/snmp/SnmpPreferences.h"

#include "server/snmp/SnmpSession.h"

namespace {
std::mutex g_defaultsLock;
// Callers hold g_defaultsLock for as long as they use the reference.
CSnmpSessionDefaults& DefaultsStore()
{
    static CSnmpSessionDefaults defaults;
    return defaults;
}
} // namespace

CSnmpSessionDefaults CSnmpSessionDefaults::Current()
{
    std::lock_guard<std::mutex> lock(g_defaultsLock);
    return DefaultsStore();
}

void CSnmpSessionDefaults::Replace(const CSnmpSessionDefaults& defaults)
{
    std::lock_guard<std::mutex> lock(g_defaultsLock);
    DefaultsStore() = defaults;
}

bool NeedsUnreadableSecret(const CSnmpPreferences& prefs)
{
    const fw::protect::UnreadableSecrets& unreadable = prefs.unreadable;
    if (unreadable.Empty())
        return false;
    if (prefs.version != 3)
        return unreadable.Unreadable("COMMUNITY_NAME", prefs.community.str());
    // Only secrets the level uses count: at level 1 neither pass phrase matters, at 2 an
    // unreadable PRIV_PASSWORD is ignored, at 3 either one gives true.
    if (prefs.securityLevel >= 2 && unreadable.Unreadable("AUTH_PASSWORD", prefs.authPassword.str()))
        return true;
    return prefs.securityLevel >= 3 && unreadable.Unreadable("PRIV_PASSWORD", prefs.privPassword.str());
}

CResult CSnmpPreferenceRules::ResolvePreferences(ISnmpTypePreferenceSource& source,
                                                 int32_t unitTypeId, int32_t mode,
                                                 const CSnmpPreferences* given,
                                                 CSnmpPreferences& out)
{
    // Without a record from the caller, the mode is not looked at.
    if (given == nullptr)
        return source.GetTypeSnmpPref(unitTypeId, out);
    if (mode == kSnmpPrefGivenWhole) {
        out = *given;
        return CResult();
    }
    if (mode == kSnmpPrefTypeWithGivenTiming) {
        CResult result = source.GetTypeSnmpPref(unitTypeId, out);
        if (result.IsSuccess()) {
            out.timeout = given->timeout;
            out.retries = given->retries;
        }
        return result;
    }
    return CResult::Error(15112);
}

namespace {
// What one exchange reads of the settings.
void ApplyExchangeNumbers(bool singleTry, const CSnmpPreferences& prefs, CSnmpSessionSettings& settings)
{
    settings.version = prefs.version;
    // With prefs.retries at 5 a request goes out up to six times, with singleTry once.
    settings.retries = singleTry ? 0 : prefs.retries;
    settings.timeout = prefs.timeout;
    settings.maxRepetitions = prefs.maxRepetitions;
    settings.nonRepeaters = prefs.nonRepeaters;
}
} // namespace

void CSnmpPreferenceRules::ApplyPreferences(bool singleTry, const char* address,
                                            const CSnmpPreferences& prefs, SnmpSession& session)
{
    CSnmpSessionSettings& settings = session.Settings();
    ApplyExchangeNumbers(singleTry, prefs, settings);
    settings.remotePort = prefs.port;
    settings.secretUnreadable = NeedsUnreadableSecret(prefs);
    // Only the credentials of the chosen version are written; the other version's fields keep what
    // the session had.
    if (prefs.version == 3) {
        settings.securityName = prefs.securityName;
        settings.contextName = prefs.contextName;
        settings.authProtocol = prefs.authProtocol;
        settings.authPassPhrase = prefs.authPassword;
        settings.privProtocol = prefs.privProtocol;
        settings.privPassPhrase = prefs.privPassword;
        settings.securityLevel = prefs.securityLevel;
    } else {
        settings.community = prefs.community;
    }
    settings.host = address;
}

void CSnmpPreferenceRules::ApplyToRequest(bool singleTry, const char* address,
                                          const CSnmpPreferences& prefs, SnmpSession& request)
{
    if (request.SharedSession() == nullptr) {
        ApplyPreferences(singleTry, address, prefs, request);
        return;
    }
    // SendList puts these retries and time-out on the library session before it sends, so requests
    // sharing one session can differ in them.
    ApplyExchangeNumbers(singleTry, prefs, request.Settings());
}
