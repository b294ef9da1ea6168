#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/session/FleetwardenClientDoc.h"
#include "tests/e2e/E2eEnvironment.h"

// What the shell would be told, kept for the test: unit updates as
// (unit number, code) pairs, progress and errors as text events.
class CClientRecorder : public IUnitUpdateSink, public IProgressSink, public IErrorReporter {
public:
    void OnUnitUpdated(int unitNumber, int code) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_updates.emplace_back(unitNumber, code);
    }
    void OnProgressStart(int steps) override { Add("start " + std::to_string(steps)); }
    void OnProgressStep() override { Add("step"); }
    void OnProgressEnd() override { Add("end"); }
    void ReportError(const std::string& text) override { Add("error " + text); }

    std::vector<std::pair<int, int>> Updates()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_updates;
    }
    bool WasUpdated(int unitNumber, int code)
    {
        const auto updates = Updates();
        return std::find(updates.begin(), updates.end(), std::make_pair(unitNumber, code)) != updates.end();
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    int Steps()
    {
        const auto events = Events();
        return static_cast<int>(std::count(events.begin(), events.end(), "step"));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_updates.clear();
        m_events.clear();
    }

private:
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(e);
    }
    std::mutex m_lock;
    std::vector<std::pair<int, int>> m_updates;
    std::vector<std::string> m_events;
};

// A document logged in to the environment's server, its sinks recorded.
struct CClientDocument {
    CClientRecorder recorder;
    CFleetwardenClientDoc doc;

    CClientDocument()
    {
        doc.SetUnitUpdateSink(&recorder);
        doc.SetProgressSink(&recorder);
        doc.SetErrorReporter(&recorder);
        CE2eWorld& world = CE2eServerEnvironment::World();
        CFleetwarden session;
        const bool in = session.Connect("127.0.0.1", world.WardenPort()) &&
                        session.Login(world.User().c_str(), world.Password().c_str(), world.Poa());
        EXPECT_TRUE(in) << "no session";
        doc.LinkSession(session);
    }

    // Every record read, as a connection does before its windows show the
    // fleet: the windows draw what the collection holds.
    void PreloadRecords()
    {
        for (const CUnitId& unit : doc.GetUnitCollection().GetUnitIds()) {
            doc.GetUnitCollection().GetUnitInfo(unit.m_unitNumber, false, false);
        }
    }

    CUnitId Unit(const std::string& mac)
    {
        CUnitId unit;
        EXPECT_TRUE(doc.GetUnitCollection().FindUnitIdByMacAddress(mac, unit)) << mac;
        return unit;
    }
};

// Gives a unit a time-out far beyond a test's steps, for as long as it
// lives: an agent stopped and resumed after a Cancel then answers the
// request in flight, the time-out only guarding against a hang.
class CLongUnitTimeout {
public:
    CLongUnitTimeout(CFleetwardenClientDoc& doc, const std::string& mac)
        : m_units(doc.GetSession().GetUnitCollectionEx()), m_mac(mac)
    {
        VxCore::UnitSnmpPref_var prefs;
        m_units->GetUnitSnmpPref(m_mac.c_str(), prefs.out());
        m_kept = prefs.in();
        prefs->lTimeout = 60000;
        prefs->lRetries = 0;
        m_units->SetUnitSnmpPref(m_mac.c_str(), prefs.in());
    }
    ~CLongUnitTimeout() { m_units->SetUnitSnmpPref(m_mac.c_str(), m_kept); }

private:
    VxCore::UnitCollectionEx_var m_units;
    std::string m_mac;
    VxCore::UnitSnmpPref m_kept;
};
