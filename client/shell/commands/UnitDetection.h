#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VxCore.h"
#include "client/async/Synchronizer.h"
#include "client/shell/QueuedRelay.h"

class CFleetwardenClientDoc;

// The SNMP preferences a scan uses; version -1 carries only a time-out and
// a retry count (-1 each: the server's defaults).
struct CScanPreferences {
    VxCore::UnitSnmpPref pref{};
    std::string authPass;
    std::string privPass;

    static CScanPreferences TimeoutOnly(int timeoutMs, int retries);
    bool IsTimeoutOnly() const { return pref.lSnmpVersion == -1; }
};

// One unit that answered.
struct CDetectedUnit {
    QString address;
    std::string mac;
    std::string typeText;
    VxCore::UnitInfoEx info{};
    bool known = false;
    // What the unit is added with: the scan's preferences with a time-out
    // of 2000 ms and two retries, or version -1 after a default scan.
    CScanPreferences prefs = CScanPreferences::TimeoutOnly(-1, -1);
};
Q_DECLARE_METATYPE(CDetectedUnit)

// One checked unit of a scan to add, and how its addition went.
struct CUnitAddition {
    int row = -1;  // in the dialog's list
    CDetectedUnit unit;
    bool added = false;
    int present = -1;  // the unit's number once the model has it
    std::string error;
};
// Adds the units on the server and in the model, with their own SNMP
// preferences where the scan had some; off the GUI thread. A failure of
// the connection leaves as CCorbaException*.
std::vector<CUnitAddition> AddDetectedUnits(CFleetwardenClientDoc& doc, std::vector<CUnitAddition> additions);
// "MAC - ERROR - reason" for each unit not added, one a line.
std::string AdditionFailureLines(const std::vector<CUnitAddition>& additions);

// The ranges of a scan's time-out and retries (a stored preference
// beyond them is cut to them).
constexpr int kMaxDetectTimeoutMs = 30000;
constexpr int kMaxDetectRetries = 30000;

// Asks the server to look for a unit at one address. False when nothing
// answered there; a failure of the connection leaves as CCorbaException*.
bool DetectUnit(CFleetwardenClientDoc& doc, const QString& address, const CScanPreferences& prefs,
                CDetectedUnit& found);

// Addresses subnet.from .. subnet.to of one /24, tried one after the other
// on a worker thread. Results come back as signals, queued to the thread the
// scan lives on; Stop returns at once and the worker ends after the address
// it is trying.
class CCorbaException;

class CUnitDetectionScan : public QObject {
    Q_OBJECT
public:
    using Detector = std::function<bool(const QString& address, const CScanPreferences& prefs, CDetectedUnit& found)>;

    // The scan runs on `workers`, whose exit ends it.
    CUnitDetectionScan(fwwait::CSynchronizer& workers, Detector detector, QObject* parent = nullptr);
    // Stops without waiting: the worker ends after the address it is trying
    // (which a server that does not answer may hold) and reports to nobody.
    ~CUnitDetectionScan() override;

    // `subnet`: the first three fields; `last` runs from..to (to < from: just from).
    void Start(const int subnet[3], int from, int to, const CScanPreferences& prefs);
    void Stop();
    bool IsRunning() const { return m_running; }

signals:
    // The last field of the address being tried.
    void Trying(int last);
    void Found(const CDetectedUnit& unit);
    // The scan ran to its end (not after Stop).
    void Completed();
    // The worker is done; `error` is empty unless the worker failed
    // ("Internal Error").
    void Finished(const QString& error);
    // After Finished, when the server could not be asked: the receiver owns
    // the failure.
    void RemoteFailed(CCorbaException* failure);

private:
    struct Shared {
        std::atomic<bool> keepGoing{true};
    };
    // What a worker reports goes through its relay, detached when the scan
    // goes or starts again.
    bool IsCurrent(int generation) const { return generation == m_generation && m_running; }

    const std::shared_ptr<fwwait::CSynchronizer> m_workers;
    Detector m_detector;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<CQueuedRelay<CUnitDetectionScan>> m_relay;
    bool m_running = false;
    int m_generation = 0;
};
