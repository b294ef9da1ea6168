#pragma once

#include <cstddef>
#include <string>
#include <sys/resource.h>

// What stands before the interface's listening socket: the connections one
// address and all addresses may hold at once, kept below the process's
// descriptor limit so that accepting never runs out of descriptors because
// of clients. A connection past a bound is closed as soon as it is accepted.
// Running out of descriptors anyway (other files) never spins the accept
// loop: it waits a little longer each time and logs once.
//
// The gate sits in accept() itself, which this file defines for the whole
// program: the ORB's listener calls it without a hook of its own.

struct ConnectionLimits {
    size_t perAddress = 0;
    size_t total = 0;
};

// Bounds that leave room below a descriptor limit for the server's own files,
// database links and SNMP sessions.
ConnectionLimits ConnectionLimitsFor(rlim_t descriptorLimit);

// Gates the connections accepted on the listening socket of port (0 turns the
// gate off).
void GateConnections(int port, const ConnectionLimits& limits);

// Connections the gate counts now as held by host, and by all.
size_t HeldConnections(const std::string& host);
size_t HeldConnections();

// Raises the soft descriptor limit to the hard one (systemd starts services
// with 1024). Returns the soft limit in force afterwards.
rlim_t RaiseDescriptorLimit();
