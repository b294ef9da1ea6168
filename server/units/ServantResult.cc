#include "server/units/ServantResult.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr uint32_t kSnmpTimeoutNumber = 15096;

// Message numbers of the SNMPv3 failures, sorted.
constexpr uint32_t kSnmpv3Numbers[] = {
    15019, 15026, 15027, 15028, 15030, 15032, 15033, 15034, 15035, 15042, 15043, 15044, 15045, 15046,
    15047, 15048, 15049, 15050, 15063, 15064, 15065, 15066, 15067, 15068, 15069, 15070, 15071,
};

}  // namespace

bool IsSnmpTimeout(const CResult& result)
{
    return result.GetNumber() == kSnmpTimeoutNumber;
}

bool IsSnmpv3Error(const CResult& result)
{
    return std::binary_search(std::begin(kSnmpv3Numbers), std::end(kSnmpv3Numbers), result.GetNumber());
}

void RaiseWardenException(const char* text)
{
    throw VxCore::WardenException(text ? text : "");
}

void RaiseResultException(const CResult& result, bool asSnmpv3)
{
    if (result.IsSuccess()) {
        return;
    }
    const char* message = result.GetMessage();
    if (IsSnmpTimeout(result)) {
        throw VxCore::SnmpTimeOutException(message);
    }
    if (IsSnmpv3Error(result)) {
        const std::string text = std::string("SNMPv3 error, ") + message;
        if (asSnmpv3) {
            throw VxCore::Snmpv3Exception(text.c_str());
        }
        throw VxCore::WardenException(text.c_str());
    }
    throw VxCore::WardenException(message);
}

void CheckServantResult(const CResult& result)
{
    RaiseResultException(result, false);
}
