/*
 * Maps a failing CResult to a CORBA exception by its message number, along two separate routes.
 * RaiseResultException, reached directly or through CheckServantResult, throws user exceptions
 * carrying the result's text. RaiseSystemException looks the number up in a table and throws a
 * standard system exception carrying just a minor code. Both return normally on success, so a
 * caller can go on to fill its out values right after the call.
 */
#include "server/units/ServantResult.h"
#include "server/runtime/ResultNumbers.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// Message numbers of the SNMPv3 failures, sorted.
constexpr uint32_t kSnmpv3Numbers[] = {
    15019, 15026, 15027, 15028, 15030, 15032, 15033, 15034, 15035, 15042, 15043, 15044, 15045, 15046,
    15047, 15048, 15049, 15050, 15063, 15064, 15065, 15066, 15067, 15068, 15069, 15070, 15071,
};

enum class SystemKind { kBadParam, kPersistStore, kNoMemory };

struct SystemRefusal {
    uint32_t number;
    SystemKind kind;
    CORBA::ULong minor;
};

// 15067, 15070 and 15071 are in kSnmpv3Numbers too: the user route reports them as SNMPv3 text,
// this table as BAD_PARAM with a minor code.
const SystemRefusal kSystemRefusals[] = {
    {16002, SystemKind::kBadParam, ServantMinor::kBadMacAddress},     // Unknown MacAddress.
    {15116, SystemKind::kBadParam, ServantMinor::kUnitNotFound},      // Unit not found in ...
    {15070, SystemKind::kBadParam, ServantMinor::kAuthPassTooShort},  // Authentication password ...
    {15071, SystemKind::kBadParam, ServantMinor::kPrivPassTooShort},  // Privacy password ...
    {15067, SystemKind::kBadParam, ServantMinor::kBadSecurityLevel},  // Bad security level value.
    {15123, SystemKind::kPersistStore, ServantMinor::kDatabase},      // Internal database error
    {15122, SystemKind::kNoMemory, ServantMinor::kMemory},            // Internal memory error
};

}  // namespace

bool IsSnmpTimeout(const CResult& result)
{
    return result.GetNumber() == fw::result::kTimeout;
}

bool IsSnmpv3Error(const CResult& result)
{
    // The binary search relies on ascending order; a number inserted out of place could be missed
    // and lose its SNMPv3 prefix.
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

void RaiseSystemException(const CResult& result)
{
    if (result.IsSuccess()) {
        return;
    }
    for (const SystemRefusal& refusal : kSystemRefusals) {
        if (refusal.number != result.GetNumber()) {
            continue;
        }
        switch (refusal.kind) {
        case SystemKind::kBadParam:
            throw CORBA::BAD_PARAM(refusal.minor, CORBA::COMPLETED_NO);
        case SystemKind::kPersistStore:
            throw CORBA::PERSIST_STORE(refusal.minor, CORBA::COMPLETED_MAYBE);
        case SystemKind::kNoMemory:
            throw CORBA::NO_MEMORY(refusal.minor, CORBA::COMPLETED_MAYBE);
        }
    }
    // A number without a table row ends here, a time-out included, so no failure returns to the
    // caller as success.
    throw CORBA::INTERNAL(ServantMinor::kInternal, CORBA::COMPLETED_MAYBE);
}
