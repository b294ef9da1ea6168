/*
 * Looks for units on the network through the server and adds the ones chosen to the client. A scan
 * walks the last field of an address range on a worker, calls its detector for each address and
 * posts what it learns back to its own thread, where the signals are emitted. DetectUnit has the
 * shape of such a detector, and what it finds carries the preferences AddDetectedUnits later
 * writes. Two things keep stale reports out: a stop flag made anew for each Start, and a
 * generation number compared when a report arrives.
 */
#include "client/shell/commands/UnitDetection.h"

#include <algorithm>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"
#include "client/async/BackgroundCall.h"

CScanPreferences CScanPreferences::TimeoutOnly(int timeoutMs, int retries)
{
    CScanPreferences p;
    p.pref.lSnmpVersion = -1;
    p.pref.lTimeout = timeoutMs;
    p.pref.lRetries = retries;
    p.pref.strCommunityName = "";
    p.pref.strSecurityName = "";
    p.pref.strContextName = "";
    return p;
}

bool DetectUnit(CFleetwardenClientDoc& doc, const QString& address, const CScanPreferences& prefs,
                CDetectedUnit& found)
{
    // Without the server's module the answer is the same false as for an address where nothing
    // replied.
    VxCore::UnitCollectionEx_var module = doc.GetUnitCollectionModule();
    if (CORBA::is_nil(module)) {
        return false;
    }
    const std::string where = address.toStdString();
    CORBA::String_var mac;
    VxCore::UnitInfoEx_var info;
    CORBA::Boolean detected = false;
    try {
        CallRemote([&] {
            if (prefs.IsTimeoutOnly()) {
                // Only the upper end is cut: 45000 ms becomes 30000, while the -1 that stands for
                // the server's default passes unchanged.
                const CORBA::Long timeout = std::min<CORBA::Long>(prefs.pref.lTimeout, kMaxDetectTimeoutMs);
                const CORBA::Long retries = std::min<CORBA::Long>(prefs.pref.lRetries, kMaxDetectRetries);
                module->DetectUnitInfoEx(where.c_str(), timeout, retries, mac.out(), info.out(), detected);
            } else {
                // `prefs` is const and goes on unchanged into `found`, so the limits are put on a
                // copy.
                VxCore::UnitSnmpPref capped = prefs.pref;
                capped.lTimeout = std::min<CORBA::Long>(capped.lTimeout, kMaxDetectTimeoutMs);
                capped.lRetries = std::min<CORBA::Long>(capped.lRetries, kMaxDetectRetries);
                module->DetectUnitInfoExWithSnmpPrefInfo(where.c_str(), capped, prefs.authPass.c_str(),
                                                         prefs.privPass.c_str(), mac.out(), info.out(), detected);
            }
        });
    } catch (const VxCore::WardenException&) {
        // Only the server's own exception counts as "no unit here"; a CCorbaException* is not
        // caught and ends the caller's scan.
        return false;
    }
    if (!detected) {
        return false;
    }
    // `found` is first written here, so a false return leaves the caller's object as it was.
    found.address = address;
    found.mac = mac.in();
    found.info = info.in();
    CUnitCollection& units = doc.GetUnitCollection();
    CUnitId known;
    // A MAC address the model remembers but does not mark as present counts as unknown.
    found.known = units.FindUnitIdByMacAddress(found.mac, known) && known.m_present;
    VxCore::ProductInfo product;
    found.typeText = units.GetProductInfo(found.info.lProductId, product) ? std::string(product.strProductName.in())
                                                                          : std::string();
    if (prefs.IsTimeoutOnly()) {
        // The scan's own time-out is not handed on: version -1 with -1 and -1 makes
        // AddDetectedUnits skip the SNMP write for this unit.
        found.prefs = CScanPreferences::TimeoutOnly(-1, -1);
    } else {
        found.prefs = prefs;
        found.prefs.pref.lTimeout = 2000;
        found.prefs.pref.lRetries = 2;
    }
    return true;
}

std::vector<CUnitAddition> AddDetectedUnits(CFleetwardenClientDoc& doc, std::vector<CUnitAddition> additions)
{
    CUnitCollection& units = doc.GetUnitCollection();
    for (CUnitAddition& a : additions) {
        CUnitId id;
        a.added = doc.AddUnit(a.unit.mac, a.unit.info, id, a.error);
        if (a.added && !a.unit.prefs.IsTimeoutOnly()) {
            // Needs the unit to be in the model already, hence after AddUnit. A failure here turns
            // `added` back to false although the unit itself was added.
            a.added = units.SetUnitSnmpPrefs(a.unit.mac, a.unit.prefs.pref, a.unit.prefs.authPass,
                                             a.unit.prefs.privPass, true);
            if (!a.added) a.error = "The SNMP preferences could not be set";
        }
        CUnitId present;
        // Asked even when `added` is false, because a unit whose preferences failed, or one that
        // was there before, still has a number to show.
        if (units.FindUnitIdByMacAddress(a.unit.mac, present) && present.m_present) {
            a.present = present.m_unitNumber;
        }
    }
    return additions;
}

std::string AdditionFailureLines(const std::vector<CUnitAddition>& additions)
{
    std::string lines;
    for (const CUnitAddition& a : additions) {
        if (!a.added) lines += a.unit.mac + " - ERROR - " + a.error + "\n";
    }
    return lines;
}

// `workers` must already be owned by a shared_ptr, or shared_from_this throws. The scan shares
// that ownership.
CUnitDetectionScan::CUnitDetectionScan(fwwait::CSynchronizer& workers, Detector detector, QObject* parent)
    : QObject(parent), m_workers(workers.shared_from_this()), m_detector(std::move(detector))
{
    // Qt can carry a CDetectedUnit through a queued connection only once the type is registered.
    qRegisterMetaType<CDetectedUnit>();
}

CUnitDetectionScan::~CUnitDetectionScan()
{
    Stop();
    // The worker may still be inside the detector and keeps its own reference to the relay;
    // detaching stops its later posts from reaching a destroyed scan.
    if (m_relay) m_relay->Detach();
}

void CUnitDetectionScan::Stop()
{
    if (m_shared) {
        // Only a flag is set. The worker reads it between two addresses, and `m_running` turns
        // false at once so that reports already queued are dropped.
        m_shared->keepGoing = false;
    }
    m_running = false;
}

void CUnitDetectionScan::Start(const int subnet[3], int from, int to, const CScanPreferences& prefs)
{
    Stop();
    if (m_relay) m_relay->Detach();
    // A new flag for each scan: setting the old one back to true would revive a worker that has
    // not yet noticed its stop.
    auto shared = std::make_shared<Shared>();
    m_shared = shared;
    auto relay = std::make_shared<CQueuedRelay<CUnitDetectionScan>>(this);
    m_relay = relay;
    m_running = true;
    const int generation = ++m_generation;
    const int a = subnet[0];
    const int b = subnet[1];
    const int c = subnet[2];
    // With from 10 and to 5, `last` is 10 and one address is tried.
    const int last = std::max(from, to);
    // Everything the worker reports runs as a queued call on this object's
    // thread, where a report of a stopped scan is dropped. The worker holds
    // copies only, and is counted with the waits' workers, so that the
    // model the detector uses outlives it.
    m_workers->Start([relay, shared, generation, a, b, c, from, last, prefs,
                      detector = m_detector](const fwwait::CStopToken& stop) {
        QString error;
        CCorbaException* lost = nullptr;
        try {
            // Stop, or the owner's stop as the application ends.
            int d = from;
            for (; d <= last && shared->keepGoing && !stop.StopRequested(); ++d) {
                relay->Post([generation, d](CUnitDetectionScan& scan) {
                    if (scan.IsCurrent(generation)) emit scan.Trying(d);
                });
                const QString address = QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
                CDetectedUnit found;
                if (detector(address, prefs, found)) {
                    relay->Post([generation, found](CUnitDetectionScan& scan) {
                        if (scan.IsCurrent(generation)) emit scan.Found(found);
                    });
                }
            }
            // Passing `last` means the whole range was tried: for 1 to 3 the loop leaves with 4. A
            // stop seen earlier leaves `d` at or below `last`, so Completed is not posted.
            if (d > last) {
                relay->Post([generation](CUnitDetectionScan& scan) {
                    if (scan.IsCurrent(generation)) emit scan.Completed();
                });
            }
        } catch (CCorbaException* e) {
            // The server is out of reach: the scan ends and the window's
            // lost-connection handling takes the failure.
            lost = e;
        } catch (const std::exception&) {
            error = "Internal Error";
        }
        const bool told = relay->Post([generation, error, lost](CUnitDetectionScan& scan) {
            // Compares the generation alone, not IsCurrent, so a scan ended by Stop still emits
            // Finished, while one replaced by a new Start does not.
            if (generation != scan.m_generation) {
                if (lost != nullptr) lost->Delete();
                return;
            }
            // Cleared before the signals, so a slot on Finished already sees IsRunning() false.
            scan.m_running = false;
            emit scan.Finished(error);
            if (lost != nullptr) emit scan.RemoteFailed(lost);
        });
        // A post the relay refused will not run its lambda, so the failure it would have handed
        // over is deleted here.
        if (!told && lost != nullptr) lost->Delete();
    });
}
