#include "server/config/traps/TrapProcessor.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

#include "platform/paths/Paths.h"
#include "server/config/ConfigProcessor.h"
#include "server/config/WinFile.h"
#include "server/config/traps/TrapLogWriter.h"
#include "server/snmp/MacAddress.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/snmp/abstraction/AbstractionModel.h"
#include "server/units/UnitAutoDetector.h"
#include "server/units/UnitCollectionServant.h"
#include "server/runtime/ResultNumbers.h"

namespace {

constexpr const char* kTrapRequest = "TrapRequest";
constexpr const char* kTrapMode = "TrapMode";
constexpr const char* kTrapTransfert = "TrapTransfert";
constexpr int kModeRecord = 0;
constexpr int kModeCommit = 1;

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

bool IsRegularFile(const std::string& path, int64_t* size = nullptr)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (size != nullptr)
        *size = static_cast<int64_t>(info.st_size);
    return true;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

}  // namespace

const char* const CTrapProcessor::kMacOids[4] = {
    ".1.3.6.1.4.1.4935.1.1.1.1.1.1.1.3.3.0",
    ".1.3.6.1.4.1.4935.1.1.1.2.1.3.3.0",
    ".1.3.6.1.4.1.4935.1.1.1.4.1.10.3.0",
    ".1.3.6.1.4.1.4935.10.15.1.1.0",
};

CTrapProcessor::CTrapProcessor() : m_clock(LocalNow), m_life(std::make_shared<CLife>())
{
    m_life->processor = this;
}

CTrapProcessor::~CTrapProcessor()
{
    m_writes.Stop();
    std::lock_guard<std::mutex> guard(m_life->lock);
    m_life->processor = nullptr;
}

CTrapWriteQueue::CTrapWriteQueue() : m_thread([this] { Run(); }) {}

CTrapWriteQueue::~CTrapWriteQueue()
{
    Stop();
}

void CTrapWriteQueue::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CTrapWriteQueue::Post(const std::string& mac, const std::string& address, const std::string& value,
                           std::function<void()> write)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop || !m_waiting.insert(Key(mac, address, value)).second)
            return;
        m_queue.push_back(CWrite{mac, address, value, std::move(write)});
        ++m_pending[mac];
    }
    m_changed.notify_all();
}

std::string CTrapWriteQueue::Key(const std::string& mac, const std::string& address, const std::string& value)
{
    return mac + '\n' + address + '\n' + value;
}

void CTrapWriteQueue::Await(const std::string& mac)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_stop || m_pending.find(mac) == m_pending.end(); });
}

bool CTrapWriteQueue::Idle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pending.empty();
}

void CTrapWriteQueue::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            break;
        CWrite next = std::move(m_queue.front());
        m_queue.pop_front();
        m_waiting.erase(Key(next.mac, next.address, next.value));
        guard.unlock();
        next.write();
        guard.lock();
        auto pending = m_pending.find(next.mac);
        if (pending != m_pending.end() && --pending->second <= 0)
            m_pending.erase(pending);
        m_changed.notify_all();
    }
    m_queue.clear();
    m_waiting.clear();
    m_pending.clear();
    m_changed.notify_all();
}

void CTrapProcessor::SetServices(const CTrapServices& services)
{
    {
        std::lock_guard<std::mutex> guard(m_servicesLock);
        m_services = services;
        m_haveServices = true;
    }
    m_servicesReady.notify_all();
}

void CTrapProcessor::Shutdown()
{
    {
        std::lock_guard<std::mutex> guard(m_servicesLock);
        m_shutdown = true;
    }
    m_servicesReady.notify_all();
    m_writes.Stop();
}

bool CTrapProcessor::WaitForServices()
{
    std::unique_lock<std::mutex> guard(m_servicesLock);
    // Traps that arrive while the server still starts wait in the queue.
    m_servicesReady.wait(guard, [this] { return m_haveServices || m_shutdown; });
    return !m_shutdown;
}

ETrapSender CTrapProcessor::ProcessTrap(const CTrapRecord& trap)
{
    if (!WaitForServices()) {
        Drop(trap, "server stopping");
        return ETrapSender::kHandled;
    }
    if (trap.version == 1 && trap.agentAddress != trap.sourceAddress) {
        // The agent-address field is the sender's word; the dialogue goes to
        // where the datagram came from.
        std::fprintf(stderr, "trap from %s names agent address %s; %s is used\n", trap.sourceAddress.c_str(),
                     trap.agentAddress.c_str(), trap.sourceAddress.c_str());
    }
    switch (trap.genericTrap) {
    case 0:
    case 1:
    case 3:
        return OnBootTrap(trap);
    case 2:
    case 4:
    case 5:
        Drop(trap, "trap kind not logged (generic trap " + std::to_string(trap.genericTrap) + ")");
        return ETrapSender::kHandled;
    case 6:
        if (trap.specificTrap == 700)
            return OnTrapRequest(trap);
        if (trap.specificTrap == 800)
            return OnTrapMode(trap);
        if (trap.specificTrap == 900)
            return OnTrapTransfert(trap);
        return OnOtherTrap(trap);
    default:
        return OnOtherTrap(trap);
    }
}

bool CTrapProcessor::IsRegisteredSource(const std::string& address)
{
    // Only asked of a sender this processor found silent, so after the
    // services were set.
    return m_services.registry != nullptr && !m_services.registry->FindUnitsAtAddress(address).empty();
}

CSnmpPreferences CTrapProcessor::MakeBuiltInSnmpPreferences() const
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

std::string CTrapProcessor::FindMacInTrap(const CSnmpVariableList& variables)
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

CResult CTrapProcessor::IdentifyUnit(const std::string& address, const CSnmpVariableList& variables,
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

bool CTrapProcessor::ProvesWithoutSecret(const CSnmpPreferences& prefs)
{
    // An authenticated SNMPv3 exchange proves the unit without its key
    // leaving the server; a community is given away with the first request.
    return prefs.version == 3 && prefs.securityLevel >= 2;
}

CResult CTrapProcessor::ConfirmAddress(const std::string& address, CUnitEntry& entry, CUnitIdentityRecord& identity,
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

bool CTrapProcessor::FirstSaid(const std::string& mac, const std::string& key)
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

void CTrapProcessor::NotConfirmed(const std::string& mac, const std::string& address, const std::string& registered)
{
    if (FirstSaid(mac, address))
        std::fprintf(stderr, "Unit %s announced address %s (registered %s): not confirmed\n", mac.c_str(),
                     address.c_str(), registered.c_str());
}

void CTrapProcessor::SecretUnreadable(const std::string& mac, const std::string& address)
{
    if (FirstSaid(mac, "secret " + address))
        std::fprintf(stderr,
                     "Unit %s at %s: not confirmed, its SNMP community or pass phrase cannot be read (set it "
                     "again in its SNMP preferences)\n",
                     mac.c_str(), address.c_str());
}

bool CTrapProcessor::IdentifyRegisteredUnit(const std::string& address, const std::string& namedMac,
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
    const std::vector<std::string> units =
        namedMac.empty() ? m_services.registry->FindUnitsAtAddress(address) : std::vector<std::string>{namedMac};
    std::string unreadable;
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
    if (unreadable.empty())
        return false;
    // Other preferences at its address would send it what is not its own
    // and could make it answer as someone else's.
    SecretUnreadable(unreadable, address);
    result = CResult::Error(kSecretUnreadable);
    return true;
}

bool CTrapProcessor::UseProven(const std::string& address, const std::string& mac, const CUnitEntry& registered,
                               const CSnmpPreferences& prefs, CUnitEntry& entry, CUnitIdentityRecord& identity)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    auto found = m_proven.find(ProvenKey(address, mac));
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

std::string CTrapProcessor::ProvenKey(const std::string& address, const std::string& mac)
{
    return address + '/' + mac;
}

void CTrapProcessor::RememberProven(const std::string& address, const CSnmpPreferences& prefs,
                                    const CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    const std::chrono::milliseconds period(m_provenFor.load());
    if (period.count() <= 0)
        return;
    std::lock_guard<std::mutex> guard(m_provenLock);
    m_proven[ProvenKey(address, entry.macAddress)] =
        CProven{prefs, entry, identity, std::chrono::steady_clock::now() + period};
}

bool CTrapProcessor::ProvenPreferences(const CUnitEntry& entry, CSnmpPreferences& prefs)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    auto found = m_proven.find(ProvenKey(entry.ipAddress, entry.macAddress));
    if (found == m_proven.end() || std::chrono::steady_clock::now() >= found->second.until)
        return false;
    prefs = found->second.prefs;
    return true;
}

void CTrapProcessor::ForgetProven(const std::string& address, const std::string& mac)
{
    std::lock_guard<std::mutex> guard(m_provenLock);
    m_proven.erase(ProvenKey(address, mac));
}

std::string CTrapProcessor::IdentificationFailure(const CResult& result)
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

CResult CTrapProcessor::ResolveTrapItem(int32_t unitTypeId, const std::string& itemName, CSnmpVariable& variable,
                                        CEnumValueList& enumeration)
{
    CAbstractionItemEntry* item = m_services.model ? m_services.model->FindItem(unitTypeId, itemName) : nullptr;
    if (item == nullptr)
        return CResult(kUnsupportedType);
    const CAbstractionGroup* group = item->GetGroup();
    if (group == nullptr || group->m_oids.size() != 1 || group->m_enumerations.size() != 1 ||
        group->m_enumerations[0].empty())
        return CResult(kOidNotInDatabase);
    const CSnmpAbstractionOidRecord& row = group->m_oids[0];
    // The row's TYPE is signed (its sign tells whether the engine writes it);
    // the SNMP type is its magnitude.
    const int32_t type = row.m_TYPE < 0 ? -row.m_TYPE : row.m_TYPE;
    variable = CSnmpVariable(row.m_OID.c_str(), type, "");
    for (const CSnmpAbstractionEnumerationRecord& e : group->m_enumerations[0])
        enumeration.emplace_back(e.m_ENUM_STRING, e.m_ENUM_VALUE);
    return CResult();
}

CResult CTrapProcessor::FindTrapValue(const CSnmpVariableList& variables, const CSnmpVariable& item, int32_t& value)
{
    for (const CSnmpVariable& v : variables) {
        if (v.OidRef() == item.OidRef()) {
            value = fw::traps::LeadingDecimal(v.ValueRef().str());
            return CResult();
        }
    }
    return CResult(kOidNotInTrap);
}

int32_t CTrapProcessor::FindEnumValue(const CEnumValueList& enumeration, const std::string& label)
{
    for (const auto& pair : enumeration) {
        if (pair.first == label)
            return pair.second;
    }
    return -1;
}

bool CTrapProcessor::IsEnumValue(const CEnumValueList& enumeration, const std::string& label, int32_t value)
{
    const int32_t labelled = FindEnumValue(enumeration, label);
    return labelled != -1 && value == labelled;
}

bool CTrapProcessor::WriteItems(const CUnitEntry& entry, const CSnmpVariableList& variables)
{
    m_writes.Await(entry.macAddress);
    return SendItems(entry, variables);
}

bool CTrapProcessor::SendItems(const CUnitEntry& entry, const CSnmpVariableList& variables)
{
    if (m_services.requests == nullptr)
        return false;
    // The server's own dialogue is no operator change: the state is not
    // marked as reviewed.
    CSnmpPreferences prefs;
    // Proven at its address a moment ago: the write goes there without
    // asking the unit for its MAC once more.
    if (ProvenPreferences(entry, prefs))
        return m_services.requests
            ->SetSnmp(variables, 0, entry.ipAddress, true, entry.unitTypeId, false, &prefs, kSnmpPrefGivenWhole)
            .IsSuccess();
    return m_services.requests->SetSnmp(variables, 0, entry.macAddress, false, entry.unitTypeId, false).IsSuccess();
}

bool CTrapProcessor::WriteTrapMode(const CUnitEntry& entry, int mode)
{
    CSnmpVariable variable;
    return ResolveTrapMode(entry, mode, variable) && WriteItems(entry, {variable});
}

bool CTrapProcessor::ResolveTrapMode(const CUnitEntry& entry, int mode, CSnmpVariable& variable)
{
    CEnumValueList enumeration;
    if (ResolveTrapItem(entry.unitTypeId, kTrapMode, variable, enumeration).IsFailure())
        return false;
    int32_t value = -1;
    if (mode == kModeRecord)
        value = FindEnumValue(enumeration, "Record");
    else if (mode == kModeCommit)
        value = FindEnumValue(enumeration, "Commit");
    if (value == -1)
        return false;
    variable.SetValue(std::to_string(value).c_str());
    return true;
}

bool CTrapProcessor::WriteNotNeedConfigAndCommit(const CUnitEntry& entry)
{
    CSnmpVariable mode;
    CSnmpVariable request;
    CEnumValueList modeValues;
    CEnumValueList requestValues;
    if (ResolveTrapItem(entry.unitTypeId, kTrapMode, mode, modeValues).IsFailure() ||
        ResolveTrapItem(entry.unitTypeId, kTrapRequest, request, requestValues).IsFailure())
        return false;
    const int32_t commit = FindEnumValue(modeValues, "Commit");
    const int32_t notNeedConfig = FindEnumValue(requestValues, "NotNeedConfig");
    if (commit == -1 || notNeedConfig == -1)
        return false;
    request.SetValue(std::to_string(notNeedConfig).c_str());
    mode.SetValue(std::to_string(commit).c_str());
    return WriteItems(entry, {request, mode});
}

std::vector<std::string> CTrapProcessor::ConfigFileCandidates(const std::string& defaultName,
                                                              const std::string& mac) const
{
    std::vector<std::string> candidates;
    if (IsValidMacKey(mac.c_str())) {
        const std::string folder = WithSlash(m_services.configFolder);
        candidates.push_back(folder + mac + ".cfg");
        candidates.push_back(folder + "Mac" + mac + ".cfg");
    }
    // An empty name would name the folder itself, which exists.
    if (fw::paths::IsPlainFileName(defaultName))
        candidates.push_back(WithSlash(m_services.defaultConfigFolder) + defaultName);
    return candidates;
}

bool CTrapProcessor::HasConfigFile(const std::string& defaultName, const std::string& mac) const
{
    for (const std::string& path : ConfigFileCandidates(defaultName, mac)) {
        if (IsRegularFile(path))
            return true;
    }
    return false;
}

int64_t CTrapProcessor::GetConfigFileSize(const std::string& defaultName, const std::string& mac) const
{
    const std::vector<std::string> candidates = ConfigFileCandidates(defaultName, mac);
    int64_t size = -1;
    if (IsValidMacKey(mac.c_str())) {
        // candidates[0] is MAC.cfg, candidates[1] MacMAC.cfg.
        if (IsRegularFile(candidates[0], &size))
            return size;
        if (IsRegularFile(candidates[1])) {
            if (RenameFile(candidates[1].c_str(), candidates[0].c_str()) && IsRegularFile(candidates[0], &size))
                return size;
            return -1;
        }
    }
    if (fw::paths::IsPlainFileName(defaultName) && IsRegularFile(candidates.back(), &size))
        return size;
    return -1;
}

bool CTrapProcessor::RegisteredState(CUnitEntry& entry)
{
    CUnitEntry registered;
    if (m_services.registry->GetUnit(entry.macAddress, registered).IsFailure())
        return false;
    entry.configStatus = registered.configStatus;
    entry.statusDetail = registered.statusDetail;
    return true;
}

bool CTrapProcessor::IdentifyOrDrop(const CTrapRecord& trap, CUnitEntry& entry, CUnitIdentityRecord& identity,
                                    ETrapSender& sender, bool* autoDetected)
{
    const CResult identified = IdentifyUnit(trap.sourceAddress, trap.variables, entry, identity, autoDetected);
    if (identified.IsSuccess())
        return true;
    Drop(trap, IdentificationFailure(identified));
    // A registered unit that does not answer for a while (it reboots) keeps
    // every trap asked for.
    if (identified.GetNumber() == fw::result::kTimeout && m_services.registry != nullptr &&
        !IsRegisteredSource(trap.sourceAddress))
        sender = ETrapSender::kSilentAndUnknown;
    return false;
}

bool CTrapProcessor::IdentifyAndRead(const CTrapRecord& trap, const char* itemName, CUnitEntry& entry,
                                     CUnitIdentityRecord& identity, int32_t& value, CEnumValueList& enumeration,
                                     ETrapSender& sender, bool* autoDetected)
{
    if (!IdentifyOrDrop(trap, entry, identity, sender, autoDetected))
        return false;
    CSnmpVariable item;
    if (ResolveTrapItem(entry.unitTypeId, itemName, item, enumeration).IsFailure()) {
        Drop(trap, std::string("no usable ") + itemName + " item for the unit's type");
        return false;
    }
    if (FindTrapValue(trap.variables, item, value).IsFailure()) {
        Drop(trap, std::string("no ") + itemName + " binding in the trap");
        return false;
    }
    return true;
}

ETrapSender CTrapProcessor::OnTrapRequest(const CTrapRecord& trap)
{
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    int32_t value = 0;
    CEnumValueList enumeration;
    bool autoDetected = false;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyAndRead(trap, kTrapRequest, entry, identity, value, enumeration, sender, &autoDetected))
        return sender;
    if (IsEnumValue(enumeration, "NeedConfig", value))
        BeginConfigDownload(entry, identity);
    else
        ConfirmUnit(entry, autoDetected);
    LogTrap(trap, entry.macAddress);
    return sender;
}

void CTrapProcessor::BeginConfigDownload(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    entry.statusDetail = 0;
    if (!HasConfigFile(identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE, entry.macAddress)) {
        entry.configStatus = 4;
        if (m_services.registry->SaveUnit(entry.macAddress, entry).IsSuccess())
            WriteNotNeedConfigAndCommit(entry);
        return;
    }
    entry.configStatus = 0;
    if (m_services.registry->SaveUnit(entry.macAddress, entry).IsFailure())
        return;
    if (WriteTrapMode(entry, kModeRecord))
        m_services.registry->SetUnitStatus(entry.macAddress, 1, 0);
}

void CTrapProcessor::ConfirmUnit(CUnitEntry& entry, bool autoDetected)
{
    entry.statusDetail = 0;
    if (entry.configStatus == -1)
        entry.configStatus = 0;
    if (m_services.registry->SaveUnit(entry.macAddress, entry).IsFailure())
        return;
    // The lane goes on with the next trap while the unit is written; a unit
    // that no longer answers is asked in full at its next trap.
    CSnmpVariable commit;
    if (ResolveTrapMode(entry, kModeCommit, commit)) {
        const CUnitEntry target = entry;
        m_writes.Post(entry.macAddress, entry.ipAddress, commit.ValueRef().str(), [this, target, commit] {
            if (!SendItems(target, {commit}))
                ForgetProven(target.ipAddress, target.macAddress);
        });
    }
    if (!autoDetected)
        return;
    // Found only with the fallback preferences: the unit keeps them as its
    // own row (stored like every other preference row).
    const CSnmpPreferences builtIn = MakeBuiltInSnmpPreferences();
    CSnmpPrefRecord row = PrefRecordFromPreferences(builtIn);
    const CResult stored = m_services.registry->SetUnitSnmpPref(entry.macAddress, row);
    if (stored.IsFailure())
        std::fprintf(stderr, "trap processor: preferences of %s not stored: %s\n", entry.macAddress.c_str(),
                     stored.GetMessage());
}

ETrapSender CTrapProcessor::OnTrapMode(const CTrapRecord& trap)
{
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    int32_t value = 0;
    CEnumValueList enumeration;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyAndRead(trap, kTrapMode, entry, identity, value, enumeration, sender))
        return sender;
    const bool enabled = m_services.sender != nullptr && m_services.sender->IsEnabled();
    if (RegisteredState(entry)) {
        if (IsEnumValue(enumeration, "Record", value) && enabled)
            OnRecordMode(entry, identity);
        else if (IsEnumValue(enumeration, "Commit", value))
            OnCommitMode(entry);
    }
    LogTrap(trap, entry.macAddress);
    return sender;
}

void CTrapProcessor::OnRecordMode(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    if (entry.configStatus != 1)
        return;
    if (entry.statusDetail < 1 &&
        IsConfigFileSizeValid(GetConfigFileSize(identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE, entry.macAddress))) {
        RequestConfigSend(entry, identity);
        return;
    }
    if (m_services.registry->SetUnitStatus(entry.macAddress, 4, 0).IsSuccess())
        WriteNotNeedConfigAndCommit(entry);
}

void CTrapProcessor::RequestConfigSend(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    // State 2 before the send starts: a transfer that fails at once must find
    // it there and end it in state 4.
    const int32_t attempts = entry.statusDetail + 1;
    if (m_services.registry->SetUnitStatus(entry.macAddress, 2, attempts).IsFailure())
        return;
    entry.configStatus = 2;
    entry.statusDetail = attempts;
    if (m_services.sender == nullptr) {
        OnSendFailed(entry.macAddress, CResult::Error(15122));
        return;
    }
    const std::string mac = entry.macAddress;
    std::shared_ptr<CLife> life = m_life;
    CResult started = m_services.sender->SendUnitConfigFile(
        mac, entry.ipAddress, identity.m_UNIT_FORMAT_CONFIG_FILE, identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE,
        [life, mac](const CResult& outcome) {
            if (outcome.IsSuccess())
                return;
            std::lock_guard<std::mutex> guard(life->lock);
            if (life->processor != nullptr)
                life->processor->OnSendFailed(mac, outcome);
        });
    if (started.IsFailure())
        OnSendFailed(mac, started);
}

void CTrapProcessor::OnSendFailed(const std::string& macAddress, const CResult& result)
{
    std::fprintf(stderr, "configuration file for %s not sent: 0x%08X %s\n", macAddress.c_str(), result.GetCode(),
                 result.GetMessage());
    CUnitEntry entry;
    if (m_services.registry->GetUnit(macAddress, entry).IsFailure() || entry.configStatus != 2)
        return;
    if (m_services.registry->SetUnitStatus(macAddress, 4, 0).IsSuccess())
        WriteNotNeedConfigAndCommit(entry);
}

void CTrapProcessor::OnCommitMode(CUnitEntry& entry)
{
    if (entry.configStatus == 3)
        m_services.registry->SetUnitStatus(entry.macAddress, 6, entry.statusDetail);
}

ETrapSender CTrapProcessor::OnTrapTransfert(const CTrapRecord& trap)
{
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    int32_t value = 0;
    CEnumValueList enumeration;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyAndRead(trap, kTrapTransfert, entry, identity, value, enumeration, sender))
        return sender;
    if (RegisteredState(entry)) {
        if (IsEnumValue(enumeration, "Success", value))
            OnTransferSuccess(entry);
        else if (IsEnumValue(enumeration, "Fail", value))
            OnTransferFail(entry, identity);
    }
    LogTrap(trap, entry.macAddress);
    return sender;
}

void CTrapProcessor::OnTransferSuccess(CUnitEntry& entry)
{
    if (entry.configStatus != 2)
        return;
    if (WriteNotNeedConfigAndCommit(entry))
        m_services.registry->SetUnitStatus(entry.macAddress, 6, entry.statusDetail);
}

void CTrapProcessor::OnTransferFail(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    if (entry.configStatus != 2)
        return;
    entry.configStatus = 1;
    if (m_services.registry->SetUnitStatus(entry.macAddress, 1, entry.statusDetail).IsSuccess())
        OnRecordMode(entry, identity);
}

ETrapSender CTrapProcessor::OnBootTrap(const CTrapRecord& trap)
{
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    bool autoDetected = false;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyOrDrop(trap, entry, identity, sender, &autoDetected))
        return sender;
    ConfirmUnit(entry, autoDetected);
    LogTrap(trap, entry.macAddress);
    return sender;
}

ETrapSender CTrapProcessor::OnOtherTrap(const CTrapRecord& trap)
{
    CUnitEntry entry;
    CUnitIdentityRecord identity;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyOrDrop(trap, entry, identity, sender))
        return sender;
    CUnitEntry registered;
    if (m_services.registry->GetUnit(entry.macAddress, registered).IsSuccess())
        LogTrap(trap, entry.macAddress);
    else
        Drop(trap, "unknown source (unit not registered)");
    return sender;
}

void CTrapProcessor::LogTrap(const CTrapRecord& trap, const std::string& macAddress)
{
    m_drops.ReportDue();
    if (m_services.log == nullptr)
        return;
    const std::tm now = m_clock();
    TrapLogRecord record;
    record.macAddress = macAddress;
    record.agentAddress = trap.agentAddress;
    record.enterprise = trap.enterprise;
    record.genericTrap = trap.genericTrap;
    record.specificTrap = trap.specificTrap;
    record.timeStamp = trap.timeStamp;
    record.version = trap.version;
    record.year = now.tm_year + 1900;
    record.month = now.tm_mon + 1;
    record.day = now.tm_mday;
    record.hour = now.tm_hour;
    record.minute = now.tm_min;
    record.second = now.tm_sec;
    m_services.log->PostTrapRecord(record);
}

bool CConfigProcessorTrapSender::IsEnabled() const
{
    return m_processor.IsEnabled();
}

CResult CConfigProcessorTrapSender::SendUnitConfigFile(const std::string& macAddress, const std::string& address,
                                                       int32_t format, const std::string& defaultFileName,
                                                       Completion done)
{
    m_processor.SendUnitConfigFile(macAddress, address, format, defaultFileName, std::move(done));
    return CResult();
}
