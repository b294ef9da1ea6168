#pragma once

#include <cstdint>

#include <omniORB4/CORBA.h>

// Every call of the client to the server ends: a server that never answers
// fails it after a bound no honest call reaches, and the wait on it says
// so. The slowest honest call is a unit's refresh or detection, a few SNMP
// requests on the server, each waiting the unit's time-out once per try;
// the bound follows the slowest SNMP settings the operator gave so far (the
// detection's, a unit's own), and never shrinks while the client runs.
namespace fwcall {

// SNMP requests one server call may make to a unit in turn.
constexpr std::uint64_t kRequestsPerCall = 4;
// What the server does besides (its database, its own locks).
constexpr std::uint64_t kMarginMs = 10000;

// The call time-out for SNMP settings whose slowest request waits
// `timeoutMs` for each of 1 + `retries` tries; capped to what the ORB takes.
std::uint32_t CallTimeoutMs(std::uint64_t timeoutMs, std::uint64_t retries);

// Raises the time-out of the client's calls to cover these settings;
// settings no slower than those noted before change nothing.
void NoteSnmpSettings(long timeoutMs, long retries);

// Gives a module's reference the time-out in force (none while none was
// noted). Only the modules a login hands out carry it: the root reference's
// connect and login keep the ORB's own handling of a restarted server.
void ApplyCallTimeout(CORBA::Object_ptr module);

// The time-out in force; 0 while none was set.
std::uint32_t CurrentCallTimeoutMs();

} // namespace fwcall
