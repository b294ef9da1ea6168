// Display getters that compose labels of the unit type's description.
#include "client/access/HolderLabels.h"
#include "client/model/GroupHolders.h"
#include "client/model/ValueCodes.h"
#include "common/vxcore/DigitMap.h"

namespace {

// True means only that there was a collection to ask, not that it had the description; callers
// show "n/a" on false.
bool Describe(const CUnitData& holder, long unitType, const char* key, CUnitAbstractionInfo& info)
{
    CAbstractionInfoCollection* collection = holder.GetInfoCollection();
    if (collection == nullptr) {
        return false;
    }
    // A type without that description answers from an empty one.
    collection->GetAbstractionInfo(unitType, key, info);
    return true;
}

// The label of an enumerated value; a value the enumeration lacks shows its number.
std::string ValueLabel(const CUnitAbstractionInfo& info, const std::string& field, long value)
{
    CUnitAbstractionInfo::EnumEntries entries;
    // The check for unknown numbers applies only when the field has entries. Without them,
    // GetEnumLabel alone decides the text.
    if (info.GetEnumEntries(field, entries)) {
        bool known = false;
        for (const auto& entry : entries) {
            known = known || entry.first == value;
        }
        if (!known) {
            return UnknownValueText(value);
        }
    }
    return info.GetEnumLabel(field, value);
}

// Joins two labels with a space, so the labels "2" and "Weeks" give "2 Weeks". For a holder that
// is not loaded, the text set by IsLoaded is returned instead.
template <class H>
std::string UpdatePeriodText(const H& holder, long unitType)
{
    std::string text;
    if (!holder.IsLoaded(text)) {
        return text;
    }
    CUnitAbstractionInfo info;
    if (!Describe(holder, unitType, H::Key(), info)) {
        return "n/a";
    }
    const auto& data = holder.GetStruct();
    return ValueLabel(info, H::s_strUpdatePeriodField, data.lUpdatePeriod) + " " +
           ValueLabel(info, H::s_strTimeUnitField, data.lTimeUnit);
}

}  // namespace

std::string HolderEnumLabel(const CUnitData& holder, long unitType, const char* key, const std::string& field,
                            long value)
{
    CUnitAbstractionInfo info;
    if (!Describe(holder, unitType, key, info)) {
        return "n/a";
    }
    return ValueLabel(info, field, value);
}

// Keeps the last label so that repeated calls skip the lookup. The country alone is the key, so a
// holder is to be asked with one unitType.
std::string CPortLocale::GetCountryText(long unitType) const
{
    std::string text;
    if (!IsLoaded(text)) {
        // Forgetting the country here makes the next loaded state look its label up again.
        m_lCachedCountry = -1;
        return text;
    }
    if (m_lCachedCountry != m_data.lCountry) {
        // Leaves before the cache is touched, so "n/a" is not remembered and a later call with a
        // collection finds the label.
        if (GetInfoCollection() == nullptr) {
            return "n/a";
        }
        m_strCachedCountryLabel = HolderEnumLabel(*this, unitType, Key(), s_strCountryField, m_data.lCountry);
        m_lCachedCountry = m_data.lCountry;
    }
    return m_strCachedCountryLabel;
}

std::string CSoftwareDownloadConfig::GetUpdatePeriodText(long unitType) const
{
    return UpdatePeriodText(*this, unitType);
}

std::string CConfigFileFetching::GetUpdatePeriodText(long unitType) const
{
    return UpdatePeriodText(*this, unitType);
}

std::string CDialMapRule_v2::GetPrefixDigitText(long unitType) const
{
    std::string text;
    if (IsLoaded(text)) {
        text = m_data.bPrefixEnable
                   ? HolderEnumLabel(*this, unitType, Key(), s_strPrefixDigitField, m_data.lPrefixDigit)
                   : "<none>";
    }
    return text;
}

// The map is parsed only for its verdict and then thrown away.
bool CDialMapRule_v2::IsValidDialMap(const char* text)
{
    VxCore::CDigitMap map;
    return map.Parse(text);
}
