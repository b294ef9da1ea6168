#pragma once

#include <string>

class CUnitAbstractionInfo;
class QComboBox;

// One entry per enumeration label of the member, its value as item data,
// the current value's label selected; a value without a label gets an
// entry "Unknown (N)" of its own, so that it goes back as it came.
void FillComboBox(const CUnitAbstractionInfo& info, const std::string& member, long value, QComboBox* combo);
// The selected entry's value; `value` unchanged when nothing is selected.
void ReadComboBox(const QComboBox* combo, long& value);
