#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <omniORB4/CORBA.h>

#include "server/snmp/SnmpVariable.h"

// One member value on its way between a structure and SNMP text.
class CAbstractionValue {
public:
    enum ETag { kNone = 0, kText = 1, kSigned = 2, kUnsigned = 3, kReal = 4 };

    void SetText(const char* text);
    void SetSigned(int32_t value);
    void SetUnsigned(uint32_t value);
    void SetReal(double value);
    void Clear();

    ETag GetTag() const { return m_tag; }
    // "%d", "%u", "%.4f", the text itself, or empty.
    std::string GetText() const;

private:
    ETag m_tag = kNone;
    std::string m_text;
    int32_t m_signed = 0;
    uint32_t m_unsigned = 0;
    double m_real = 0.0;
};

// Stores an SNMP value text into a structure member by the member's type
// kind; members of other kinds keep their value.
void SetMemberFromText(CORBA::Any& member, const char* text);
// Fills a structure any with one text per member, converted as
// SetMemberFromText converts them, straight into the any's buffer (no
// dynamic any, so no type code copies per member); false, with `value`
// untouched, when a member is of a kind without a text form or the counts
// differ.
bool FillStructFromTexts(CORBA::Any& value, const std::vector<std::string>& texts);
// The same from the value texts of SNMP results, one per member.
bool FillStructFromResults(CORBA::Any& value, const CSnmpVariableList& results);
// The struct `shape` holds, filled as FillStructFromTexts fills it, made in
// `filled` and `shape` left as it is.
bool FillStructLike(const CORBA::Any& shape, CORBA::Any& filled, size_t count, const char* const* texts);
// A structure member as a value; false (value none) for other kinds.
bool GetValueFromMember(const CORBA::Any& member, CAbstractionValue& value);
