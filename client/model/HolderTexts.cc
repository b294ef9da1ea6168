/*
 * Builds the display texts that holders share for secrets, decibel values, coded values and row
 * numbers. The functions keep no state; those for coded values pass the number to a table in
 * ValueCodes, which alone decides the label, also for a code it does not list.
 */
#include "client/model/HolderTexts.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "client/model/ValueCodes.h"

namespace {

}  // namespace

// Null and "" both give an empty text, so the operator can tell that no secret is set.
std::string MaskedText(const char* secret)
{
    return secret == nullptr || *secret == '\0' ? "" : "********";
}

// For example, 3.456 gives "3.46", or "3.46 dB" with the unit.
std::string DecibelText(double value, bool withUnit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return withUnit ? std::string(text) + " dB" : std::string(text);
}

std::string SourceRuleText(long value)
{
    return codes::kSntpSource.Label(value);
}

std::string ConnectionTypeText(long value)
{
    return codes::kUplinkConnectionType.Label(value);
}

std::string PppProtocolText(long value)
{
    return codes::kUplinkPppProtocol.Label(value);
}

std::string UplinkStatusText(long value)
{
    return codes::kUplinkStatus.Label(value);
}

std::string TransferProtocolText(long value)
{
    return codes::kTransferProtocol.Label(value);
}

std::string FirmwareLanguageText(long value)
{
    return codes::kFirmwareLanguage.Label(value);
}

std::string InstallationResultText(long value)
{
    return codes::kInstallationResult.Label(value);
}

// Index 0 shows as "1". The sum is made in unsigned 32 bits, where it wraps instead of
// overflowing: 0xffffffff shows as "0", and 0x7fffffff as "-2147483648".
std::string RowIndexText(unsigned long value)
{
    const uint32_t next = static_cast<uint32_t>(value) + 1u;
    return std::to_string(static_cast<int32_t>(next));
}
