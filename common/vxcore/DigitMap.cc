/*
 * Checks a dial plan with a state machine that passes once over the text and collects the
 * alternatives as it goes. Both Parse overloads reduce their input to bytes and a length for
 * ParseBytes. Each state says what may come next, and anything else refuses the whole text. The
 * alternatives are filled before the verdict is known, so they describe a valid map only after
 * Parse has returned true.
 */
#include "common/vxcore/DigitMap.h"

#include <cstring>

namespace VxCore {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSymbol(char c) {
    switch (c) {
    case '#': case '*':
    case 'A': case 'B': case 'C': case 'D': case 'T':
    case 'a': case 'b': case 'c': case 'd': case 't':
        return true;
    default:
        return false;
    }
}

bool IsWildcard(char c) { return c == 'x' || c == 'X'; }

// A carriage return counts as blank but a line feed does not, because the line feed ends a map
// without parentheses.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Bracket is the place just after "[", where "]" is still refused, so "[]" fails. BracketSymbols
// and BracketDigits differ only in that "-" may follow a digit.
enum class State { Alternative, Sequence, Bracket, BracketSymbols, BracketDigits, Range, AfterRange };

} // namespace

bool CDigitMap::Parse(const char* text) {
    return ParseBytes(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

bool CDigitMap::Parse(const CString& text) { return ParseBytes(text.GetText(), text.GetLength()); }

bool CDigitMap::ParseBytes(const char* text, int length) {
    m_parenthesised = false;
    m_alternatives.RemoveAll(0);
    if (!text) length = 0;

    int pos = 0;
    // Reads past the end give a zero byte, so the end itself is told by atEnd; a real zero byte
    // inside the text fits no state and is refused.
    auto at = [&](int i) -> char { return i < length ? text[i] : '\0'; };
    const auto atEnd = [&](int i) { return i >= length; };

    // Begin: blanks, then an optional "(".
    while (!atEnd(pos) && IsBlank(at(pos))) ++pos;
    if (!atEnd(pos) && at(pos) == '(') {
        m_parenthesised = true;
        ++pos;
    }

    CString* current = nullptr;
    // Add may move the elements to new storage, so current is taken again after each one.
    auto startAlternative = [&] {
        m_alternatives.Add(CString());
        current = &m_alternatives[m_alternatives.GetCount() - 1];
    };
    auto keep = [&](char c) { current->AppendChar(c); };

    State state = State::Alternative;
    startAlternative();
    bool lastWasDot = false;
    int mapEnd = -1;

    while (mapEnd < 0) {
        const bool end = atEnd(pos);
        const char c = at(pos);
        switch (state) {
        case State::Alternative:
            if (end) return false;
            if (c == '[') {
                keep(c);
                state = State::Bracket;
            } else if (IsDigit(c) || IsSymbol(c) || IsWildcard(c)) {
                keep(c);
                lastWasDot = false;
                state = State::Sequence;
            } else {
                return false;
            }
            ++pos;
            break;

        case State::Sequence:
            if (!end && (IsDigit(c) || IsSymbol(c) || IsWildcard(c) || c == '.')) {
                // One dot may follow an element but not another dot: "1.2." passes and "1..2"
                // fails.
                if (c == '.' && lastWasDot) return false;
                lastWasDot = c == '.';
                keep(c);
                ++pos;
                break;
            }
            while (!atEnd(pos) && IsBlank(at(pos))) ++pos;
            // For "12\r\n" the blank skip stops at index 3, the line feed, and the step back over
            // the carriage return makes the map length 2.
            if (atEnd(pos) || at(pos) == '\n') {
                if (m_parenthesised) return false;
                mapEnd = pos;
                // A carriage return just before the line end belongs to the
                // line end, not to the map's length.
                if (mapEnd > 0 && at(mapEnd - 1) == '\r') --mapEnd;
            } else if (at(pos) == '|' && m_parenthesised) {
                ++pos;
                startAlternative();
                state = State::Alternative;
            } else if (at(pos) == '[') {
                keep('[');
                ++pos;
                state = State::Bracket;
            } else if (at(pos) == ')' && m_parenthesised) {
                ++pos;
                mapEnd = pos;
            } else {
                return false;
            }
            break;

        case State::Bracket:
            if (end) return false;
            if (IsSymbol(c)) state = State::BracketSymbols;
            else if (IsDigit(c)) state = State::BracketDigits;
            else return false;
            keep(c);
            ++pos;
            break;

        case State::BracketSymbols:
        case State::BracketDigits:
        // AfterRange accepts what the other two do except "-", so "[1-35-7]" passes and "[1-3-5]"
        // fails.
        case State::AfterRange:
            if (end) return false;
            if (IsSymbol(c)) {
                state = State::BracketSymbols;
            } else if (IsDigit(c)) {
                state = State::BracketDigits;
            } else if (c == ']') {
                lastWasDot = false;
                state = State::Sequence;
            } else if (c == '-' && state == State::BracketDigits) {
                state = State::Range;
            } else {
                return false;
            }
            keep(c);
            ++pos;
            break;

        case State::Range:
            if (end || !IsDigit(c)) return false;
            keep(c);
            ++pos;
            state = State::AfterRange;
            break;
        }
    }

    if (mapEnd > kMaxLength) return false;
    // Needed after ")", where no blanks were skipped; at most one line end may follow the map, and
    // any other remaining byte refuses it.
    if (!atEnd(pos) && at(pos) == '\r') ++pos;
    if (!atEnd(pos) && at(pos) == '\n') ++pos;
    return atEnd(pos);
}

} // namespace VxCore
