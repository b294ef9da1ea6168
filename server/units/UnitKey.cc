#include "server/units/UnitKey.h"

#include "server/snmp/MacAddress.h"

bool CanonicalMacKey(const char* text, std::string& key)
{
    // The key has one form only; IsValidMacKey stops at the 13th character,
    // so a huge text is never walked whole.
    if (!IsValidMacKey(text))
        return false;
    key = text;
    return true;
}
