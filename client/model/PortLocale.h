#pragma once

#include <string>

#include "client/model/AbstractionKeys.h"

// The ports' country, with the label of the last value shown kept so that a
// page repainting does not look it up again.
class CPortLocale : public CStructHolder<VxCore::PortLocale> {
public:
    static const char* Key() { return g_keyPortLocale; }
    static const CPortLocale& Default();
    static const std::string s_strCountryField;

    void SetFromStruct(const VxCore::PortLocale& source);
    // The label of lCountry; looked up once per value, whatever the unit type.
    std::string GetCountryText(long unitType) const;

    long GetCachedCountry() const { return m_lCachedCountry; }
    const std::string& GetCachedCountryLabel() const { return m_strCachedCountryLabel; }

private:
    mutable long m_lCachedCountry = -1;
    mutable std::string m_strCachedCountryLabel;
};
