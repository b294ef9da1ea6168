#pragma once

#include "common/vxcore/VxString.h"
#include "common/vxcore/VxVector.h"

namespace VxCore {

// Validator of telephony digit maps (dial plans of MGCP and NCS endpoints and
// of the call-forwarding and call-waiting services).
class CDigitMap {
public:
    CDigitMap() = default;
    virtual ~CDigitMap() = default;

    // Clears the previous result, parses the text and answers whether it is
    // an acceptable digit map. A null text is refused like an empty one.
    bool Parse(const char* text);
    // The string's bytes up to its length; a zero byte inside is an error.
    bool Parse(const CString& text);

    // The map was written inside "(" and ")".
    bool IsParenthesised() const { return m_parenthesised; }
    // One text per alternative, as written, without blanks, "(", ")" and "|".
    const CVector<CString>& GetAlternatives() const { return m_alternatives; }

    // Longest map accepted, counted from the start of the text to where the
    // map ends (leading blanks and parentheses included, the line end not).
    static constexpr int kMaxLength = 511;

private:
    bool ParseBytes(const char* text, int length);

    bool m_parenthesised = false;
    CVector<CString> m_alternatives;
};

} // namespace VxCore
