/*
 * Holds the process's access point in an atomic pointer, so installing and reading it need no
 * lock; the pointer is not owned, and replacing it deletes nothing.
 */
#include "server/snmp/abstraction/SnmpUnitAccess.h"

#include <atomic>

namespace {
std::atomic<ISnmpUnitAccess*> g_access{nullptr};
}

ISnmpUnitAccess* ISnmpUnitAccess::GetInstance()
{
    return g_access.load();
}

void ISnmpUnitAccess::SetInstance(ISnmpUnitAccess* access)
{
    g_access.store(access);
}
