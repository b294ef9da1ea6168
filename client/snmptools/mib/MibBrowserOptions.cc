/*
 * Keeps the single options object, created on the first call and returned by reference.
 */
#include "client/snmptools/mib/MibBrowserOptions.h"

CMibBrowserOptions& MibBrowserOptions()
{
    static CMibBrowserOptions options;
    return options;
}
