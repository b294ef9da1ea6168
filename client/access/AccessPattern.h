/*
 * Carries a settings group's value from the client to one or many units and turns each outcome
 * into a line of text. AccessSet is the common gate: it checks support, online state and row,
 * drops the affected cache entries and lets AccessSave send the structure as a CORBA Any. The
 * multi-unit sets loop over the targets, run TranslateMembers where a listed enumeration must be
 * renumbered for another unit type, and then go through AccessSet as well. The cache is guarded by
 * m_lock, which is released during the remote call, so entries are invalidated both before and
 * after it.
 */
#pragma once

// The access pattern of the settings groups, instantiated by the groups'
// operations (CollectionMembers.cc and AccessCustom.cc).

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/session/AbstractionDataCollection.h"

// `format` with its first %s replaced by `text` and its first %d by
// `number`; other characters (a % in the server's message too) stay as
// they are.
std::string FillResultText(const char* format, const std::string& text, int number);

// What a write sends: the holder's structure, except where a group sends
// some member otherwise.
template <class H>
const typename H::Struct& WrittenStruct(const H& value)
{
    // Returns a reference into the holder, so the result must not outlive value.
    return value.GetStruct();
}
// The aliases in use are the unit's to report: a write sends them empty.
VxCore::H323Aliases WrittenStruct(const CH323Aliases& value);

// Call this without holding m_lock. The mutex is recursive, so the unlock before the save gives up
// one level only, and an outer hold would block other threads for the whole remote call. The line
// is filled on each return path, and true means the remote write returned without an exception.
template <class H>
bool CAbstractionDataCollection::AccessSet(const CUnitId& unit, int row, const H& value, std::string& line,
                                           const SGroupTexts& texts)
{
    const std::string mac = unit.GetMacAddress();
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    bool supported = false;
    IsAbstractionSupported(unit, H::Key(), supported);
    // A supported unit without a data group is reported just like an unsupported one.
    CUnitAbstractionDataGroup* group = supported ? GroupOf(unit) : nullptr;
    if (group == nullptr) {
        line = texts.unsupportedIsError ? FormatErrorResult(mac, texts.unsupported)
                                        : FormatWarningResult(mac, texts.unsupported);
        return false;
    }
    if (!IsUnitOnline(unit.m_unitNumber, true)) {
        line = FormatErrorResult(mac, "Offline");
        return false;
    }
    // Rows count from 0. Groups without a table are written with row -1, so the check applies to
    // tables only.
    if (texts.table && row < 0) {
        line = FormatErrorResult(mac, "Invalid row " + std::to_string(row));
        return false;
    }
    // The written entries and their companions go from the cache, and
    // their reads in flight end, so that the next read asks the unit.
    const auto invalidate = [&](CUnitAbstractionDataGroup& written) {
        bool ownInvalidated = false;
        if (!texts.table) {
            written.template GetScalar<H>(H::Key()).Invalidate();
            ownInvalidated = true;
        } else if (H* cached = written.template GetRow<H>(H::Key(), row)) {
            // A null pointer means the row is not cached; there is nothing to invalidate, and
            // ownInvalidated stays false.
            cached->Invalidate();
            ownInvalidated = true;
        }
        // ForgetReads takes the row by pointer: -1 stands for a scalar entry, while the null
        // pointer passed for whole companions below names no row.
        const int ownRow = texts.table ? row : -1;
        ForgetReads(unit.m_unitNumber, H::Key(), &ownRow);
        if (texts.companionsSameRow) {
            for (const char* companion : texts.companions) {
                bool viewed = false;
                IsAbstractionSupported(unit, companion, viewed);
                // Here a companion is a table whose rows match this one by index, so only the same
                // row goes. It is fetched as the base CUnitData because its holder type is not
                // known in this template.
                if (CUnitData* cached = viewed ? written.template GetRow<CUnitData>(companion, row) : nullptr) {
                    cached->Invalidate();
                    ForgetReads(unit.m_unitNumber, companion, &row);
                }
            }
        } else if (ownInvalidated || !texts.companionsWithOwnRow) {
            // Here the companions go as whole keys. With companionsWithOwnRow set, that happens
            // only if the written row was cached: writing an uncached row 2 ends the reads of that
            // row but leaves the companions alone.
            written.InvalidateKeys(std::vector<std::string>(texts.companions.begin(), texts.companions.end()));
            for (const char* companion : texts.companions) {
                ForgetReads(unit.m_unitNumber, companion, nullptr);
            }
        }
    };
    invalidate(*group);
    // The write waits on the unit: the lock stays free for the windows.
    guard.unlock();
    const bool saved = AccessSave(mac, value, row, line, texts);
    // A read made while the write was on its way may have asked the unit
    // before the write reached it: whatever it read or stored goes.
    guard.lock();
    // The group is looked up again, since the earlier pointer was obtained before the lock was
    // released. This also runs after a failed save, because a timeout does not prove that the unit
    // ignored the write.
    if (CUnitAbstractionDataGroup* written = GroupOf(unit)) {
        invalidate(*written);
    }
    return saved;
}

// Runs without m_lock and touches no cache. Timeouts and the server's own exceptions become a line
// and false; other exceptions pass through to the caller of AccessSet.
template <class H>
bool CAbstractionDataCollection::AccessSave(const std::string& mac, const H& value, int row, std::string& line,
                                            const SGroupTexts& texts)
{
    try {
        VxCore::SnmpAbstraction_var module = Module();
        if (CORBA::is_nil(module)) {
            line = FormatErrorResult(mac, "Offline");
            return false;
        }
        CORBA::Any any;
        // Insertion by reference copies the structure, so the Any owns its data independently of
        // value.
        any <<= WrittenStruct(value);
        CallRemote([&] { module->SetSnmpAbstractionStruct(mac.c_str(), any, row); });
        // Lines show rows counted from 1, so row 2 appears as 3. In a table's text, the %s takes
        // the success prefix built from the MAC address.
        line = texts.table ? FillResultText(texts.success, FormatSuccessResult(mac, ""), row + 1)
                           : FormatSuccessResult(mac, texts.success);
        return true;
    } catch (const VxCore::SnmpTimeOutException&) {
        line = FormatErrorResult(mac, texts.timeout);
        NotifyUnitTimeout(mac);
        return false;
    } catch (const VxCore::WardenException& e) {
        line = FormatErrorResult(mac, FillResultText(texts.exception, IdlText(e.strMessage), row + 1));
        return false;
    }
}

// Unit types may number the same choice differently, so values are matched by label. If the source
// type lists 1 "Static" and 2 "DHCP" and the target type lists 0 "DHCP" and 1 "Static", a 2
// becomes 0. On failure data is unchanged and line holds a warning about the first member that
// failed.
template <class S>
bool CAbstractionDataCollection::TranslateMembers(const CUnitAbstractionInfo& sourceInfo,
                                                  const CUnitAbstractionInfo& targetInfo, S& data,
                                                  const std::vector<CEnumMember<S>>& members, const std::string& mac,
                                                  std::string& line)
{
    // An empty label means the source type does not name the value; a label without a value means
    // the target type does not offer it.
    struct Found {
        std::optional<std::string> label;
        std::optional<long> value;
    };
    std::vector<Found> found(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        CUnitAbstractionInfo::EnumEntries entries;
        if (sourceInfo.GetEnumEntries(members[i].field, entries)) {
            // The last entry of a value names it, as the getters show it.
            for (const auto& entry : entries) {
                if (entry.first == data.*(members[i].member)) {
                    found[i].label = entry.second;
                }
            }
        }
        if (found[i].label && targetInfo.GetEnumEntries(members[i].field, entries)) {
            // A label maps to the first value that carries it, negative ones too.
            for (const auto& entry : entries) {
                if (entry.second == *found[i].label) {
                    found[i].value = entry.first;
                    break;
                }
            }
        }
    }
    for (size_t i = 0; i < members.size(); ++i) {
        if (!found[i].label) {
            line = FormatUnsupportedValueWarning(
                mac, members[i].description,
                "value " + std::to_string(static_cast<long>(data.*(members[i].member))) + " has no label");
            return false;
        }
        if (!found[i].value) {
            line = FormatUnsupportedValueWarning(mac, members[i].description, *found[i].label);
            return false;
        }
    }
    // Writing waits until every member has a match, so a failure in the second member cannot leave
    // the first one already renumbered.
    for (size_t i = 0; i < members.size(); ++i) {
        data.*(members[i].member) = static_cast<CORBA::Long>(*found[i].value);
    }
    return true;
}

// For groups without a table, hence the row -1. Translation happens only if members are listed and
// the unit types differ; other targets get value as it is. An empty target list returns false.
template <class H>
bool CAbstractionDataCollection::AccessSetForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                                   const H& value, std::vector<std::string>& lines,
                                                   const SGroupTexts& texts,
                                                   const std::vector<CEnumMember<typename H::Struct>>& translated)
{
    CUnitAbstractionInfo sourceInfo;
    if (!translated.empty()) {
        FindDescription(source.m_unitType, H::Key(), sourceInfo);
    }
    bool all = !targets.empty();
    for (const CUnitId& target : targets) {
        std::string line;
        bool written = false;
        if (translated.empty() || target.m_unitType == source.m_unitType) {
            written = AccessSet(target, -1, value, line, texts);
        } else {
            CUnitAbstractionInfo targetInfo;
            const std::string mac = target.GetMacAddress();
            // With supportFirst, an unsupported unit gets the general warning before its type's
            // description is consulted; without it, a missing description decides the wording.
            if (texts.supportFirst && !Supports(target, H::Key())) {
                line = FormatWarningResult(mac, texts.unsupported);
            } else if (!FindDescription(target.m_unitType, H::Key(), targetInfo)) {
                line = FormatWarningResult(mac, texts.typeUnsupported != nullptr ? texts.typeUnsupported
                                                                                 : texts.unsupported);
            } else {
                // TranslateMembers overwrites the numbers in place, so each target starts from a
                // new copy that still has the source type's numbering.
                H copy = value;
                if (TranslateMembers(sourceInfo, targetInfo, copy.GetStruct(), translated, mac, line)) {
                    written = AccessSet(target, -1, copy, line, texts);
                }
            }
        }
        all = all && written;
        lines.push_back(line);
        SendProgressStep();
    }
    return all;
}

// Results are reported only through lines. Each target sends exactly one progress step per given
// row, whatever happens to it, so the total is targets times rows.
template <class H>
void CAbstractionDataCollection::AccessSetRowsForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                                       const std::vector<H>& rows, std::vector<std::string>& lines,
                                                       const SGroupTexts& texts,
                                                       const std::vector<CEnumMember<typename H::Struct>>& translated)
{
    const int given = static_cast<int>(rows.size());
    CUnitAbstractionInfo sourceInfo;
    if (!translated.empty()) {
        FindDescription(source.m_unitType, H::Key(), sourceInfo);
    }
    for (const CUnitId& target : targets) {
        const std::string mac = target.GetMacAddress();
        if (translated.empty() || target.m_unitType == source.m_unitType) {
            // For the same type the row count is not asked beforehand; each row goes to AccessSet
            // and gets its own line.
            for (int row = 0; row < given; ++row) {
                std::string line;
                if (AccessSet(target, row, rows[static_cast<size_t>(row)], line, texts) && texts.copiesCredentials) {
                    // The secrets themselves never reach a line.
                    line += " (credentials copied)";
                }
                SendProgressStep();
                lines.push_back(line);
            }
            continue;
        }
        CUnitAbstractionInfo targetInfo;
        int done = 0;
        if (!FindDescription(target.m_unitType, H::Key(), targetInfo)) {
            lines.push_back(FormatWarningResult(mac, texts.typeUnsupported != nullptr ? texts.typeUnsupported
                                                                                      : texts.unsupported));
        } else if (!IsUnitOnline(target.m_unitNumber, true)) {
            lines.push_back(FormatErrorResult(mac, "Offline"));
        } else {
            const int count = GetTableRowCount<H>(target);
            // With 8 rows given and 5 on the unit, rows 0 to 4 are tried and one warning names
            // "rows #6 to #8". With 6 given, it reads "row #6".
            const int matched = std::min(given, count);
            for (; done < matched; ++done) {
                std::string line;
                H copy = rows[static_cast<size_t>(done)];
                // A row that cannot be translated leaves its warning in line, and the loop goes on
                // with the next row.
                if (TranslateMembers(sourceInfo, targetInfo, copy.GetStruct(), translated, mac, line)) {
                    AccessSet(target, done, copy, line, texts);
                }
                SendProgressStep();
                lines.push_back(line);
            }
            if (given > matched) {
                const std::string first = "#" + std::to_string(matched + 1);
                const std::string span = given == matched + 1 ? "row " + first
                                                              : "rows " + first + " to #" + std::to_string(given);
                lines.push_back(FormatWarningResult(
                    mac, span + " not written: the unit has " + std::to_string(count) + " rows"));
            }
        }
        // Makes up the steps for rows that were not tried: 3 in the case of 8 against 5, and all
        // of them for an offline or undescribed target, where done is still 0.
        for (; done < given; ++done) {
            SendProgressStep();
        }
    }
}
