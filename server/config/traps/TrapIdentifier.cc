#include "server/config/traps/TrapIdentifier.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "server/config/traps/TrapUnitDetector.h"
#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/UnitAutoDetector.h"

const char* const CTrapIdentifier::kMacOids[4] = {
    ".1.3.6.1.4.1.4935.1.1.1.1.1.1.1.3.3.0",
    ".1.3.6.1.4.1.4935.1.1.1.2.1.3.3.0",
    ".1.3.6.1.4.1.4935.1.1.1.4.1.10.3.0",
    ".1.3.6.1.4.1.4935.10.15.1.1.0",
};

CSnmpPreferences CTrapIdentifier::MakeBuiltInSnmpPreferences() const
{
    CSnmpPreferences prefs;
    prefs.version = 0;
    prefs.timeout = 2000;
    prefs.retries = 2;
    // The fallback community is a setting, never a constant of the code.
    const CSnmpSessionDefaults defaults = CSnmpSessionDefaults::Current();
    prefs.port = defaults.remotePort;
    prefs.community = defaults.community;
    return prefs;
}

std::string CTrapIdentifier::FindMacInTrap(const CSnmpVariableList& variables)
{
    for (const CSnmpVariable& v : variables) {
        bool isMacOid = false;
        for (const char* oid : kMacOids)
            isMacOid = isMacOid || v.OidRef() == oid;
        if (!isMacOid)
            continue;
        std::string text = v.ValueRef().str();
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (text.size() > 1 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        // The printed octets or a text form with separators: the key is the
        // twelve hex digits, anything else is no MAC address.
        std::string key;
        for (char c : text) {
            if (c == ' ' || c == ':' || c == '-')
                continue;
            key.push_back(c);
        }
        return IsValidMacKey(key.c_str()) ? key : std::string();
    }
    return std::string();
}

CResult CTrapIdentifier::IdentifyUnit(const std::string& address, const CSnmpVariableList& variables,
                                     CUnitEntry& entry, CUnitIdentityRecord& identity, bool* autoDetected)
{
    if (autoDetected != nullptr)
        *autoDetected = false;
    if (address.empty())
        return CResult(kDetectionUnavailable);
    ITrapUnitDetector* detector = m_services.detector;
    if (detector == nullptr)
        return CResult(kDetectionUnavailable);
    const CSnmpPreferences builtIn = MakeBuiltInSnmpPreferences();
    const std::string named = FindMacInTrap(variables);
    // A trap that names a unit is that unit's or no one's: an answer with
    // another MAC at the address proves nothing for it, and the trap is not
    // taken as the answering unit's either.
    bool sawOther = false;
    const auto answeredByOther = [&](const CResult& answer, const CUnitEntry& answered) {
        if (answer.IsFailure() || named.empty() || answered.macAddress == named)
            return false;
        sawOther = true;
        return true;
    };
    // A time-out on a later step keeps the finding that another unit
    // answered for the named one.
    const auto failed = [&](const CResult& last) {
        entry = CUnitEntry();
        return sawOther ? CResult::Error(kOtherUnitAnswers) : last;
    };
    CResult result;
    // A registered unit is asked as it is registered: its own port and
    // preferences, which its type's defaults need not match.
    if (IdentifyRegisteredUnit(address, named, entry, identity, result, sawOther))
        return result;
    entry = CUnitEntry();
    result = detector->DetectWithIdentity(address, entry, identity);
    if (result.IsSuccess() && !answeredByOther(result, entry)) {
        entry.snmpPrefId = -1;
        return ConfirmAddress(address, entry, identity);
    }
    if (result.GetNumber() == fw::result::kTimeout)
        return failed(result);
    std::string mac = named;
    if (mac.empty() && m_services.requests != nullptr) {
        // Asked with the fallback preferences only: a request with unset
        // preferences would go out with whatever the fields happen to hold.
        VxCore::CString read;
        result = m_services.requests->GetMacAddress(address, builtIn, read);
        if (result.IsSuccess())
            mac = read.str();
    }
    if (!mac.empty()) {
        CUnitEntry registered;
        CSnmpPreferences prefs;
        result = m_services.registry->GetUnitSnmpPref(mac, registered, prefs);
        if (result.IsSuccess() && NeedsUnreadableSecret(prefs)) {
            SecretUnreadable(mac, address);
            return failed(CResult::Error(kSecretUnreadable));
        }
        if (result.IsSuccess() && registered.ipAddress != address && registered.snmpPrefId != -1 &&
            !ProvesWithoutSecret(prefs)) {
            // Anyone can name a unit in a trap: its own community never goes
            // to an address it does not hold, and the trap is not taken as
            // coming from another unit either.
            NotConfirmed(mac, address, registered.ipAddress);
            return CResult::Error(kAddressNotConfirmed);
        }
        if (result.IsSuccess()) {
            entry = CUnitEntry();
            result = detector->DetectWithSnmpPrefAndIdentity(address, prefs, entry, identity);
            if (result.IsSuccess() && !answeredByOther(result, entry))
                return ConfirmAddress(address, entry, identity, entry.macAddress == mac ? &prefs : nullptr);
        }
    }
    if (result.GetNumber() == fw::result::kTimeout)
        return failed(result);
    entry = CUnitEntry();
    result = detector->DetectWithSnmpPrefAndIdentity(address, builtIn, entry, identity);
    if (result.IsFailure() || answeredByOther(result, entry))
        return failed(result);
    result = ConfirmAddress(address, entry, identity);
    if (result.IsSuccess() && autoDetected != nullptr)
        *autoDetected = true;
    return result;
}

bool CTrapIdentifier::ProvesWithoutSecret(const CSnmpPreferences& prefs)
{
    // An authenticated SNMPv3 exchange proves the unit without its key
    // leaving the server; a community is given away with the first request.
    return prefs.version == 3 && prefs.securityLevel >= 2;
}

CResult CTrapIdentifier::ConfirmAddress(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity,
                                       const CSnmpPreferences* provenWith)
{
    CUnitEntry registered;
    CSnmpPreferences prefs;
    if (m_services.registry->GetUnit(entry.macAddress, registered).IsFailure())
        return CResult();
    const bool ownRead = m_services.registry->GetUnitSnmpPref(entry.macAddress, registered, prefs).IsSuccess();
    if (ownRead && NeedsUnreadableSecret(prefs)) {
        // Whatever answered here answered other preferences than the unit's
        // own: it proves nothing, and nothing of it is stored as the unit's.
        SecretUnreadable(entry.macAddress, address);
        entry = CUnitEntry();
        return CResult::Error(kSecretUnreadable);
    }
    if (registered.ipAddress == address)
        return CResult();
    // Answered with the unit's own authenticated SNMPv3 preferences, or the
    // unit has no secret of its own (its type's defaults): the move stands.
    if ((provenWith != nullptr && ProvesWithoutSecret(*provenWith)) || registered.snmpPrefId == -1)
        return CResult();
    if (ownRead && ProvesWithoutSecret(prefs)) {
        CUnitEntry proven;
        CUnitIdentityRecord provenIdentity;
        const CResult asked =
            m_services.detector->DetectWithSnmpPrefAndIdentity(address, prefs, proven, provenIdentity);
        if (asked.IsSuccess() && proven.macAddress == entry.macAddress) {
            entry = proven;
            identity = provenIdentity;
            return CResult();
        }
    }
    NotConfirmed(entry.macAddress, address, registered.ipAddress);
    entry = CUnitEntry();
    return CResult::Error(kAddressNotConfirmed);
}

bool CTrapIdentifier::FirstSaid(const std::string& mac, const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_announcedLock);
    std::vector<std::string>& said = m_announced[mac];
    for (const std::string& before : said) {
        if (before == key)
            return false;
    }
    // Forged sources are cheap: past a short list a unit's further
    // addresses are only counted with the dropped traps.
    if (said.size() >= kAnnouncedPerUnit)
        return false;
    said.push_back(key);
    return true;
}

void CTrapIdentifier::NotConfirmed(const std::string& mac, const std::string& address, const std::string& registered)
{
    if (FirstSaid(mac, address))
        std::fprintf(stderr, "Unit %s announced address %s (registered %s): not confirmed\n", mac.c_str(),
                     address.c_str(), registered.c_str());
}

void CTrapIdentifier::SecretUnreadable(const std::string& mac, const std::string& address)
{
    if (FirstSaid(mac, "secret " + address))
        std::fprintf(stderr,
                     "Unit %s at %s: not confirmed, its SNMP community or pass phrase cannot be read (set it "
                     "again in its SNMP preferences)\n",
                     mac.c_str(), address.c_str());
}

bool CTrapIdentifier::IdentifyRegisteredUnit(const std::string& address, const std::string& namedMac,
                                            CUnitEntry& entry, CUnitIdentityRecord& identity, CResult& result,
                                            bool& otherAnswered)
{
    entry = CUnitEntry();
    if (m_services.registry == nullptr)
        return false;
    // Several units can share an address (a NAT forwards a port to each):
    // the one the trap names is the only one asked, when it is registered
    // there. Asking the others would only prove them, and the trap is not
    // theirs.
    std::vector<std::string> units =
        namedMac.empty() ? m_services.registry->FindUnitsAtAddress(address) : std::vector<std::string>{namedMac};
    if (units.size() > 1) {
        // The one that answered here last is asked first: a silent sibling's
        // time-out does not hold up every trap of the one that answers.
        std::lock_guard<std::mutex> guard(m_provenLock);
        auto last = m_answeredAt.find(address);
        auto at = last == m_answeredAt.end() ? units.end() : std::find(units.begin(), units.end(), last->second);
        if (at != units.end())
            std::rotate(units.begin(), at, at + 1);
    }
    std::string unreadable;
    CResult silent;
    for (const std::string& mac : units) {
        CUnitEntry registered;
        CSnmpPreferences prefs;
        if (m_services.registry->GetUnitSnmpPref(mac, registered, prefs).IsFailure() ||
            (!namedMac.empty() && registered.ipAddress != address))
            continue;
        if (NeedsUnreadableSecret(prefs)) {
            unreadable = mac;
            continue;
        }
        if (UseProven(address, mac, registered, prefs, entry, identity)) {
            result = CResult();
            return true;
        }
        entry = CUnitEntry();
        result = m_services.detector->DetectWithSnmpPrefAndIdentity(address, prefs, entry, identity);
        if (result.GetNumber() == fw::result::kTimeout)
            silent = result;
        if (result.IsFailure())
            continue;
        if (!namedMac.empty() && entry.macAddress != namedMac) {
            // What answers at the named unit's port is another unit.
            entry = CUnitEntry();
            result = CResult::Error(kOtherUnitAnswers);
            otherAnswered = true;
            return false;
        }
        if (entry.macAddress == mac && registered.ipAddress == address)
            RememberProven(address, prefs, entry, identity);
        else if (entry.macAddress != mac)
            // Whatever answers here may claim any MAC: another unit named
            // in the answer is held to its own proof.
            result = ConfirmAddress(address, entry, identity);
        return true;
    }
    entry = CUnitEntry();
    if (!unreadable.empty()) {
        // Other preferences at its address would send it what is not its own
        // and could make it answer as someone else's.
        SecretUnreadable(unreadable, address);
        result = CResult::Error(kSecretUnreadable);
        return true;
    }
    if (silent.IsFailure()) {
        // Registered here and silent to its own preferences: the unit is
        // down, or rebooting. Its type's defaults would only wait out a
        // second time-out at the same address.
        result = silent;
        return true;
    }
    return false;
}

bool CTrapIdentifier::UseProven(const std::string& address, const std::string& mac, const CUnitEntry& registered,
                               const CSnmpPreferences& prefs, CUnitEntry& entry, CUnitIdentityRecord& identity)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    auto found = m_proven.find(UnitAtAddressKey(address, mac));
    if (found == m_proven.end())
        return false;
    const CProven& proven = found->second;
    // A unit that storms traps is asked once per period, not five times a
    // trap; whatever changed since (the registry's address or preferences)
    // sends the trap the whole way again.
    if (std::chrono::steady_clock::now() >= proven.until || registered.ipAddress != address ||
        !CUnitAutoDetector::SamePreferences(proven.prefs, prefs)) {
        m_proven.erase(found);
        return false;
    }
    entry = proven.entry;
    // The registry's own state, not the one the unit was proven with.
    entry.displayName = registered.displayName;
    entry.configStatus = registered.configStatus;
    entry.statusDetail = registered.statusDetail;
    entry.snmpPrefId = registered.snmpPrefId;
    identity = proven.identity;
    return true;
}

std::string CTrapIdentifier::UnitAtAddressKey(const std::string& address, const std::string& mac)
{
    return address + '/' + mac;
}

void CTrapIdentifier::RememberProven(const std::string& address, const CSnmpPreferences& prefs,
                                    const CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    const std::chrono::milliseconds period(m_provenFor.load());
    std::lock_guard<std::mutex> guard(m_provenLock);
    if (m_answeredAt.size() >= kAnsweredAtLimit && m_answeredAt.count(address) == 0)
        m_answeredAt.clear();
    m_answeredAt[address] = entry.macAddress;
    if (period.count() <= 0)
        return;
    m_proven[UnitAtAddressKey(address, entry.macAddress)] =
        CProven{prefs, entry, identity, std::chrono::steady_clock::now() + period};
}

bool CTrapIdentifier::ProvenPreferences(const CUnitEntry& entry, CSnmpPreferences& prefs)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    auto found = m_proven.find(UnitAtAddressKey(entry.ipAddress, entry.macAddress));
    if (found == m_proven.end() || std::chrono::steady_clock::now() >= found->second.until)
        return false;
    prefs = found->second.prefs;
    return true;
}

void CTrapIdentifier::ForgetProven(const std::string& address, const std::string& mac)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    m_proven.erase(UnitAtAddressKey(address, mac));
}

std::string CTrapIdentifier::IdentificationFailure(const CResult& result)
{
    if (result.GetCode() == kDetectionUnavailable)
        return "unknown source (no unit type answers)";
    if (result.GetNumber() == kAddressNotConfirmed)
        return "unit's new address not confirmed";
    if (result.GetNumber() == kOtherUnitAnswers)
        return kOtherUnitAnswersReason;
    if (result.GetNumber() == kSecretUnreadable)
        return kSecretUnreadableReason;
    if (result.GetNumber() == fw::result::kTimeout)
        return "identification failed (time-out)";
    const char* text = result.GetMessage();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", result.GetCode());
    return std::string("identification failed (") + (text != nullptr && *text != '\0' ? text : code) + ")";
}
