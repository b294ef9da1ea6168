/*
 * Stores the ports' country data and resets the label cache with it.
 */
#include "client/model/PortLocale.h"

const std::string CPortLocale::s_strCountryField = "lCountry";

void CPortLocale::SetFromStruct(const VxCore::PortLocale& source)
{
    m_data = source;
    // Back to the member's initial value, so the country cached for the earlier data does not
    // carry over.
    m_lCachedCountry = -1;
    SetLoadState(kLoaded);
}
