#pragma once

#include <mutex>

// Process-wide set-up of the SNMP library: initialised once with no MIB
// folder and no module (CMibTreeManager adds the server's folder), values printed
// without type prefixes, OIDs printed as numbers with a leading dot.
class CSnmpLibrary {
public:
    // Safe to call from any thread, any number of times.
    static void Initialise();
    // Shuts the library down; called once, after every user in the process
    // has stopped (the ORB's servants, the trap listener, the stores).
    static void Shutdown();
    // Opening and closing SNMPv3 sessions touches the library's shared user
    // and engine lists; callers hold this while they do.
    static std::mutex& V3SessionMutex();
};
