#include "server/app/UnreadableSecrets.h"

#include <map>
#include <set>

#include "platform/service/SystemLog.h"
#include "server/db/AppDataStore.h"
#include "server/db/SnmpPrefStore.h"
#include "server/db/UnitCollectionStore.h"
#include "server/units/registry/UnitRegistry.h"

namespace {

// Rows named in full per line; a larger count is summed up.
constexpr size_t kRowsNamed = 100;

using Names = std::map<int32_t, std::vector<std::string>>;

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// One line for the table, or nothing when every secret of it was read.
std::string DescribeTable(const std::string& table, const CSnmpPrefTable& prefs, const Names& names)
{
    std::vector<CSnmpPrefRecord> rows;
    prefs.GetAll(rows);
    std::vector<std::string> named;
    std::set<std::string> reasons;
    size_t count = 0;
    for (const CSnmpPrefRecord& row : rows) {
        if (row.m_unreadable.Empty())
            continue;
        ++count;
        reasons.insert(row.m_unreadable.reason);
        if (named.size() == kRowsNamed)
            continue;
        std::vector<std::string> columns;
        for (const auto& kept : row.m_unreadable.stored)
            columns.push_back(kept.first);
        const auto owners = names.find(row.m_SNMP_PREF_ID);
        const std::string owner = owners != names.end()
                                      ? Join(owners->second, ", ")
                                      : "SNMP_PREF_ID " + std::to_string(row.m_SNMP_PREF_ID) + " (no unit uses it)";
        named.push_back(owner + ": " + Join(columns, ", "));
    }
    if (count == 0)
        return {};
    std::string line = table + ": the secrets of " + std::to_string(count) + (count == 1 ? " row" : " rows") +
                       " cannot be read and are left unset until they are set again: " + Join(named, "; ");
    if (count > named.size())
        line += "; and " + std::to_string(count - named.size()) + " more";
    return line + " (" + Join(std::vector<std::string>(reasons.begin(), reasons.end()), "; ") + ")";
}

}  // namespace

std::vector<std::string> ReportUnreadableSecrets(CSnmpPrefStore& prefStore, CAppDataStore& appData,
                                                 CUnitCollectionStore& unitStore, CUnitRegistry& registry)
{
    Names types;
    if (CUnitIdentityTable* identities = appData.GetUnitIdentityTable()) {
        std::vector<CUnitIdentityRecord> rows;
        identities->GetAll(rows);
        for (const CUnitIdentityRecord& row : rows)
            types[row.m_SNMP_PREF_ID].push_back("unit type " + std::to_string(row.m_UNIT_ID) + " (" +
                                                row.m_UNIT_DESCRIPTION + ")");
    }
    bool generalLoaded = false;
    bool defaultLoaded = false;
    const CSnmpPrefTable& general = prefStore.GetGeneralTable(generalLoaded);
    const CSnmpPrefTable& defaults = prefStore.GetDefaultTable(defaultLoaded);
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) {
        if (!line.empty())
            lines.push_back(std::move(line));
    };
    if (generalLoaded)
        add(DescribeTable("SNMP_PREF_GENERAL of VxFleetwardenAppData", general, types));
    if (defaultLoaded)
        add(DescribeTable(std::string(CSnmpPrefStore::kDefaultTableName) + " of VxFleetwardenUserData", defaults,
                          types));
    // The units' own rows are named only when one of them failed: naming
    // them needs the whole fleet.
    Names units;
    const std::string own = DescribeTable("SNMP_PREF_GENERAL of VxFleetwardenUserData",
                                          unitStore.GetPreferenceTable(), units);
    CUnitEntryVector fleet;
    if (!own.empty() || !lines.empty())
        registry.GetUnits(fleet);
    if (!own.empty()) {
        for (const CUnitEntry& unit : fleet)
            if (unit.snmpPrefId != -1)
                units[unit.snmpPrefId].push_back("unit " + unit.macAddress);
        add(DescribeTable("SNMP_PREF_GENERAL of VxFleetwardenUserData", unitStore.GetPreferenceTable(), units));
    }
    for (const std::string& line : lines)
        fw::service::WriteSystemLog(fw::service::LogPriority::Warning, line);
    // Not asked with anything else meanwhile: a unit with a community of
    // its own may not answer its type's, and must not be sent it.
    for (const CUnitEntry& unit : fleet) {
        CUnitEntry entry;
        CSnmpPreferences prefs;
        if (registry.GetUnitSnmpPref(unit.macAddress, entry, prefs).IsSuccess() && NeedsUnreadableSecret(prefs) &&
            entry.online)
            registry.SetUnitState(unit.macAddress, false);
    }
    return lines;
}
