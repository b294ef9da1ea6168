#pragma once

#include "VxCore.h"
#include "server/runtime/Result.h"

// How every servant turns a failing result into the user exception the
// client sees, so one code always arrives as the same exception and text.

// True when the message number is the SNMP time-out.
bool IsSnmpTimeout(const CResult& result);
// True when the message number is one of the SNMPv3 errors.
bool IsSnmpv3Error(const CResult& result);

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
