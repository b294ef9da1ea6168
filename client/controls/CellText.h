#pragma once

#include <QString>

// Cell types of the editable grid.
enum class ECellType { typeText = 0, typePassword = 1, typeInteger = 2, typeNumber = 3, typePositiveInteger = 4,
                       typeOrderedList = 5 };

// The texts the numeric cells take. Blanks and tabs around the value are
// allowed; anything else, a zero written without a leading digit 0 ("-0",
// ".0", "+0"), hexadecimal, an inner blank, a value out of the type's range
// and a text over kMaxNumericCellLength characters are refused.
constexpr int kMaxNumericCellLength = 64;
bool ParseNumber(const QString& text, double& value);
bool ParseInteger(const QString& text, long& value);
bool ParsePositiveInteger(const QString& text, unsigned long& value);

// Whether a text is a valid value of the type (non-numeric types take any).
bool IsValidCellText(ECellType type, const QString& text);
// The refusal of a numeric type ("Please enter an integer." ...), empty for
// the others.
QString CellTypeMessage(ECellType type);

// Adds one to the text's trailing run of digits: "19" -> "20", "a9" ->
// "a10", "Line" -> "Line1", "" -> "1".
QString IncrementText(const QString& text);
