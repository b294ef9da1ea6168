#pragma once

#include <string>

#include "client/model/IdlText.h"
#include "client/model/UnitData.h"

// Member texts of the holders' display getters.

// A password or secret: "" when empty, otherwise one fixed mask that tells
// neither the text nor its length.
std::string MaskedText(const char* secret);
// "%.2f", with " dB" when asked.
std::string DecibelText(double value, bool withUnit);

// The fixed tables of the fifth-generation holders (not in the descriptions).
std::string SourceRuleText(long value);
std::string ConnectionTypeText(long value);
std::string PppProtocolText(long value);
std::string UplinkStatusText(long value);
std::string TransferProtocolText(long value);
std::string FirmwareLanguageText(long value);
std::string InstallationResultText(long value);
// A row's own index shown from 1, in 32 bits as a signed number.
std::string RowIndexText(unsigned long value);
