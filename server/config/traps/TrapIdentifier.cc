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

CTrapIdentification CTrapIdentifier::Identify(const std::string& address, const CSnmpVariableList& variables)
{
    CWalk walk(address, FindMacInTrap(variables), MakeBuiltInSnmpPreferences());
    CTrapIdentification& found = walk.found;
    if (address.empty() || m_services.detector == nullptr)
        found.result = CResult(kDetectionUnavailable);
    else if (!AskRegistered(walk) && !AskTypeDefaults(walk) && !AskOwnPreferences(walk))
        AskFallback(walk);
    if (found.result.IsFailure()) {
        found.entry = CUnitEntry();
        found.failure = IdentificationFailure(found.result);
    }
    return std::move(found);
}

bool CTrapIdentifier::AskRegistered(CWalk& walk)
{
    if (m_services.registry == nullptr)
        return false;
    // Several units can share an address (a NAT forwards a port to each):
    // the one the trap names is the only one asked, when it is registered
    // there. Asking the others would only prove them, and the trap is not
    // theirs.
    std::vector<std::string> units = walk.named.empty() ? m_services.registry->FindUnitsAtAddress(walk.address)
                                                        : std::vector<std::string>{walk.named};
    if (units.size() > 1) {
        // The one that answered here last is asked first: a silent sibling's
        // time-out does not hold up every trap of the one that answers.
        std::lock_guard<std::mutex> guard(m_provenLock);
        auto last = m_answeredAt.find(walk.address);
        auto at = last == m_answeredAt.end() ? units.end() : std::find(units.begin(), units.end(), last->second);
        if (at != units.end())
            std::rotate(units.begin(), at, at + 1);
    }
    CTrapIdentification& found = walk.found;
    std::string unreadable;
    CResult silent;
    for (const std::string& mac : units) {
        const CRegistered& registered = Registered(walk, mac);
        if (!registered.prefsRead || (!walk.named.empty() && registered.entry.ipAddress != walk.address))
            continue;
        if (NeedsUnreadableSecret(registered.prefs)) {
            unreadable = mac;
            continue;
        }
        if (UseProven(walk.address, mac, registered.entry, registered.prefs, found.entry, found.identity))
            return true;
        // A registered unit is asked as it is registered: its own port and
        // preferences, which its type's defaults need not match.
        const CAnswer answer = Ask(walk, &registered.prefs);
        if (answer.Silent())
            silent = answer.result;
        if (answer.result.IsFailure())
            continue;
        // What answers at the named unit's port is another unit.
        if (answer.other)
            return false;
        // Whatever answers here may claim any MAC: another unit named in the
        // answer is held to its own proof.
        if (answer.entry.macAddress != mac)
            return ConfirmAddress(walk, answer);
        if (registered.entry.ipAddress == walk.address)
            RememberProven(walk.address, registered.prefs, answer.entry, answer.identity);
        found.entry = answer.entry;
        found.identity = answer.identity;
        return true;
    }
    if (!unreadable.empty()) {
        // Other preferences at its address would send it what is not its own
        // and could make it answer as someone else's.
        SecretUnreadable(unreadable, walk.address);
        found.result = CResult::Error(kSecretUnreadable);
        return true;
    }
    if (silent.IsFailure()) {
        // Registered here and silent to its own preferences: the unit is
        // down, or rebooting. Its type's defaults would only wait out a
        // second time-out at the same address.
        found.result = silent;
        return true;
    }
    return false;
}

bool CTrapIdentifier::AskTypeDefaults(CWalk& walk)
{
    CAnswer answer = Ask(walk, nullptr);
    if (answer.Usable()) {
        answer.entry.snmpPrefId = -1;
        return ConfirmAddress(walk, answer);
    }
    return answer.Silent() && Failed(walk, answer.result);
}

bool CTrapIdentifier::AskOwnPreferences(CWalk& walk)
{
    std::string mac = walk.named;
    if (mac.empty() && m_services.requests != nullptr) {
        // Asked with the fallback preferences only: a request with unset
        // preferences would go out with whatever the fields happen to hold.
        VxCore::CString read;
        const CResult asked = m_services.requests->GetMacAddress(walk.address, walk.fallback, read);
        if (asked.GetNumber() == fw::result::kTimeout)
            return Failed(walk, asked);
        if (asked.IsSuccess())
            mac = read.str();
    }
    if (mac.empty())
        return false;
    const CRegistered& registered = Registered(walk, mac);
    if (!registered.prefsRead)
        return false;
    if (NeedsUnreadableSecret(registered.prefs)) {
        SecretUnreadable(mac, walk.address);
        return Failed(walk, CResult::Error(kSecretUnreadable));
    }
    if (registered.entry.ipAddress != walk.address && registered.entry.snmpPrefId != -1 &&
        !ProvesWithoutSecret(registered.prefs)) {
        // Anyone can name a unit in a trap: its own community never goes to
        // an address it does not hold, and the trap is not taken as coming
        // from another unit either.
        NotConfirmed(mac, walk.address, registered.entry.ipAddress);
        walk.found.result = CResult::Error(kAddressNotConfirmed);
        return true;
    }
    const CAnswer answer = Ask(walk, &registered.prefs);
    if (answer.Usable())
        return ConfirmAddress(walk, answer, answer.entry.macAddress == mac ? &registered.prefs : nullptr);
    return answer.Silent() && Failed(walk, answer.result);
}

void CTrapIdentifier::AskFallback(CWalk& walk)
{
    const CAnswer answer = Ask(walk, &walk.fallback);
    if (!answer.Usable()) {
        Failed(walk, answer.result);
        return;
    }
    ConfirmAddress(walk, answer);
    if (walk.found.result.IsSuccess())
        walk.found.keepPreferences = walk.fallback;
}

CTrapIdentifier::CAnswer CTrapIdentifier::Ask(CWalk& walk, const CSnmpPreferences* prefs)
{
    CAnswer answer;
    ITrapUnitDetector* detector = m_services.detector;
    answer.result = prefs == nullptr
                        ? detector->DetectWithIdentity(walk.address, answer.entry, answer.identity)
                        : detector->DetectWithSnmpPrefAndIdentity(walk.address, *prefs, answer.entry, answer.identity);
    // A trap that names a unit is that unit's or no one's: an answer with
    // another MAC at the address proves nothing for it, and the trap is not
    // taken as the answering unit's either.
    if (answer.result.IsSuccess() && !walk.named.empty() && answer.entry.macAddress != walk.named) {
        answer.other = true;
        walk.otherAnswered = true;
    }
    return answer;
}

const CTrapIdentifier::CRegistered& CTrapIdentifier::Registered(CWalk& walk, const std::string& mac)
{
    auto known = walk.registered.find(mac);
    if (known != walk.registered.end())
        return known->second;
    CRegistered& read = walk.registered[mac];
    const CResult result = m_services.registry->GetUnitSnmpPref(mac, read.entry, read.prefs);
    read.prefsRead = result.IsSuccess();
    // A unit whose preferences cannot be worked out (its type's are
    // missing) is still the registry's: the entry is read before them.
    read.known = read.prefsRead ||
                 (result.GetCode() != CUnitRegistry::kUnitNotFound && result.GetCode() != CUnitRegistry::kBadIndex);
    return read;
}

bool CTrapIdentifier::Failed(CWalk& walk, const CResult& last)
{
    walk.found.result = walk.otherAnswered ? CResult::Error(kOtherUnitAnswers) : last;
    return true;
}

bool CTrapIdentifier::ProvesWithoutSecret(const CSnmpPreferences& prefs)
{
    // An authenticated SNMPv3 exchange proves the unit without its key
    // leaving the server; a community is given away with the first request.
    return prefs.version == 3 && prefs.securityLevel >= 2;
}

bool CTrapIdentifier::ConfirmAddress(CWalk& walk, const CAnswer& answer, const CSnmpPreferences* provenWith)
{
    CTrapIdentification& found = walk.found;
    found.entry = answer.entry;
    found.identity = answer.identity;
    const std::string& mac = answer.entry.macAddress;
    const CRegistered& registered = Registered(walk, mac);
    // A unit the registry does not hold is new: nothing to confirm.
    if (!registered.known)
        return true;
    if (registered.prefsRead && NeedsUnreadableSecret(registered.prefs)) {
        // Whatever answered here answered other preferences than the unit's
        // own: it proves nothing, and nothing of it is stored as the unit's.
        SecretUnreadable(mac, walk.address);
        found.result = CResult::Error(kSecretUnreadable);
        return true;
    }
    if (registered.entry.ipAddress == walk.address)
        return true;
    // Answered with the unit's own authenticated SNMPv3 preferences, or the
    // unit has no secret of its own (its type's defaults): the move stands.
    if ((provenWith != nullptr && ProvesWithoutSecret(*provenWith)) || registered.entry.snmpPrefId == -1)
        return true;
    if (registered.prefsRead && ProvesWithoutSecret(registered.prefs)) {
        const CAnswer proven = Ask(walk, &registered.prefs);
        if (proven.result.IsSuccess() && proven.entry.macAddress == mac) {
            found.entry = proven.entry;
            found.identity = proven.identity;
            return true;
        }
    }
    NotConfirmed(mac, walk.address, registered.entry.ipAddress);
    found.result = CResult::Error(kAddressNotConfirmed);
    return true;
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
