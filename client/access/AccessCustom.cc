// The collection's helpers for the access pattern and the groups' own
// multi-unit sets.
#include "client/access/AccessPattern.h"

std::string FillResultText(const char* format, const std::string& text, int number)
{
    std::string out;
    bool textDone = false;
    bool numberDone = false;
    for (const char* p = format; *p != '\0'; ++p) {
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

bool CAbstractionDataCollection::FindDescription(long unitType, const char* key, CUnitAbstractionInfo& info)
{
    CAbstractionInfoCollection* descriptions = DocumentInfo();
    return descriptions != nullptr && descriptions->GetAbstractionInfo(unitType, key, info);
}

void CAbstractionDataCollection::SendProgressStep()
{
    if (IProgressSink* progress = Progress()) {
        progress->OnProgressStep();
    }
}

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
            const CUnitIpConfig own = GetUnitIpConfig(target);
            if (own.GetLoadState() == CUnitData::kLoaded) {
                CUnitIpConfig copy = value;
                copy.GetStruct().strStaticLocalIp = CORBA::string_dup(IdlText(own.GetStruct().strStaticLocalIp));
                written = SetUnitIpConfig(target, copy, line);
            } else {
                // Never write a unit whose own address is unknown: it would
                // lose it. Unsupported and offline units get the Set's lines.
                Guard guard(m_lock);
                bool supported = false;
                IsAbstractionSupported(target, g_keyUnitIpConfig, supported);
                if (!supported || !IsUnitOnline(target.m_unitNumber, true)) {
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
        all = SetStartupConfigurationUploadDigital(target, copy, line) && all;
        lines.push_back(line);
        SendProgressStep();
    }
    return all;
}
