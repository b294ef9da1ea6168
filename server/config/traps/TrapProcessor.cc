/*
 * Takes a trap through a fixed sequence: wait for the services, sort by kind, identify the sender,
 * log, then act on the registry and the unit. The configuration download is a state machine spread
 * over several traps, its state kept in the registry as configStatus and statusDetail: 0 when a
 * file exists, 1 once the unit is told to record, 2 while the file is sent, 6 when finished, 4
 * when there is no file or the send failed. Handlers read the services without their lock, so
 * SetServices has to come before them; WaitForServices enforces that order.
 */
#include "server/config/traps/TrapProcessor.h"

#include <cstdio>

#include "server/config/traps/TrapConfigSender.h"
#include "server/config/traps/TrapLogWriter.h"
#include "server/snmp/SnmpRequestManager.h"
#include "server/units/UnitAutoDetector.h"
#include "server/units/UnitCollectionServant.h"
#include "server/db/AppDataStore.h"

namespace {

// Uses localtime_r because several lanes may log at once, and plain localtime shares one static
// buffer.
std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// While sending is disabled a Record trap matches no step: it is still logged, but the state stays
// as it was. Commit sends no file, so it is taken either way.
const CTrapProcessor::CStep CTrapProcessor::kModeSteps[2] = {
    {"Record", true, &CTrapProcessor::OnRecordMode},
    {"Commit", false, &CTrapProcessor::OnCommitMode},
};

const CTrapProcessor::CStep CTrapProcessor::kTransfertSteps[2] = {
    {"Success", false, &CTrapProcessor::OnTransferSuccess},
    {"Fail", false, &CTrapProcessor::OnTransferFail},
};

CTrapProcessor::CTrapProcessor() : m_clock(LocalNow), m_life(std::make_shared<CLife>())
{
    m_life->processor = this;
}

// The writes are stopped first, while the members they use still exist. Taking the life's lock
// then waits for a send outcome being handled at that moment; one that arrives later finds a null
// processor and does nothing.
CTrapProcessor::~CTrapProcessor()
{
    m_items.Stop();
    std::lock_guard<std::mutex> guard(m_life->lock);
    m_life->processor = nullptr;
}

void CTrapProcessor::SetServices(const CTrapServices& services)
{
    {
        std::lock_guard<std::mutex> guard(m_servicesLock);
        m_services = services;
        m_haveServices = true;
    }
    // Published after the services are stored. Until then OriginOf sees null and counts the sender
    // as registered.
    m_registry = services.registry;
    m_servicesReady.notify_all();
}

void CTrapProcessor::Shutdown()
{
    {
        // Set under the lock, so that a lane which has just found the condition false cannot miss
        // the notification and sleep on.
        std::lock_guard<std::mutex> guard(m_servicesLock);
        m_shutdown = true;
    }
    m_servicesReady.notify_all();
    m_items.Stop();
}

bool CTrapProcessor::WaitForServices()
{
    std::unique_lock<std::mutex> guard(m_servicesLock);
    // Traps that arrive while the server still starts wait in the queue.
    m_servicesReady.wait(guard, [this] { return m_haveServices || m_shutdown; });
    // Shutdown wins over services that are present, so traps still queued at that point are
    // dropped instead of starting new dialogues.
    return !m_shutdown;
}

// Chooses the queue key and whether the sender counts as registered. Two registered units behind
// one address, each naming its MAC address, get two keys; traps from there that name no MAC
// address share the plain address as key.
CTrapOrigin CTrapProcessor::OriginOf(const CTrapRecord& trap)
{
    const std::string named = CTrapIdentifier::FindMacInTrap(trap.variables);
    const std::string& address = trap.sourceAddress;
    CUnitRegistry* registry = m_registry.load();
    if (registry == nullptr)
        return {named.empty() ? address : CTrapIdentifier::UnitAtAddressKey(address, named), true, !named.empty()};
    if (named.empty())
        return {address, registry->HasUnitsAtAddress(address)};
    // Units behind one address each have their own place in the queue.
    if (registry->IsUnitAtAddress(named, address))
        return {CTrapIdentifier::UnitAtAddressKey(address, named), true, true};
    // The named unit is not registered at this address, so the key leaves the name out: traps from
    // one address naming ten such MAC addresses still share a single key.
    return {address, false, true};
}

std::vector<CSnmpPreferences> CTrapProcessor::ProbePreferences(const CTrapRecord& trap)
{
    CTrapServices services;
    {
        std::lock_guard<std::mutex> guard(m_servicesLock);
        if (!m_haveServices || m_shutdown)
            return {};
        // Copied under the lock, so that the registry and database reads below do not hold up
        // SetServices or Shutdown.
        services = m_services;
    }
    if (services.registry == nullptr || services.requests == nullptr || services.detector == nullptr)
        return {};
    // A unit the trap names may be asked with its own SNMPv3 preferences,
    // which a single request cannot stand for, or be one whose secret cannot
    // be read, whose address gets nothing else: its identification decides.
    const std::string named = CTrapIdentifier::FindMacInTrap(trap.variables);
    CUnitEntry registered;
    CSnmpPreferences own;
    if (!named.empty() && services.registry->GetUnitSnmpPref(named, registered, own).IsSuccess() &&
        (own.version == 3 || NeedsUnreadableSecret(own)))
        return {};
    // Held while the list is built, so callers arriving together build it once and the later ones
    // take the stored copy. A changed type default may take up to kProbePreferencesFor to show.
    std::lock_guard<std::mutex> guard(m_probeLock);
    const auto now = std::chrono::steady_clock::now();
    if (now < m_probeUntil)
        return m_probe;
    // What the identification tries at an address no unit is registered
    // at: each unit type's defaults, then the fallback preferences.
    std::vector<CSnmpPreferences> asked;
    std::vector<CUnitIdentityRecord> types;
    CAppDataStore* appData = CAppDataStore::Instance();
    if (CUnitIdentityTable* table = appData != nullptr ? appData->GetUnitIdentityTable() : nullptr)
        table->GetAll(types);
    // Keeps the first of equal preferences, so an address gets one request for them and not one
    // per type. The port is compared too: three types alike on port 161 and a fourth differing
    // only in using port 1161 leave two entries.
    const auto add = [&asked](const CSnmpPreferences& prefs) {
        for (const CSnmpPreferences& before : asked)
            if (CUnitAutoDetector::SamePreferences(before, prefs) && before.port == prefs.port)
                return;
        asked.push_back(prefs);
    };
    for (const CUnitIdentityRecord& type : types) {
        CSnmpPreferences prefs;
        // Defaults whose community cannot be read are never sent.
        if (services.requests->ResolvePreferences(type.m_UNIT_ID, CUnitAutoDetector::kTypeDefaults, nullptr, prefs)
                .IsSuccess() &&
            !NeedsUnreadableSecret(prefs))
            add(prefs);
    }
    add(m_identifier.MakeBuiltInSnmpPreferences());
    // A type asked with SNMPv3 by default: only its identification can tell.
    for (const CSnmpPreferences& prefs : asked)
        if (prefs.version != 0 && prefs.version != 1)
            asked.clear();
    m_probe = asked;
    m_probeUntil = now + kProbePreferencesFor;
    return asked;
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
    // Has to come before the switch: a boot trap of generic kind 6 would otherwise be handled by
    // its specific number or merely logged, and its TrapRequest item would never be read.
    if (fw::traps::IsBootTrap(trap))
        return trap.genericTrap == 6 ? OnTrapRequest(trap) : OnBootTrap(trap);
    // The kinds dropped here are dropped before identification, so they cost no request to the
    // sender.
    switch (trap.genericTrap) {
    case 2:
    case 4:
    case 5:
        Drop(trap, "trap kind not logged (generic trap " + std::to_string(trap.genericTrap) + ")");
        return ETrapSender::kHandled;
    case 6:
        if (trap.specificTrap == 800)
            return OnDownloadStep(trap, CTrapUnitItems::kTrapMode, kModeSteps);
        if (trap.specificTrap == 900)
            return OnDownloadStep(trap, CTrapUnitItems::kTrapTransfert, kTransfertSteps);
        return OnOtherTrap(trap);
    default:
        return OnOtherTrap(trap);
    }
}

// Leaves `sender` untouched when identification fails for a reason other than silence, so callers
// set it to kHandled beforehand.
bool CTrapProcessor::IdentifyOrDrop(const CTrapRecord& trap, CTrapIdentification& found, ETrapSender& sender)
{
    found = m_identifier.Identify(trap.sourceAddress, trap.variables);
    if (found.result.IsSuccess()) {
        sender = ETrapSender::kAnswered;
        return true;
    }
    Drop(trap, found.failure);
    if (found.Silent())
        sender = ETrapSender::kSilent;
    return false;
}

// A trap can be dropped here with `sender` already kAnswered: the unit did answer, only its item
// was missing or unusable. The item is resolved by the unit's type, which is why identification
// comes first.
bool CTrapProcessor::IdentifyAndRead(const CTrapRecord& trap, const char* itemName, CTrapIdentification& found,
                                     int32_t& value, CEnumValueList& enumeration, ETrapSender& sender)
{
    if (!IdentifyOrDrop(trap, found, sender))
        return false;
    CSnmpVariable item;
    if (m_items.Resolve(found.entry.unitTypeId, itemName, item, enumeration).IsFailure()) {
        Drop(trap, std::string("no usable ") + itemName + " item for the unit's type");
        return false;
    }
    if (CTrapUnitItems::FindTrapValue(trap.variables, item, value).IsFailure()) {
        Drop(trap, std::string("no ") + itemName + " binding in the trap");
        return false;
    }
    return true;
}

ETrapSender CTrapProcessor::OnBootTrap(const CTrapRecord& trap)
{
    CTrapIdentification found;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyOrDrop(trap, found, sender))
        return sender;
    // Logged before anything is stored: the log never waits on the database.
    LogTrap(trap, found.entry.macAddress);
    ConfirmUnit(found.entry, found.keepPreferences);
    return sender;
}

// Any TrapRequest value other than NeedConfig is treated like a plain boot: the unit is confirmed
// and no download begins.
ETrapSender CTrapProcessor::OnTrapRequest(const CTrapRecord& trap)
{
    CTrapIdentification found;
    int32_t value = 0;
    CEnumValueList enumeration;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyAndRead(trap, CTrapUnitItems::kTrapRequest, found, value, enumeration, sender))
        return sender;
    LogTrap(trap, found.entry.macAddress);
    if (CTrapUnitItems::IsEnumValue(enumeration, "NeedConfig", value))
        BeginConfigDownload(found.entry, found.identity);
    else
        ConfirmUnit(found.entry, found.keepPreferences);
    return sender;
}

ETrapSender CTrapProcessor::OnDownloadStep(const CTrapRecord& trap, const char* itemName, const CStep (&steps)[2])
{
    CTrapIdentification found;
    int32_t value = 0;
    CEnumValueList enumeration;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyAndRead(trap, itemName, found, value, enumeration, sender))
        return sender;
    CUnitEntry& entry = found.entry;
    const CUnitIdentityRecord& identity = found.identity;
    LogTrap(trap, entry.macAddress);
    const bool processing = m_services.sender != nullptr && m_services.sender->IsEnabled();
    // The steps test the state the registry holds, so it is copied into the entry first. A unit
    // that is not registered has its trap logged but takes no step.
    if (RegisteredState(entry)) {
        for (const CStep& step : steps) {
            if (CTrapUnitItems::IsEnumValue(enumeration, step.label, value) && (processing || !step.needsProcessing)) {
                (this->*step.take)(entry, identity);
                break;
            }
        }
    }
    return sender;
}

// Registers nothing, unlike a boot trap: a unit that answers but has no registry row is counted as
// dropped, and the sender is still reported as having answered.
ETrapSender CTrapProcessor::OnOtherTrap(const CTrapRecord& trap)
{
    CTrapIdentification found;
    ETrapSender sender = ETrapSender::kHandled;
    if (!IdentifyOrDrop(trap, found, sender))
        return sender;
    CUnitEntry registered;
    if (m_services.registry->GetUnit(found.entry.macAddress, registered).IsSuccess())
        LogTrap(trap, found.entry.macAddress);
    else
        Drop(trap, "unknown source (unit not registered)");
    return sender;
}

// Copies just the two state fields; the address and type stay as identification found them.
bool CTrapProcessor::RegisteredState(CUnitEntry& entry)
{
    CUnitEntry registered;
    if (m_services.registry->GetUnit(entry.macAddress, registered).IsFailure())
        return false;
    entry.configStatus = registered.configStatus;
    entry.statusDetail = registered.statusDetail;
    return true;
}

// Saves state 0 first and moves to 1 only when the record mode write succeeds. If that write fails
// the unit stays in 0, where OnRecordMode ignores a Record trap.
void CTrapProcessor::BeginConfigDownload(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    entry.statusDetail = 0;
    if (!m_files.HasConfigFile(identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE, entry.macAddress)) {
        entry.configStatus = 4;
        if (m_services.registry->SaveUnitBehind(entry.macAddress, entry).IsSuccess())
            m_items.WriteNotNeedConfigAndCommit(entry);
        return;
    }
    entry.configStatus = 0;
    if (m_services.registry->SaveUnitBehind(entry.macAddress, entry).IsFailure())
        return;
    if (m_items.WriteTrapMode(entry, CTrapUnitItems::kRecord))
        m_services.registry->SetUnitStatus(entry.macAddress, 1, 0);
}

// Only the state -1 becomes 0; other states are kept, while the attempt count is cleared. If the
// row cannot be saved, neither the commit nor the preferences follow.
void CTrapProcessor::ConfirmUnit(CUnitEntry& entry, const std::optional<CSnmpPreferences>& keep)
{
    entry.statusDetail = 0;
    if (entry.configStatus == -1)
        entry.configStatus = 0;
    if (m_services.registry->SaveUnitBehind(entry.macAddress, entry).IsFailure())
        return;
    m_items.PostCommit(entry);
    if (!keep)
        return;
    // Found only with the fallback preferences: the unit keeps them as its
    // own row, written behind like its unit row.
    const CSnmpPrefRecord row = PrefRecordFromPreferences(*keep);
    const CResult stored = m_services.registry->SetUnitSnmpPrefBehind(entry.macAddress, row);
    if (stored.IsFailure())
        std::fprintf(stderr, "trap processor: preferences of %s not stored: %s\n", entry.macAddress.c_str(),
                     stored.GetMessage());
}

void CTrapProcessor::OnRecordMode(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    if (entry.configStatus != 1)
        return;
    // statusDetail counts the sends of this download. At 0 the file is sent and the count becomes
    // 1; after a failed transfer the count is still 1, so the test fails and the download ends in
    // state 4. The size is checked again because the file may have changed since the download
    // began.
    if (entry.statusDetail < 1 && CTrapConfigFiles::IsConfigFileSizeValid(m_files.GetConfigFileSize(
                                      identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE, entry.macAddress))) {
        RequestConfigSend(entry, identity);
        return;
    }
    if (m_services.registry->SetUnitStatus(entry.macAddress, 4, 0).IsSuccess())
        m_items.WriteNotNeedConfigAndCommit(entry);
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
    // Having no sender is handled as a failed send, so the unit leaves state 2 instead of staying
    // there.
    if (m_services.sender == nullptr) {
        OnSendFailed(entry.macAddress, CResult::Error(ITrapConfigSender::kNotStarted));
        return;
    }
    // The callback may run after this call has returned, when the caller's entry is gone, so it
    // holds its own copy of the MAC address and a share of the life object.
    const std::string mac = entry.macAddress;
    std::shared_ptr<CLife> life = m_life;
    CResult started = m_services.sender->SendUnitConfigFile(
        mac, entry.ipAddress, identity.m_UNIT_FORMAT_CONFIG_FILE, identity.m_UNIT_DEFAULT_NAME_CONFIG_FILE,
        [life, mac](const CResult& outcome) {
            // Success changes nothing here: the unit's own TrapTransfert trap moves it from state
            // 2 to 6.
            if (outcome.IsSuccess())
                return;
            std::lock_guard<std::mutex> guard(life->lock);
            if (life->processor != nullptr)
                life->processor->OnSendFailed(mac, outcome);
        });
    if (started.IsFailure())
        OnSendFailed(mac, started);
}

// May run on another thread than the lanes, so the state is read afresh. If the unit has left
// state 2 meanwhile, for example to 6, a late failure must not pull it back to 4; the same test
// makes a second report of one failure harmless once 4 is set.
void CTrapProcessor::OnSendFailed(const std::string& macAddress, const CResult& result)
{
    std::fprintf(stderr, "configuration file for %s not sent: 0x%08X %s\n", macAddress.c_str(), result.GetCode(),
                 result.GetMessage());
    CUnitEntry entry;
    if (m_services.registry->GetUnit(macAddress, entry).IsFailure() || entry.configStatus != 2)
        return;
    if (m_services.registry->SetUnitStatus(macAddress, 4, 0).IsSuccess())
        m_items.WriteNotNeedConfigAndCommit(entry);
}

void CTrapProcessor::OnCommitMode(CUnitEntry& entry, const CUnitIdentityRecord&)
{
    if (entry.configStatus == 3)
        m_services.registry->SetUnitStatus(entry.macAddress, 6, entry.statusDetail);
}

// The write to the unit comes first here, and state 6 only if it succeeds; otherwise the unit
// stays in 2.
void CTrapProcessor::OnTransferSuccess(CUnitEntry& entry, const CUnitIdentityRecord&)
{
    if (entry.configStatus != 2)
        return;
    if (m_items.WriteNotNeedConfigAndCommit(entry))
        m_services.registry->SetUnitStatus(entry.macAddress, 6, entry.statusDetail);
}

void CTrapProcessor::OnTransferFail(CUnitEntry& entry, const CUnitIdentityRecord& identity)
{
    if (entry.configStatus != 2)
        return;
    // OnRecordMode tests the entry it is given, not the registry, so the local copy must be set to
    // 1 as well.
    entry.configStatus = 1;
    if (m_services.registry->SetUnitStatus(entry.macAddress, 1, entry.statusDetail).IsSuccess())
        OnRecordMode(entry, identity);
}

void CTrapProcessor::LogTrap(const CTrapRecord& trap, const std::string& macAddress)
{
    // Done before the log is checked, so that due drop reports appear even when there is no trap
    // log.
    m_drops.ReportDue();
    if (m_services.log == nullptr)
        return;
    std::tm now{};
    // The time of receipt is preferred, as a trap may have waited in the queue; 0 means none was
    // recorded.
    if (trap.received != 0)
        localtime_r(&trap.received, &now);
    else
        now = m_clock();
    TrapLogRecord record;
    record.macAddress = macAddress;
    record.agentAddress = trap.agentAddress;
    record.enterprise = trap.enterprise;
    record.genericTrap = trap.genericTrap;
    record.specificTrap = trap.specificTrap;
    record.timeStamp = trap.timeStamp;
    record.version = trap.version;
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 are logged as year 2000, month 1.
    record.year = now.tm_year + 1900;
    record.month = now.tm_mon + 1;
    record.day = now.tm_mday;
    record.hour = now.tm_hour;
    record.minute = now.tm_min;
    record.second = now.tm_sec;
    m_services.log->PostTrapRecord(record);
}
