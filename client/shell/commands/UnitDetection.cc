#include "client/shell/commands/UnitDetection.h"

#include <algorithm>

#include "client/session/CorbaException.h"
#include "client/session/FleetwardenClientDoc.h"
#include "client/session/UnitCollection.h"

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
                const CORBA::Long timeout = std::min<CORBA::Long>(prefs.pref.lTimeout, kMaxDetectTimeoutMs);
                const CORBA::Long retries = std::min<CORBA::Long>(prefs.pref.lRetries, kMaxDetectRetries);
                module->DetectUnitInfoEx(where.c_str(), timeout, retries, mac.out(), info.out(), detected);
            } else {
                VxCore::UnitSnmpPref capped = prefs.pref;
                capped.lTimeout = std::min<CORBA::Long>(capped.lTimeout, kMaxDetectTimeoutMs);
                capped.lRetries = std::min<CORBA::Long>(capped.lRetries, kMaxDetectRetries);
                module->DetectUnitInfoExWithSnmpPrefInfo(where.c_str(), capped, prefs.authPass.c_str(),
                                                         prefs.privPass.c_str(), mac.out(), info.out(), detected);
            }
        });
    } catch (const VxCore::WardenException&) {
        return false;
    }
    if (!detected) {
        return false;
    }
    found.address = address;
    found.mac = mac.in();
    found.info = info.in();
    CUnitCollection& units = doc.GetUnitCollection();
    CUnitId known;
    found.known = units.FindUnitIdByMacAddress(found.mac, known) && known.m_present;
    VxCore::ProductInfo product;
    found.typeText = units.GetProductInfo(found.info.lProductId, product) ? std::string(product.strProductName.in())
                                                                          : std::string();
    if (prefs.IsTimeoutOnly()) {
        found.prefs = CScanPreferences::TimeoutOnly(-1, -1);
    } else {
        found.prefs = prefs;
        found.prefs.pref.lTimeout = 2000;
        found.prefs.pref.lRetries = 2;
    }
    return true;
}

CUnitDetectionScan::CUnitDetectionScan(Detector detector, QObject* parent)
    : QObject(parent), m_detector(std::move(detector))
{
    qRegisterMetaType<CDetectedUnit>();
}

CUnitDetectionScan::~CUnitDetectionScan()
{
    Stop();
    Join();
}

void CUnitDetectionScan::Join()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CUnitDetectionScan::Stop()
{
    if (m_shared) {
        m_shared->keepGoing = false;
    }
    m_running = false;
}

void CUnitDetectionScan::Start(const int subnet[3], int from, int to, const CScanPreferences& prefs)
{
    Stop();
    Join();
    auto shared = std::make_shared<Shared>();
    m_shared = shared;
    m_running = true;
    const int generation = ++m_generation;
    const int a = subnet[0];
    const int b = subnet[1];
    const int c = subnet[2];
    const int last = std::max(from, to);
    // Everything the worker reports runs as a queued call on this object's
    // thread, where a report of an earlier or stopped scan is dropped. The
    // destructor joins, so `this` outlives the worker.
    m_worker = std::thread([this, shared, generation, a, b, c, from, last, prefs] {
        const auto post = [this](auto&& call) { QMetaObject::invokeMethod(this, call, Qt::QueuedConnection); };
        QString error;
        CCorbaException* lost = nullptr;
        try {
            for (int d = from; d <= last && shared->keepGoing; ++d) {
                post([this, generation, d] {
                    if (IsCurrent(generation)) emit Trying(d);
                });
                const QString address = QString("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
                CDetectedUnit found;
                if (m_detector(address, prefs, found)) {
                    post([this, generation, found] {
                        if (IsCurrent(generation)) emit Found(found);
                    });
                }
            }
            post([this, generation] {
                if (IsCurrent(generation)) emit Completed();
            });
        } catch (CCorbaException* e) {
            // The server is out of reach: the scan ends and the window's
            // lost-connection handling takes the failure.
            lost = e;
        } catch (const std::exception&) {
            error = "Internal Error";
        }
        post([this, generation, error, lost] {
            if (generation != m_generation) {
                if (lost != nullptr) lost->Delete();
                return;
            }
            m_running = false;
            emit Finished(error);
            if (lost != nullptr) emit RemoteFailed(lost);
        });
    });
}
