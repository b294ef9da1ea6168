#pragma once

#include <mutex>
#include <string>

// Process-wide set-up of the SNMP library: initialised once with no MIB
// folder and no module (CMibTreeManager adds the server's folder), values printed
// without type prefixes, OIDs printed as numbers with a leading dot.
class CSnmpLibrary {
public:
    // Safe to call from any thread, any number of times.
    static void Initialise();
    // Where the library keeps the files it writes itself (its index of TLS
    // certificate folders), instead of the host's SNMP state folder; given
    // before the first Initialise. False when the library was initialised
    // already.
    static bool SetPersistentFolder(const std::string& folder);
    // Shuts the library down; called once, after every user in the process
    // has stopped (the ORB's servants, the trap listener, the stores).
    static void Shutdown();
    // Opening and closing SNMPv3 sessions touches the library's shared user
    // and engine lists; callers hold this while they do.
    static std::mutex& V3SessionMutex();
};
