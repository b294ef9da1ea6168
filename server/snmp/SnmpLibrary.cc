#include "server/snmp/SnmpLibrary.h"

#include <cstdlib>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "server/snmp/MibTreeLock.h"

std::shared_mutex& CMibTreeLock::Get()
{
    static std::shared_mutex lock;
    return lock;
}

std::atomic<uint64_t>& CMibTreeLock::Generation()
{
    static std::atomic<uint64_t> generation{1};
    return generation;
}

namespace {
std::mutex g_setUpLock;
bool g_initialised = false;      // under g_setUpLock
std::string g_persistentFolder;  // under g_setUpLock
} // namespace

bool CSnmpLibrary::SetPersistentFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_setUpLock);
    if (g_initialised) return false;
    g_persistentFolder = folder;
    return true;
}

void CSnmpLibrary::Initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CMibTreeWriteGuard tree;
        std::lock_guard<std::mutex> lock(g_setUpLock);
        g_initialised = true;
        // The library writes below this folder even with its state neither
        // saved nor read.
        if (!g_persistentFolder.empty())
            netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, g_persistentFolder.c_str());
        // The server's behaviour must not depend on whatever snmp.conf the
        // host or the service account carries.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        // The host's own MIB files never enter the tree: no module is loaded
        // and no folder is indexed here. The MIB tree manager adds the
        // server's MIB folder to this same set-up, right after it, and reads
        // SNMPv2-SMI from there.
        // Runs before any other thread uses the library or the environment.
        setenv("MIBS", "", 1);
        unsetenv("MIBFILES");
        netsnmp_set_mib_directory("");
        // The library's notes as it starts ("Created directory: ..." for
        // that folder) are not the server's to print; its warnings are.
        if (netsnmp_log_handler* log = netsnmp_register_loghandler(NETSNMP_LOGHANDLER_STDERR, LOG_WARNING))
            log->imagic = 0;  // standard error, not standard output
        init_snmp("SnmpSession");
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PRINT_NUMERIC_OIDS, 1);
        netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT,
                           NETSNMP_OID_OUTPUT_NUMERIC);
    });
}

void CSnmpLibrary::Shutdown()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CMibTreeWriteGuard tree;
        // snmp_shutdown itself is not used: in this Net-SNMP (5.9.3) it
        // frees the nodes of a module unloaded earlier a second time and the
        // process aborts. Everything but the MIB tree is ended here; the tree
        // goes with the process.
        snmp_call_callbacks(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_SHUTDOWN, nullptr);
        snmp_alarm_unregister_all();
        snmp_close_sessions();
    });
}

std::mutex& CSnmpLibrary::V3SessionMutex()
{
    static std::mutex lock;
    return lock;
}
