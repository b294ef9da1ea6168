/*
 * Keeps the load state that decides who reads a holder from the server and what a getter shows
 * meanwhile, and turns raw values into display texts. BeginLoad claims the load, SetLoadState
 * records its end, and Invalidate allows another.
 */
#include "client/model/UnitData.h"

// std::atomic cannot be copied, so the state is read and stored by value; the metadata link is
// shared, not cloned.
CUnitData::CUnitData(const CUnitData& other) : m_loadState(other.GetLoadState()), m_info(other.m_info) {}

CUnitData& CUnitData::operator=(const CUnitData& other)
{
    if (this != &other) {
        m_loadState.store(other.GetLoadState());
        m_info = other.m_info;
    }
    return *this;
}

void CUnitData::Invalidate()
{
    SetLoadState(kNotLoaded);
}

int CUnitData::BeginLoad()
{
    int expected = kNotLoaded;
    // On failure compare_exchange_strong puts the actual state into `expected`. Of two threads
    // racing on an unloaded holder, one gets kNotLoaded and reads, the other gets kLoading.
    if (m_loadState.compare_exchange_strong(expected, kLoading)) {
        return kNotLoaded;
    }
    return expected;
}

bool CUnitData::IsLoaded(std::string& text) const
{
    switch (m_loadState.load()) {
    case kLoaded:
        return true;
    case kLoading:
        text = "Loading";
        return false;
    case kNotLoaded:
        text = "n/a";
        return false;
    default:
        return false;
    }
}

std::string CUnitData::GetYesNoText(bool value)
{
    return value ? "Yes" : "No";
}

bool CUnitData::IsYesText(const std::string& text)
{
    return text == "Yes";
}

std::string CUnitData::GetEnabledText(bool value)
{
    return value ? "Enabled" : "Disabled";
}

std::string CUnitData::GetValidText(bool value)
{
    return value ? "Valid" : "Invalid";
}

std::string CUnitData::GetOnlineText(bool value)
{
    return value ? "Online" : "Offline";
}

std::string CUnitData::GetDhcpText(bool value)
{
    return value ? "DHCP" : "Static";
}

std::string CUnitData::GetSnmpVersionText(int version)
{
    switch (version) {
    case 0:
        return "SNMPv1";
    case 1:
        return "SNMPv2c";
    // Version 3 has code 3, not 2; code 2 falls through to "n/a".
    case 3:
        return "SNMPv3";
    default:
        return "n/a";
    }
}

std::string CUnitData::GetTextOrEmpty(const std::string& text)
{
    return text.empty() ? "<empty>" : text;
}
