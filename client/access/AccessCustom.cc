// The collection's helpers for the access pattern and the groups' own
// multi-unit sets.
#include "client/access/AccessPattern.h"

// Copies the format in one pass instead of handing it to a printf-style call, so inserted text is
// never scanned again. With the format "%s (row %d)", the text "50%d" and the number 3, the result
// is "50%d (row 3)".
std::string FillResultText(const char* format, const std::string& text, int number)
{
    std::string out;
    bool textDone = false;
    bool numberDone = false;
    for (const char* p = format; *p != '\0'; ++p) {
        // Looking at p[1] stays inside the string: p[0] is not the terminator here, so p[1] is at
        // worst the terminator itself. Once textDone is set, a second %s is copied as it stands.
        if (p[0] == '%' && p[1] == 's' && !textDone) {
            out += text;
            textDone = true;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !numberDone) {
            out += std::to_string(number);
            numberDone = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// False covers both a missing collection and a failed lookup, and a caller cannot tell them apart.
// The multi-unit sets ignore the result for the source type and leave it to TranslateMembers to
// refuse a value without a label.
bool CAbstractionDataCollection::FindDescription(long unitType, const char* key, CUnitAbstractionInfo& info)
{
    CAbstractionInfoCollection* descriptions = DocumentInfo();
    return descriptions != nullptr && descriptions->GetAbstractionInfo(unitType, key, info);
}

// The sink is optional. The multi-unit sets send their steps for failed writes too, so the number
// of steps does not depend on the outcome.
void CAbstractionDataCollection::SendProgressStep()
{
    if (IProgressSink* progress = Progress()) {
        progress->OnProgressStep();
    }
}

// Writes one configuration to many units, while each target other than the source keeps its own
// static local address. The result is true only if there was at least one target and every write
// succeeded; lines gets one entry per target, in the order of targets.
bool CAbstractionDataCollection::SetUnitIpConfigForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                                         const CUnitIpConfig& value, std::vector<std::string>& lines)
{
    bool all = !targets.empty();
    for (const CUnitId& target : targets) {
        std::string line;
        bool written = false;
        if (target.m_unitNumber == source.m_unitNumber) {
            written = SetUnitIpConfig(target, value, line);
        } else {
            // The target keeps its own address as it holds it now, not as
            // an older read of it had it.
            const CUnitIpConfig own = [&] {
                // The lambda limits the life of fresh to this single read; it is gone before the
                // write below starts.
                const CFreshReads fresh(*this, target);
                return GetUnitIpConfig(target);
            }();
            if (own.GetLoadState() == CUnitData::kLoaded) {
                CUnitIpConfig copy = value;
                // The CORBA string member takes ownership of the char* assigned to it, so it must
                // get a duplicate and not a buffer that own will free.
                copy.GetStruct().strStaticLocalIp = CORBA::string_dup(IdlText(own.GetStruct().strStaticLocalIp));
                written = SetUnitIpConfig(target, copy, line);
            } else {
                // Never write a unit whose own address is unknown: it would
                // lose it. Unsupported and offline units get the Set's lines
                // (the write itself is sent without the lock).
                if (!Supports(target, g_keyUnitIpConfig) || !IsUnitOnline(target.m_unitNumber, true)) {
                    written = SetUnitIpConfig(target, value, line);
                } else {
                    line = FormatErrorResult(target.GetMacAddress(),
                                             "Unit IP Config: the unit's own local address could not be read");
                }
            }
        }
        all = all && written;
        lines.push_back(line);
        SendProgressStep();
    }
    return all;
}

// With perUnitFileName each target gets a path of its own: one whose GetMacAddress gives M is sent
// "M.cfg". Otherwise all targets share the path in value. The source, if it is among the targets,
// is treated like the rest.
bool CAbstractionDataCollection::SetStartupConfigurationUploadDigitalForUnits(
    const CUnitId& source, const std::vector<CUnitId>& targets, const CStartupConfigurationUploadDigital& value,
    bool perUnitFileName, std::vector<std::string>& lines)
{
    (void)source;
    bool all = !targets.empty();
    for (const CUnitId& target : targets) {
        std::string line;
        CStartupConfigurationUploadDigital copy = value;
        if (perUnitFileName) {
            copy.GetStruct().strPath = CORBA::string_dup((target.GetMacAddress() + ".cfg").c_str());
        }
        // The call stands to the left of && on purpose: with the operands swapped, the first
        // failure would keep the remaining units from being written.
        all = SetStartupConfigurationUploadDigital(target, copy, line) && all;
        lines.push_back(line);
        SendProgressStep();
    }
    return all;
}

// The flag starts as false, so a query that leaves it untouched counts as unsupported.
bool CAbstractionDataCollection::Supports(const CUnitId& unit, const char* key)
{
    bool supported = false;
    IsAbstractionSupported(unit, key, supported);
    return supported;
}

// Two things may differ per target: the number that stands for the FQDN mode, translated by label
// when the unit type differs, and the static name. The checks run in that order, and the first
// that fails supplies the target's line without a write.
bool CAbstractionDataCollection::SetUnitFqdnForUnits(const CUnitId& source, const std::vector<CUnitId>& targets,
                                                     const CUnitFqdn& value, std::vector<std::string>& lines)
{
    static const char* const kUnsupported = "Unit FQDN settings unsupported by unit";
    static const std::vector<CEnumMember<VxCore::UnitFqdn>> kMode = {
        {"lFqdnSource", "Unit FQDN: Unsupported FQDN mode", &VxCore::UnitFqdn::lFqdnSource}};
    CUnitAbstractionInfo sourceInfo;
    FindDescription(source.m_unitType, g_keyUnitFqdn, sourceInfo);
    bool all = !targets.empty();
    for (const CUnitId& target : targets) {
        const std::string mac = target.GetMacAddress();
        std::string line;
        bool written = false;
        CUnitFqdn copy = value;
        CUnitAbstractionInfo targetInfo;
        if (!Supports(target, g_keyUnitFqdn)) {
            line = FormatWarningResult(mac, kUnsupported);
        } else if (target.m_unitType != source.m_unitType &&
                   !FindDescription(target.m_unitType, g_keyUnitFqdn, targetInfo)) {
            line = FormatWarningResult(mac, kUnsupported);
        } else if (target.m_unitType != source.m_unitType &&
                   !TranslateMembers(sourceInfo, targetInfo, copy.GetStruct(), kMode, mac, line)) {
            // `line` holds the unsupported-mode warning.
        } else if (target.m_unitNumber != source.m_unitNumber && targets.size() > 1) {
            // Reached only with several targets. From source A to {A, B}, B keeps its own static
            // name; with B as the only target, this branch is skipped and B gets the name in
            // value.
            const CUnitFqdn own = [&] {
                const CFreshReads fresh(*this, target);
                return GetUnitFqdn(target);
            }();
            if (own.GetLoadState() == CUnitData::kLoaded) {
                copy.GetStruct().strStaticFqdn = CORBA::string_dup(IdlText(own.GetStruct().strStaticFqdn));
                written = SetUnitFqdn(target, copy, line);
            } else if (!IsUnitOnline(target.m_unitNumber, true)) {
                written = SetUnitFqdn(target, copy, line);
            } else {
                // Never hand another unit the source's own name.
                line = FormatErrorResult(mac, "Unit FQDN: the unit's own static FQDN could not be read");
            }
        } else {
            written = SetUnitFqdn(target, copy, line);
        }
        all = all && written;
        lines.push_back(line);
        SendProgressStep();
    }
    return all;
}

// The unit only supplies its type, so one call serves every unit of that type. False means there
// was no module to call.
bool CAbstractionDataCollection::ClearItemUnitOidsCache(const CUnitId& unit)
{
    VxCore::SnmpAbstraction_var module = Module();
    if (CORBA::is_nil(module)) {
        return false;
    }
    // The remote operation raises no unit exception: it only drops the
    // server's cache of the type.
    CallRemote([&] { module->ClearItemUnitOidsCache(static_cast<CORBA::Long>(unit.m_unitType)); });
    return true;
}

// Overload resolution prefers this plain function to the template for CH323Aliases. It returns by
// value because the change is made on a copy; the holder keeps its aliases for display.
VxCore::H323Aliases WrittenStruct(const CH323Aliases& value)
{
    VxCore::H323Aliases sent = value.GetStruct();
    sent.strCurrentAliases = CORBA::string_dup("");
    return sent;
}
