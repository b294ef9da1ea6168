/*
 * Decides whether a cell's text is a valid number, and counts up texts by their trailing digits.
 * The three parsers share ParseWith, which checks the form of the text and leaves the conversion
 * and the range check to a function each passes in. IsValidCellText runs them for the verdict
 * alone and discards the value.
 */
#include "client/controls/CellText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The shared rule: the whole text, blanks around it, is one value that
// `convert` reads; a zero counts only when written with a leading digit 0.
template <class T, class F>
bool ParseWith(const QString& text, bool allowMinus, F convert, T& value)
{
    // A refused text leaves 0 here, not the caller's earlier value.
    value = 0;
    if (text.size() > kMaxNumericCellLength) {
        return false;
    }
    const std::string bytes = text.toStdString();
    const char* p = bytes.c_str();
    while (IsBlank(*p)) {
        ++p;
    }
    const char first = *p;
    if (!allowMinus && first == '-') {
        return false;
    }
    // Only decimal digits, a sign and (for numbers) a point and exponent
    // start a value; strtod would also read "0x10", "inf" and "nan".
    if (first == '\0' || !(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' ||
                           first == '.')) {
        return false;
    }
    // A sign gets "-0x10" past the test of the first character, and strtod would read it as -16.
    for (const char* q = p; *q != '\0'; ++q) {
        if (*q == 'x' || *q == 'X') {
            return false;
        }
    }
    char* end = nullptr;
    // The conversions set errno on overflow but never clear it. ERANGE matters where long has 32
    // bits: strtol turns "2147483648" into 2147483647 there, which would pass the range check.
    errno = 0;
    T parsed{};
    if (!convert(p, &end, parsed) || end == p || errno == ERANGE) {
        return false;
    }
    if (parsed == 0 && first != '0') {
        return false;
    }
    while (IsBlank(*end)) {
        ++end;
    }
    // The conversion stops at the first character it cannot use: "1.5" read as an integer ends at
    // the point, "1 2" at the 2, and both are refused.
    if (*end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool ParseNumber(const QString& text, double& value)
{
    return ParseWith(
        text, true,
        [](const char* p, char** end, double& out) {
            out = std::strtod(p, end);
            // Refuses "-inf" and "+nan", whose sign gets them past the first-character test.
            return std::isfinite(out);
        },
        value);
}

bool ParseInteger(const QString& text, long& value)
{
    // The units hold 32-bit values, whatever the width of long here.
    return ParseWith(
        text, true,
        [](const char* p, char** end, long& out) {
            out = std::strtol(p, end, 10);
            return out >= INT32_MIN && out <= INT32_MAX;
        },
        value);
}

bool ParsePositiveInteger(const QString& text, unsigned long& value)
{
    // strtoul accepts a minus and wraps the value round, so the sign is refused beforehand. Zero
    // passes: the range is 0 to 4294967295.
    return ParseWith(
        text, false,
        [](const char* p, char** end, unsigned long& out) {
            out = std::strtoul(p, end, 10);
            return out <= UINT32_MAX;
        },
        value);
}

bool IsValidCellText(ECellType type, const QString& text)
{
    switch (type) {
    case ECellType::typeNumber: {
        double v;
        return ParseNumber(text, v);
    }
    case ECellType::typeInteger: {
        long v;
        return ParseInteger(text, v);
    }
    case ECellType::typePositiveInteger: {
        unsigned long v;
        return ParsePositiveInteger(text, v);
    }
    default:
        return true;
    }
}

QString CellTypeMessage(ECellType type)
{
    switch (type) {
    case ECellType::typeNumber:
        return QStringLiteral("Please enter a number.");
    case ECellType::typeInteger:
        return QStringLiteral("Please enter an integer.");
    case ECellType::typePositiveInteger:
        return QStringLiteral("Please enter a positive integer.");
    default:
        return QString();
    }
}

// Works from the right as carrying does by hand: a 9 becomes 0 and the carry moves left, and a
// smaller digit takes it and ends the work. "a199" becomes "a190", "a100", then "a200". When the
// digits run out, i is just before them and a 1 goes in at i + 1: "b99" becomes "b00", then
// "b100".
QString IncrementText(const QString& text)
{
    QString result = text;
    int i = static_cast<int>(result.size()) - 1;
    for (; i >= 0; --i) {
        const QChar c = result.at(i);
        if (c >= QLatin1Char('0') && c < QLatin1Char('9')) {
            result[i] = QChar(c.unicode() + 1);
            return result;
        }
        if (c != QLatin1Char('9')) {
            break;
        }
        result[i] = QLatin1Char('0');
    }
    result.insert(i + 1, QLatin1Char('1'));
    return result;
}
