#pragma once

#include <string>

#include "VxCore.h"
#include "idl/FilterBounds.h"
#include "server/runtime/Result.h"

// How every servant turns a failing result into the user exception the
// client sees, so one code always arrives as the same exception and text.

// True when the message number is the SNMP time-out.
bool IsSnmpTimeout(const CResult& result);
// True when the message number is one of the SNMPv3 errors.
bool IsSnmpv3Error(const CResult& result);

// A text argument as a string; a null one (an outside client may send
// one) is "".
inline std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Raises WardenException with a copy of the text (null gives "").
[[noreturn]] void RaiseWardenException(const char* text);

// Nothing for a success code. Otherwise raises SnmpTimeOutException for a
// time-out; for an SNMPv3 error "SNMPv3 error, " and the message, as
// Snmpv3Exception when the operation declares it (asSnmpv3) or else as
// WardenException; WardenException with the message for anything else.
// Warnings fail like errors.
void RaiseResultException(const CResult& result, bool asSnmpv3);

// RaiseResultException without Snmpv3Exception: the end step of the
// SnmpAbstraction and SnmpQuery operations.
void CheckServantResult(const CResult& result);

// Operations whose interface declares no user exception refuse with a
// standard system exception instead: a user exception raised there reaches
// the client as UNKNOWN, without its reason. The minor codes are this
// server's own set; README.md lists them for outside clients.
namespace ServantMinor {
constexpr CORBA::ULong kSet = 0x46570000u;
constexpr CORBA::ULong kBadMacAddress = kSet | 1u;     // BAD_PARAM
constexpr CORBA::ULong kUnitNotFound = kSet | 2u;      // BAD_PARAM
constexpr CORBA::ULong kAuthPassTooShort = kSet | 3u;  // BAD_PARAM
constexpr CORBA::ULong kPrivPassTooShort = kSet | 4u;  // BAD_PARAM
constexpr CORBA::ULong kBadSecurityLevel = kSet | 5u;  // BAD_PARAM
constexpr CORBA::ULong kDatabase = kSet | 6u;          // PERSIST_STORE
constexpr CORBA::ULong kMemory = kSet | 7u;            // NO_MEMORY
constexpr CORBA::ULong kInternal = kSet | 8u;          // INTERNAL
// A filter past the bounds a client reads: BAD_PARAM when given, IMP_LIMIT
// when stored earlier. The client knows them too.
constexpr CORBA::ULong kFilterTooDeep = FilterBounds::kTooDeep;
constexpr CORBA::ULong kFilterTooLarge = FilterBounds::kTooLarge;
static_assert(kFilterTooDeep == (kSet | 9u) && kFilterTooLarge == (kSet | 10u), "one set of minor codes");
}  // namespace ServantMinor

// Nothing for a success code. Otherwise the system exception of the
// failure's message number: BAD_PARAM (completed no) for a refused
// argument, PERSIST_STORE, NO_MEMORY or INTERNAL (completed maybe) for the
// server's own failures.
void RaiseSystemException(const CResult& result);
