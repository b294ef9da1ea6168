// The fleet model of one document, logged in to the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/async/Synchronizer.h"
#include "client/session/CollectionPollingManager.h"
#include "client/session/FleetwardenClientDoc.h"
#include "platform/paths/Paths.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/net/FreePort.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/fleetmodel/ManualClock.h"

namespace {

using namespace std::chrono_literals;

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// A logged-in document with its sinks.
struct CDocument : CClientDocument {
    // Read live first: a record never read counts as offline.
    CUnitId LiveUnit(const std::string& mac)
    {
        const CUnitId unit = Unit(mac);
        doc.GetUnitCollection().GetUnitInfo(unit.m_unitNumber, true, true);
        return unit;
    }
    VxCore::UnitCollectionEx_ptr Module() { return doc.GetUnitCollectionModule(); }
};

// Every test needs the server's unit collection module.
class CFleetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CFleetwarden session;
        ASSERT_TRUE(session.Connect("127.0.0.1", World().WardenPort()) &&
                    session.Login(World().User().c_str(), World().Password().c_str(), World().Poa()));
        VxCore::UnitCollectionEx_var module = session.GetUnitCollectionEx();
        if (CORBA::is_nil(module)) {
            GTEST_SKIP() << "the server offers no UnitCollectionEx module";
        }
    }
};
using Units = CFleetTest;
using Groups = CFleetTest;
using Filters = CFleetTest;
using Hierarchies = CFleetTest;
// Descriptions come from the abstraction module alone.
class Metadata : public ::testing::Test {};
using AbstractionCore = CFleetTest;
using Polling = CFleetTest;
using Session = CFleetTest;

std::string Classic()
{
    return World().Mac("classic");
}

std::string Gen5()
{
    return World().Mac("gen5");
}

TEST_F(Units, NumbersStayStableAcrossReloadsAdditionsAndDeletions)
{
    CDocument d;
    CUnitCollection& units = d.doc.GetUnitCollection();
    const int count = units.GetUnitSlotCount();
    ASSERT_GE(count, 3);
    EXPECT_EQ(units.GetFirstUnitNumber(), 0);
    const CUnitId classic = d.Unit(Classic());
    EXPECT_EQ(classic.m_unitType, 1);
    EXPECT_EQ(d.Unit(Gen5()).m_unitType, 2);
    EXPECT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "classic");

    // A reload numbers on; the old numbers name nothing.
    ASSERT_TRUE(d.doc.Reload());
    EXPECT_EQ(units.GetFirstUnitNumber(), count);
    const CUnitId again = d.Unit(Classic());
    EXPECT_EQ(again.m_unitNumber, classic.m_unitNumber + count);
    EXPECT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "n/a");
    EXPECT_FALSE(units.IsUnitPresent(classic.m_unitNumber, false));
    EXPECT_EQ(d.doc.GetAbstractionDataCollection().GetUnitSlotCount(), count);

    // Added, deleted and added again: the same number.
    CUnitInfo blank;
    VxCore::UnitInfoEx info = blank.GetRecord();
    info.lUnitId = 1;
    info.strIpAddress = CORBA::string_dup("127.0.0.1");
    info.strFriendlyName = CORBA::string_dup("added");
    const std::string mac = "02005EA1E0AA";
    CUnitId added;
    std::string error;
    ASSERT_TRUE(d.doc.AddUnit(mac, info, added, error)) << error;
    EXPECT_EQ(added.m_unitNumber, 2 * count);
    EXPECT_EQ(units.GetUnitSlotCount(), count + 1);
    EXPECT_EQ(units.GetUnitInfo(added.m_unitNumber, false, false).GetFriendlyName(), "added");
    CUnitId present;
    CUnitInfo ignored;
    EXPECT_FALSE(units.AddOrUpdateUnit(mac, ignored, present));
    EXPECT_EQ(present.m_unitNumber, added.m_unitNumber);

    ASSERT_TRUE(d.doc.DeleteUnit(added, error)) << error;
    EXPECT_FALSE(units.IsUnitPresent(added.m_unitNumber, false));
    EXPECT_EQ(units.GetUnitSlotCount(), count + 1);
    for (const CUnitId& id : units.GetUnitIds()) {
        EXPECT_NE(id.m_macAddress, mac);
    }
    CUnitId back;
    ASSERT_TRUE(d.doc.AddUnit(mac, info, back, error)) << error;
    EXPECT_EQ(back.m_unitNumber, added.m_unitNumber);

    // The server refuses to delete a unit it no longer knows: the local copy stays.
    VxCore::UnitCollectionEx_var module = d.Module();
    module->DeleteUnitInfo(mac.c_str());
    error.clear();
    EXPECT_FALSE(d.doc.DeleteUnit(back, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(units.IsUnitPresent(back.m_unitNumber, false));
    const auto events = d.recorder.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "error " + error), 1);
}

TEST_F(Units, AReReadRemovesTheUnitsAnotherClientDeleted)
{
    CDocument d;
    CDocument other;
    CUnitCollection& units = d.doc.GetUnitCollection();
    CUnitInfo blank;
    VxCore::UnitInfoEx info = blank.GetRecord();
    info.lUnitId = 1;
    info.strIpAddress = CORBA::string_dup("127.0.0.1");
    const std::string deleted = "02005EA1E0B1";
    const std::string kept = "02005EA1E0B2";
    CUnitId deletedId, keptId, elsewhere;
    std::string error;
    ASSERT_TRUE(d.doc.AddUnit(deleted, info, deletedId, error)) << error;
    ASSERT_TRUE(d.doc.AddUnit(kept, info, keptId, error)) << error;
    // Nothing deleted yet: nothing leaves.
    EXPECT_TRUE(d.doc.RemoveUnitsNotListed().empty());

    ASSERT_TRUE(other.doc.Reload());
    ASSERT_TRUE(other.doc.GetUnitCollection().FindUnitIdByMacAddress(deleted, elsewhere));
    ASSERT_TRUE(other.doc.DeleteUnit(elsewhere, error)) << error;
    d.recorder.Clear();
    const std::vector<CUnitId> removed = d.doc.RemoveUnitsNotListed();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].m_macAddress, deleted);
    EXPECT_FALSE(units.IsUnitPresent(deletedId.m_unitNumber, false));
    EXPECT_TRUE(units.IsUnitPresent(keptId.m_unitNumber, false));
    EXPECT_TRUE(units.IsUnitPresent(d.Unit(Classic()).m_unitNumber, false));
    EXPECT_EQ(d.recorder.Updates(), (std::vector<std::pair<int, int>>{{deletedId.m_unitNumber,
                                                                        IUnitUpdateSink::kRemoved}}));
    // The polling pass reads the list first; told once.
    const std::vector<CUnitId> polled = d.doc.GetPolledUnitIds();
    EXPECT_TRUE(std::none_of(polled.begin(), polled.end(), [&](const CUnitId& u) { return u.m_macAddress == deleted; }));
    EXPECT_EQ(d.recorder.Updates().size(), 1u);
    // Added again on the server and here: back in its old slot.
    CUnitId back;
    ASSERT_TRUE(d.doc.AddUnit(deleted, info, back, error)) << error;
    EXPECT_EQ(back.m_unitNumber, deletedId.m_unitNumber);
    EXPECT_TRUE(d.doc.RemoveUnitsNotListed().empty());

    for (const std::string& mac : {deleted, kept}) {
        VxCore::UnitCollectionEx_var module = d.Module();
        module->DeleteUnitInfo(mac.c_str());
    }
}

// The server stopped until the end of the scope (or Resume), or until a
// guard against hanging runs out.
struct CStoppedServer {
    pid_t pid = World().ServerPid();
    bool stopped = fwtest::SuspendProcess(pid);
    void Resume() { kill(pid, SIGCONT); }
    fwtest::ResumeGuard guard{[this] { Resume(); }};
};

// The unit's SNMP time-out outlasts the test while one lives, and its agent
// is stopped until Resume or the end of the scope: a request to it stays in
// flight, queued at the agent in the order it was sent.
struct CStoppedAgent {
    CStoppedAgent(CUnitCollection& units, const std::string& type) : units(units), agent(World().Unit(type))
    {
        mac = World().Mac(type);
        EXPECT_TRUE(units.GetUnitSnmpPrefs(mac, kept, false));
        VxCore::UnitSnmpPref prefs = kept;
        prefs.lTimeout = 600000;
        prefs.lRetries = 0;
        EXPECT_TRUE(units.SetUnitSnmpPrefs(mac, prefs, "", "", false));
        stopped = agent.Suspend();
    }
    ~CStoppedAgent()
    {
        Resume();
        units.SetUnitSnmpPrefs(mac, kept, "", "", false);
    }
    void Resume() { agent.Resume(); }
    size_t Queued() const { return fwtest::UnreadByteCountAt("udp", agent.Port(), agent.Address()); }
    // True once more than `before` waits at the agent.
    bool AwaitMoreThan(size_t before) const
    {
        return fwtest::Eventually([&] { return Queued() > before; }, 30s);
    }

    CUnitCollection& units;
    fwtest::SimulatedUnit& agent;
    std::string mac;
    VxCore::UnitSnmpPref kept;
    bool stopped = false;
    fwtest::ResumeGuard guard{[this] { agent.Resume(); }};
};

// The units' MAC addresses, in order, separated by spaces.
std::string Macs(const std::vector<CUnitId>& units)
{
    std::string macs;
    for (const CUnitId& unit : units) {
        macs += (macs.empty() ? "" : " ") + unit.m_macAddress;
    }
    return macs;
}

// Whatever waits on a server that does not answer (stopped here) holds up no
// other reader of the collection: the windows ask on their own thread.
TEST_F(Units, AReadWaitingOnTheServerHoldsUpNoOtherReader)
{
    const std::string syslog = "IDL:VxCore/Syslog:1.0";
    const auto sameVersionAsClassic = [](CUnitCollection& units) {
        CUnitId classic;
        std::vector<CUnitId> same;
        if (units.FindUnitIdByMacAddress(Classic(), classic)) {
            units.GetUnitsWithSameSnmpVersion(classic, same);
        }
        return Macs(same);
    };
    struct Case {
        const char* name;
        std::function<std::string(CUnitCollection&, const CUnitId& gen5)> read;
        std::function<std::string(CUnitCollection&)> expected;
    };
    const Case cases[] = {
        {"a record's read", [](CUnitCollection& units, const CUnitId& gen5) {
             return units.GetUnitInfo(gen5.m_unitNumber, false, true).GetFriendlyName();
         }, [](CUnitCollection&) { return std::string("gen5"); }},
        {"the list's re-read", [](CUnitCollection& units, const CUnitId&) {
             return units.LoadUnits(false) ? std::to_string(units.GetUnitIds().size()) : "not loaded";
         }, [](CUnitCollection& units) { return std::to_string(units.GetUnitIds().size()); }},
        // The demo server may refuse the upload itself; what counts is that it was asked.
        {"a configuration file's upload", [](CUnitCollection& units, const CUnitId& gen5) {
             std::string line;
             const bool asked = units.UploadConfigFile(gen5, line) ||
                                line.find("ERROR - WardenException ") != std::string::npos;
             return asked ? std::string("asked") : line;
         }, [](CUnitCollection&) { return std::string("asked"); }},
        {"a record's refresh", [](CUnitCollection& units, const CUnitId& gen5) {
             return std::string(units.RefreshUnit(gen5, true, false) ? "changed" : "unchanged");
         }, [](CUnitCollection&) { return std::string("unchanged"); }},
        {"a unit type's re-read", [](CUnitCollection& units, const CUnitId& gen5) {
             CUnitId unit = gen5;
             return units.RefreshUnitType(unit) ? std::to_string(unit.m_unitType) : "not read";
         }, [](CUnitCollection&) { return std::string("2"); }},
        // The other units' records are not read yet: the search reads them.
        {"a search by name", [](CUnitCollection& units, const CUnitId&) {
             std::vector<CUnitId> found;
             units.FindUnits(CUnitCollection::kFieldFriendlyName, "gen5", found);
             return Macs(found);
         }, [](CUnitCollection&) { return Gen5(); }},
        {"the units sharing an SNMP version", [&](CUnitCollection& units, const CUnitId&) {
             return sameVersionAsClassic(units);
         }, [&](CUnitCollection& units) { return sameVersionAsClassic(units); }},
        // Only the classic type's descriptions are loaded: gen5's are asked.
        {"a unit type's descriptions", [&](CUnitCollection& units, const CUnitId& gen5) {
             return std::string(units.IsUnitTypeSupportingAbstraction(gen5.m_unitType, syslog) ? "yes" : "no");
         }, [](CUnitCollection&) { return std::string("yes"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument d;
        CUnitCollection& units = d.doc.GetUnitCollection();
        const CUnitId classic = d.Unit(Classic());
        const CUnitId gen5 = d.Unit(Gen5());
        ASSERT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "classic");
        // Read: a record never read counts as offline.
        ASSERT_EQ(units.GetUnitInfo(gen5.m_unitNumber, false, false).GetFriendlyName(), "gen5");
        ASSERT_TRUE(units.IsUnitTypeSupportingAbstraction(classic.m_unitType, syslog));
        const size_t count = units.GetUnitIds().size();
        const std::string expected = c.expected(units);

        std::future<std::string> waiting;
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);
        waiting = std::async(std::launch::async, [&] { return c.read(units, gen5); });
        // The read's request has reached the server before the others start.
        ASSERT_TRUE(fwtest::Eventually([] { return fwtest::UnreadBytesAt("tcp", World().WardenPort()); }, 30s));
        struct Seen {
            size_t units = 0;
            std::string name;
            bool described = false;
        };
        auto others = std::async(std::launch::async, [&] {
            return Seen{units.GetUnitIds().size(),
                        units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(),
                        units.IsUnitTypeSupportingAbstraction(classic.m_unitType, syslog)};
        });
        // Only a guard against hanging: the readers wait on nothing.
        const bool answered = others.wait_for(30s) == std::future_status::ready;
        EXPECT_TRUE(answered) << "a reader waited on the stopped server";
        EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
        server.Resume();
        if (answered) {
            const Seen seen = others.get();
            EXPECT_EQ(seen.units, count);
            EXPECT_EQ(seen.name, "classic");
            EXPECT_TRUE(seen.described);
        }
        EXPECT_EQ(waiting.get(), expected);
    }
}

// Two forced reads of a record in flight, a plain one and a live one that
// waits on the stopped agent: the record keeps the newer read's copy in
// either order of the answers. Both are asked while the server is stopped;
// once it runs, the plain read answers while the live one waits, so the test
// sets the order, not the server.
TEST_F(Units, ARecordKeepsOnlyTheReadItNames)
{
    const struct Case {
        const char* name;
        bool olderLive;
    } cases[] = {
        {"the newer read answers first", true},
        {"the older read answers first", false},
    };
    const auto queued = [] { return fwtest::UnreadByteCountAt("tcp", World().WardenPort()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument d;
        CUnitCollection& units = d.doc.GetUnitCollection();
        const CUnitId classic = d.Unit(Classic());
        ASSERT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "classic");
        // A record loaded or loading is given as it stands, never read.
        const auto held = [&] { return units.GetUnitInfo(classic.m_unitNumber, false, false); };
        const auto read = [&](bool live) {
            return std::async(std::launch::async, [&units, &classic, live] {
                return units.GetUnitInfo(classic.m_unitNumber, live, true);
            });
        };

        std::future<CUnitInfo> older;
        std::future<CUnitInfo> newer;
        CStoppedAgent agent(units, "classic");
        ASSERT_TRUE(agent.stopped);
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);
        older = read(c.olderLive);
        ASSERT_TRUE(fwtest::Eventually([&] { return queued() != 0; }, 30s));
        const size_t first = queued();
        newer = read(!c.olderLive);
        ASSERT_TRUE(fwtest::Eventually([&] { return queued() > first; }, 30s));
        server.Resume();
        std::future<CUnitInfo>& plain = c.olderLive ? newer : older;
        std::future<CUnitInfo>& live = c.olderLive ? older : newer;
        // Only a guard against hanging: the plain read waits on nothing.
        ASSERT_EQ(plain.wait_for(30s), std::future_status::ready);
        EXPECT_FALSE(plain.get().IsLive());
        EXPECT_EQ(live.wait_for(0s), std::future_status::timeout);
        const CUnitInfo meanwhile = held();
        if (c.olderLive) {
            EXPECT_EQ(meanwhile.GetLoadState(), CUnitData::kLoaded);
            EXPECT_FALSE(meanwhile.IsLive());
        } else {
            EXPECT_EQ(meanwhile.GetLoadState(), CUnitData::kLoading) << "the older read's copy was kept";
        }
        agent.Resume();
        const CUnitInfo liveRead = live.get();
        ASSERT_EQ(liveRead.GetLoadState(), CUnitData::kLoaded);
        EXPECT_TRUE(liveRead.IsLive());
        const CUnitInfo kept = held();
        EXPECT_EQ(kept.GetLoadState(), CUnitData::kLoaded);
        EXPECT_EQ(kept.IsLive(), !c.olderLive) << "the older read's copy was kept";
    }
}

TEST_F(Units, RefreshAnnouncesChangedRecordsAndUnitsThatStoppedAnswering)
{
    CDocument d;
    CUnitCollection& units = d.doc.GetUnitCollection();
    const CUnitId classic = d.Unit(Classic());
    ASSERT_EQ(units.GetUnitInfo(classic.m_unitNumber, true, false).GetStatusText(), "Online");
    EXPECT_FALSE(units.RefreshUnit(classic, true, false));
    EXPECT_TRUE(d.recorder.Updates().empty());

    // Renamed by someone else: a changed record, same online state.
    VxCore::UnitCollectionEx_var module = d.Module();
    module->SetFriendlyName(Classic().c_str(), "renamed");
    EXPECT_TRUE(units.RefreshUnit(classic, true, false));
    EXPECT_EQ(d.recorder.Updates(), (std::vector<std::pair<int, int>>{{classic.m_unitNumber, 3}}));
    EXPECT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "renamed");
    EXPECT_FALSE(units.RefreshUnit(classic, true, false));
    module->SetFriendlyName(Classic().c_str(), "classic");
    d.recorder.Clear();
    EXPECT_TRUE(units.RefreshUnit(classic, false, false));
    EXPECT_TRUE(d.recorder.Updates().empty());

    // The unit that never answers: its live read marks it offline.
    const CUnitId dead = d.Unit(World().DeadMac());
    const CUnitInfo record = units.GetUnitInfo(dead.m_unitNumber, true, true);
    EXPECT_EQ(record.GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_EQ(d.recorder.Updates(), (std::vector<std::pair<int, int>>{{dead.m_unitNumber, 2}}));
    EXPECT_FALSE(units.IsUnitPresent(dead.m_unitNumber, true));

    // Look-ups by field and pattern.
    std::vector<CUnitId> found;
    units.FindUnits(CUnitCollection::kFieldFriendlyName, "CLASS*|gen5", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].m_macAddress, Classic());
    EXPECT_EQ(found[1].m_macAddress, Gen5());

    std::string line;
    EXPECT_TRUE(units.UploadConfigFile(classic, line) || line.find("ERROR - WardenException ") != std::string::npos)
        << line;
    EXPECT_FALSE(units.UploadConfigFile(dead, line));
    EXPECT_EQ(line, World().DeadMac() + " : ERROR - Offline");
}

TEST_F(Units, ProductsVersionsAndSnmpPreferences)
{
    CDocument d;
    CUnitCollection& units = d.doc.GetUnitCollection();
    VxCore::ProductInfo product;
    ASSERT_TRUE(units.GetProductInfo(2, product));
    EXPECT_STREQ(product.strProductName.in(), "Vantrelix VX-5800");
    EXPECT_FALSE(units.GetProductInfo(99, product));
    std::vector<std::string> names;
    units.GetProductNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Vantrelix VX-5800"});

    CUnitVersion version;
    units.LoadUnitVersion(Classic(), version);
    EXPECT_EQ(version.GetSoftwareVersionText(), "4.2.1");

    CUnitId gen5 = d.Unit(Gen5());
    EXPECT_TRUE(units.RefreshUnitType(gen5));
    EXPECT_EQ(gen5.m_unitType, 2);
    std::vector<CUnitId> ofMib;
    units.GetUnitsOfMibModule(2, ofMib);
    ASSERT_EQ(ofMib.size(), 1u);
    EXPECT_EQ(ofMib[0].m_macAddress, Gen5());
    units.GetUnitsOfMibModule(77, ofMib);
    EXPECT_EQ(ofMib.size(), 1u);

    VxCore::UnitSnmpPref prefs;
    ASSERT_TRUE(units.GetUnitSnmpPrefs(Classic(), prefs, true));
    // The classic type is not excluded, the fifth-generation one is.
    std::vector<CUnitId> same;
    units.GetUnitsWithSameSnmpVersion(d.Unit(Classic()), same);
    for (const CUnitId& u : same) {
        EXPECT_NE(u.m_macAddress, Gen5());
    }
    EXPECT_NE(std::find_if(same.begin(), same.end(), [](const CUnitId& u) { return u.m_macAddress == Classic(); }),
              same.end());
    EXPECT_TRUE(units.SetUnitSnmpPrefs(Classic(), prefs, "", "", true));
    EXPECT_FALSE(units.GetUnitSnmpPrefs("02005EA1FFFF", prefs, true));
    const auto events = d.recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("error 02005EA1FFFF : ERROR - ", 0), 0u) << events[0];
}

TEST_F(Groups, VirtualGroupsInstancesAndLinksGoThroughTheServer)
{
    CDocument d;
    CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
    CGroupCollection& links = d.doc.GetGroupCollection();
    std::string error;
    const long site = info.AddVirtualGroup("Site", error);
    ASSERT_GE(site, 0) << error;
    const long paris = info.AddGroupInstance(site, "Paris", error);
    const long lyon = info.AddGroupInstance(site, "Lyon", error);
    ASSERT_GE(paris, 0) << error;
    ASSERT_GE(lyon, 0) << error;
    EXPECT_EQ(info.GetGroupInstanceIds(site), (std::vector<long>{paris, lyon}));

    const CUnitId classic = d.Unit(Classic());
    EXPECT_EQ(links.GetUnitGroupInstance(classic, site), -1);
    EXPECT_FALSE(links.LinkUnitToVirtualGroup(classic, site, -1, error));
    ASSERT_TRUE(links.LinkUnitToVirtualGroup(classic, site, paris, error)) << error;
    EXPECT_EQ(links.GetUnitGroupInstance(classic, site), paris);

    // Another document sees all of it after its own load.
    CDocument other;
    EXPECT_EQ(other.doc.GetGroupInfoCollection().GetVirtualGroupName(site), "Site");
    EXPECT_EQ(other.doc.GetGroupInfoCollection().GetGroupInstanceName(lyon), "Lyon");
    EXPECT_TRUE(other.doc.GetGroupInfoCollection().IsInstanceOfGroup(paris, site));
    EXPECT_EQ(other.doc.GetGroupCollection().GetUnitGroupInstance(other.Unit(Classic()), site), paris);

    ASSERT_TRUE(info.SetGroupInstance(lyon, site, "Lyon 2", error)) << error;
    EXPECT_EQ(info.GetGroupInstanceName(lyon), "Lyon 2");
    ASSERT_TRUE(links.UnlinkUnitFromVirtualGroup(classic, site, error)) << error;
    EXPECT_EQ(links.GetUnitGroupInstance(classic, site), -1);
    ASSERT_TRUE(info.DeleteGroupInstance(lyon, site, error)) << error;
    EXPECT_EQ(info.GetGroupInstanceName(lyon), "n/a");

    // Refused by the server: the error text, and the cache keeps the group.
    error.clear();
    EXPECT_FALSE(info.DeleteVirtualGroup(987654, error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(info.DeleteVirtualGroup(site, error)) << error;
    EXPECT_FALSE(info.IsVirtualGroup(site));
    EXPECT_EQ(info.GetGroupInstanceName(paris), "n/a");
    EXPECT_TRUE(info.GetGroupInstanceIds(site).empty());
}

TEST_F(Groups, BuiltInValuesOfTheDemoUnits)
{
    CDocument d;
    CGroupCollection& groups = d.doc.GetGroupCollection();
    // Live reads first: the server keeps what the units report.
    const CUnitId classic = d.LiveUnit(Classic());
    const CUnitId gen5 = d.LiveUnit(Gen5());
    // The values come from what is held: the types as the tree's reads hold them.
    for (const CUnitId& unit : {classic, gen5}) {
        VxCore::ProductInfo product;
        ASSERT_TRUE(d.doc.GetUnitCollection().GetUnitProductInfo(unit, product));
    }
    const std::string subnet = FormatSubnet(World().Unit("classic").Address());
    const struct {
        CUnitId unit;
        long group;
        std::string value;
    } cases[] = {
        {classic, -10, "Vantrelix VX-410"},
        {gen5, -10, "Vantrelix VX-5800"},
        {classic, -11, "4.2.1"},
        {gen5, -11, "5.0.3"},
        {classic, -12, "Online"},
        {classic, -13, subnet},
        {classic, -9, "????"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(groups.GetBuiltInGroupValue(c.unit, c.group), c.value) << c.unit.m_macAddress << " " << c.group;
    }
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CFilterCondition* Leaf(long op, long group, const char* pattern)
{
    auto* c = new CStaticGroupCondition;
    c->Set(op, group, pattern);
    return c;
}

TEST_F(Filters, RoundTripsThroughTheServerAndItsFiles)
{
    CDocument d;
    CFiltersManager& filters = d.doc.GetFiltersManager();
    std::string error;
    const long site = d.doc.GetGroupInfoCollection().AddVirtualGroup("Rack", error);
    const long a = d.doc.GetGroupInfoCollection().AddGroupInstance(site, "A", error);
    const long b = d.doc.GetGroupInfoCollection().AddGroupInstance(site, "B", error);
    ASSERT_TRUE(site >= 0 && a >= 0 && b >= 0) << error;
    ASSERT_TRUE(d.doc.GetGroupCollection().LinkUnitToVirtualGroup(d.Unit(Gen5()), site, b, error)) << error;

    // OR over two virtual-group leaves: 16 + 20 + 20 bytes, the logical
    // node's group id written as 0.
    CFilter racks;
    racks.SetName("racks");
    auto* any = new CLogicalCondition;
    any->SetOperator(CLogicalCondition::kOr);
    auto* inA = new CVirtualGroupCondition;
    inA->Set(0, site, a);
    auto* inB = new CVirtualGroupCondition;
    inB->Set(0, site, b);
    any->AddChild(inA);
    any->AddChild(inB);
    racks.SetRootCondition(any);
    ASSERT_TRUE(filters.AddFilter(racks, error)) << error;
    const std::string bytes = FileBytes(fw::paths::FiltersDir() + "/racks.fil");
    ASSERT_EQ(bytes.size(), 56u);
    const unsigned char first[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes.substr(0, 16), std::string(reinterpret_cast<const char*>(first), 16));
    EXPECT_EQ(bytes[16], 1);  // wire kind 1: the virtual group

    // One built-in leaf with a two-character pattern: 19 bytes, NUL last.
    CFilter subnet;
    subnet.SetName("short");
    subnet.SetRootCondition(Leaf(1, -13, "10"));
    ASSERT_TRUE(filters.AddFilter(subnet, error)) << error;
    const std::string leaf = FileBytes(fw::paths::FiltersDir() + "/short.fil");
    ASSERT_EQ(leaf.size(), 19u);
    EXPECT_EQ(leaf[0], 2);
    EXPECT_EQ(leaf.substr(16), std::string("10\0", 3));

    CFilter unnamed;
    error.clear();
    EXPECT_FALSE(filters.AddFilter(unnamed, error));
    EXPECT_EQ(error, "New filter is invalid");

    // Another document reads them back and evaluates them on the units.
    CDocument other;
    CFilter read;
    ASSERT_TRUE(other.doc.GetFiltersManager().FindFilter("racks", read));
    CGroupInfoCollection& names = other.doc.GetGroupInfoCollection();
    EXPECT_EQ(read.GetDescription(&names), "(Rack Is A OR Rack Is B)");
    CGroupCollection& groups = other.doc.GetGroupCollection();
    EXPECT_TRUE(read.Evaluate(other.Unit(Gen5()), &groups));
    EXPECT_FALSE(read.Evaluate(other.Unit(Classic()), &groups));
    ASSERT_TRUE(other.doc.GetFiltersManager().FindFilter("short", read));
    EXPECT_EQ(read.GetDescription(&names), "Subnet Is Not 10");

    // Built-in values on real records: product and online state.
    CFilter classicOnline;
    classicOnline.SetName("classic online");
    auto* both = new CLogicalCondition;
    both->SetOperator(CLogicalCondition::kAnd);
    both->AddChild(Leaf(0, -10, "vantrelix vx-4*"));
    both->AddChild(Leaf(1, -12, "Offline"));
    classicOnline.SetRootCondition(both);
    other.doc.GetUnitCollection().GetUnitInfo(other.Unit(Classic()).m_unitNumber, true, true);
    EXPECT_TRUE(classicOnline.Evaluate(other.Unit(Classic()), &groups));
    EXPECT_FALSE(classicOnline.Evaluate(other.Unit(Gen5()), &groups));

    // Set under a new name: exactly one entry of that name afterwards.
    CFilter renamed = racks;
    renamed.SetName("short");
    ASSERT_TRUE(filters.SetFilter(0, renamed, error)) << error;
    std::vector<std::string> list;
    filters.GetFilterNames(list);
    EXPECT_EQ(std::count(list.begin(), list.end(), "short"), 1);
    ASSERT_TRUE(filters.RenameFilter(0, "shorter", error)) << error;
    error.clear();
    EXPECT_FALSE(filters.RenameFilter(0, "", error));
    EXPECT_EQ(error, "Filter is invalid");
    error = "kept";
    EXPECT_FALSE(filters.RenameFilter(static_cast<unsigned>(filters.GetFilterCount()), "x", error));
    EXPECT_EQ(error, "kept");

    list.clear();
    ASSERT_TRUE(d.doc.GetFiltersManager().LoadFilters());
    d.doc.GetFiltersManager().GetFilterNames(list);
    for (size_t i = list.size(); i-- > 0;) {
        ASSERT_TRUE(filters.DeleteFilter(static_cast<unsigned>(i), error)) << error;
    }
    EXPECT_EQ(filters.GetFilterCount(), 0u);
    d.doc.GetGroupInfoCollection().DeleteVirtualGroup(site, error);
}

// A filter past the bounds is refused with its reason on saving; one
// stored before the server kept to them costs that filter only, and the
// document says which and why.
TEST_F(Filters, FiltersPastTheBoundsAreRefusedAndLeftOutWithTheirReason)
{
    CDocument d;
    CFiltersManager& filters = d.doc.GetFiltersManager();
    std::string error;
    CFilter kept;
    kept.SetName("kept");
    kept.SetRootCondition(Leaf(0, -12, "Online"));
    ASSERT_TRUE(filters.AddFilter(kept, error)) << error;
    const unsigned keptAt = static_cast<unsigned>(filters.GetFilterCount() - 1);

    CFilter deep;
    deep.SetName("kept");
    auto* root = new CLogicalCondition;
    root->SetOperator(CLogicalCondition::kAnd);
    CLogicalCondition* end = root;
    for (int level = 2; level <= 256; ++level) {
        auto* next = new CLogicalCondition;
        next->SetOperator(CLogicalCondition::kAnd);
        end->AddChild(next);
        end = next;
    }
    end->AddChild(Leaf(0, -12, "Online"));  // level 257
    deep.SetRootCondition(root);
    const std::string refused = "The filter was not saved: the filter is nested deeper than 256 levels.";
    EXPECT_FALSE(filters.SetFilter(keptAt, deep, error));
    EXPECT_EQ(error, refused);
    deep.SetName("deep");
    error.clear();
    EXPECT_FALSE(filters.AddFilter(deep, error));
    EXPECT_EQ(error, refused);

    CFilter placeholder;
    placeholder.SetName("stored large");
    placeholder.SetRootCondition(Leaf(0, -12, "Online"));
    ASSERT_TRUE(filters.AddFilter(placeholder, error)) << error;
    std::ofstream(fw::paths::FiltersDir() + "/stored large.fil", std::ios::binary | std::ios::trunc)
        << std::string(256 * 1024 + 16, '\0');
    d.recorder.Clear();
    ASSERT_TRUE(filters.LoadFilters());
    CFilter read;
    EXPECT_TRUE(filters.FindFilter("kept", read));
    EXPECT_EQ(read.GetDescription(&d.doc.GetGroupInfoCollection()), "Online status Is Online");
    EXPECT_FALSE(filters.FindFilter("stored large", read));
    EXPECT_FALSE(filters.FindFilter("deep", read));
    EXPECT_EQ(d.recorder.Events(), (std::vector<std::string>{
                                       "error Filters not loaded: 'stored large': the filter is larger than 256 KB."}));

    VxCore::UnitCollectionEx_var module = d.Module();
    module->DeleteFilter("stored large");
    module->DeleteFilter("kept");
}

TEST_F(Hierarchies, RoundTripsThroughTheServer)
{
    CDocument d;
    CHierarchiesManager& hierarchies = d.doc.GetHierarchiesManager();
    std::string error;
    CHierarchy unnamed;
    EXPECT_FALSE(hierarchies.AddHierarchy(unnamed, error));
    EXPECT_EQ(error, "New hierarchy is invalid");

    CHierarchy byType;
    byType.SetName("by type");
    for (long id : {-10L, -12L, -13L}) {
        byType.AddGroup(id);
    }
    CHierarchy flat;
    flat.SetName("flat");
    ASSERT_TRUE(hierarchies.AddHierarchy(byType, error)) << error;
    ASSERT_TRUE(hierarchies.AddHierarchy(flat, error)) << error;

    CDocument other;
    CHierarchy read;
    ASSERT_TRUE(other.doc.GetHierarchiesManager().FindHierarchy("by type", read));
    EXPECT_EQ(read.GetGroupIds(), (std::vector<long>{-10, -12, -13}));
    ASSERT_TRUE(other.doc.GetHierarchiesManager().FindHierarchy("flat", read));
    EXPECT_TRUE(read.GetGroupIds().empty());
    EXPECT_FALSE(other.doc.GetHierarchiesManager().FindHierarchy("none", read));

    // Set under the name of the other one: one entry of that name remains.
    CHierarchy moved = byType;
    moved.SetName("flat");
    moved.MoveGroupUp(-13);
    ASSERT_TRUE(hierarchies.SetHierarchy(0, moved, error)) << error;
    std::vector<std::string> names;
    hierarchies.GetHierarchyNames(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "flat"), 1);
    ASSERT_TRUE(hierarchies.RenameHierarchy(0, "renamed", error)) << error;
    error.clear();
    EXPECT_FALSE(hierarchies.RenameHierarchy(0, "", error));
    EXPECT_EQ(error, "Hierarchy is invalid");

    ASSERT_TRUE(hierarchies.LoadHierarchies());
    const size_t loaded = hierarchies.GetHierarchyCount();
    ASSERT_TRUE(hierarchies.FindHierarchy("renamed", read));
    EXPECT_EQ(read.GetGroupIds(), (std::vector<long>{-10, -13, -12}));
    while (hierarchies.GetHierarchyCount() > 0) {
        ASSERT_TRUE(hierarchies.DeleteHierarchy(0, error)) << error;
    }
    EXPECT_GE(loaded, 1u);
}

TEST_F(Metadata, TheClassicDemoTypeWithoutSipAlgHasEveryOtherClassicGroup)
{
    CDocument d;
    CAbstractionInfoCollection& info = d.doc.GetAbstractionInfoCollection();
    const char* const alg = "IDL:VxCore/SipALG:1.0";
    EXPECT_TRUE(info.IsAbstractionSupported(1, alg));
    EXPECT_FALSE(info.IsAbstractionSupported(3, alg));
    for (const char* key : {"IDL:VxCore/SipServer:1.0", "IDL:VxCore/SipAuthentication:1.0", "IDL:VxCore/SipUA_v2:1.0",
                            "IDL:VxCore/Syslog:1.0"}) {
        EXPECT_TRUE(info.IsAbstractionSupported(3, key)) << key;
    }
}

TEST_F(Metadata, DescriptionsComeOncePerTypeAndEnumerationsTranslate)
{
    CDocument d;
    CAbstractionInfoCollection& info = d.doc.GetAbstractionInfoCollection();
    EXPECT_TRUE(info.IsAbstractionSupported(1, "IDL:VxCore/Syslog:1.0"));

    // Without a server, what is cached still answers; the other type is not
    // known and answers unsupported, and is asked for again later.
    CFleetwarden saved = d.doc.GetSession();
    d.doc.GetSession() = CFleetwarden();
    EXPECT_TRUE(info.IsAbstractionSupported(1, "IDL:VxCore/Port:1.0"));
    EXPECT_FALSE(info.IsAbstractionSupported(1, "IDL:VxCore/HostConfig_gen5:1.0"));
    EXPECT_FALSE(info.IsAbstractionSupported(2, "IDL:VxCore/Syslog:1.0"));
    d.doc.GetSession() = saved;
    EXPECT_TRUE(info.IsAbstractionSupported(2, "IDL:VxCore/Syslog:1.0"));
    EXPECT_FALSE(info.IsAbstractionSupported(2, "IDL:VxCore/Port:1.0"));

    CUnitAbstractionInfo syslog;
    ASSERT_TRUE(info.GetAbstractionInfo(1, "IDL:VxCore/Syslog:1.0", syslog));
    EXPECT_EQ(syslog.GetEnumLabel("lMsgSeverity", 3), "Error");
    EXPECT_EQ(syslog.GetEnumValue("lMsgSeverity", "Debug"), 7);
    EXPECT_EQ(syslog.GetEnumValue("lMsgSeverity", "debug"), -1);
    EXPECT_EQ(syslog.GetEnumLabel("lMsgSeverity", 42), "Unknown enumeration value");
    EXPECT_EQ(syslog.GetEnumLabel("strStaticHost", 0), "Not an enumeration");
    EXPECT_EQ(syslog.GetEnumLabel("lNoSuchMember", 0), "ERROR: Not an item");

    const std::vector<std::string> actions = info.GetUnitActionNames(1, false);
    EXPECT_NE(std::find(actions.begin(), actions.end(), "SaveRunningConfiguration"), actions.end());
    EXPECT_NE(std::find(actions.begin(), actions.end(), "SaveTgxScript"), actions.end());
    const std::vector<std::string> gen5Actions = info.GetUnitActionNames(2, false);
    EXPECT_EQ(std::find(gen5Actions.begin(), gen5Actions.end(), "SaveTgxScript"), gen5Actions.end());
    EXPECT_TRUE(d.doc.GetUnitCollection().IsUnitTypeSupportingAbstraction(2, "ExcludeInMultipleUnitSNMPV3Parametres"));
}

// Two readers of a unit type whose descriptions wait on the server (stopped
// here): the second waits for the first one's load instead of asking again,
// and both get what it loaded.
TEST_F(Metadata, ReadersOfATypeInFlightShareOneLoad)
{
    CDocument d;
    CAbstractionInfoCollection& info = d.doc.GetAbstractionInfoCollection();
    const auto read = [&] {
        return std::async(std::launch::async, [&] { return info.IsAbstractionSupported(2, "IDL:VxCore/Syslog:1.0"); });
    };

    std::future<bool> first;
    std::future<bool> second;
    CStoppedServer server;
    ASSERT_TRUE(server.stopped);
    first = read();
    ASSERT_TRUE(fwtest::Eventually([] { return fwtest::UnreadBytesAt("tcp", World().WardenPort()); }, 30s));
    second = read();
    ASSERT_TRUE(fwtest::Eventually([&] { return info.CountWaitingFor(2) == 1; }, 30s));
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    server.Resume();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(info.CountWaitingFor(2), 0);
}

TEST_F(AbstractionCore, ReadCacheInvalidateWriteAndResultLines)
{
    CDocument d;
    CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
    const CUnitId classic = d.LiveUnit(Classic());
    const CUnitId gen5 = d.LiveUnit(Gen5());
    const CUnitId dead = d.Unit(World().DeadMac());

    // Unsupported and offline units give the default, not loaded.
    EXPECT_EQ(data.GetPort(gen5, 0).GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_EQ(data.GetSyslog(dead).GetLoadState(), CUnitData::kNotLoaded);

    const CSyslog original = data.GetSyslog(classic);
    ASSERT_EQ(original.GetLoadState(), CUnitData::kLoaded);
    EXPECT_EQ(original.GetInfoCollection(), &d.doc.GetAbstractionInfoCollection());

    // Changed behind the cache's back: the cached copy answers until the
    // unit is invalidated.
    CSyslog changed = original;
    changed.GetStruct().strStaticHost = CORBA::string_dup("192.0.2.10");
    CDocument other;
    // A record never read counts as offline: the other document reads it first.
    other.doc.GetUnitCollection().GetUnitInfo(other.Unit(Classic()).m_unitNumber, false, false);
    std::string line;
    ASSERT_TRUE(other.doc.GetAbstractionDataCollection().SetSyslog(other.Unit(Classic()), changed, line)) << line;
    EXPECT_EQ(line, Classic() + " : Success Syslog Config.");
    EXPECT_STREQ(data.GetSyslog(classic).GetStruct().strStaticHost.in(),
                 original.GetStruct().strStaticHost.in());
    data.InvalidateUnit(classic);
    EXPECT_STREQ(data.GetSyslog(classic).GetStruct().strStaticHost.in(), "192.0.2.10");

    // A write invalidates the cached group.
    ASSERT_TRUE(data.SetSyslog(classic, original, line)) << line;
    EXPECT_STREQ(data.GetSyslog(classic).GetStruct().strStaticHost.in(),
                 original.GetStruct().strStaticHost.in());

    struct Case {
        const char* label;
        CUnitId unit;
        bool result;
        std::string line;
    } cases[] = {
        {"supported, online", classic, true, Classic() + " : Success Syslog Config."},
        {"offline", dead, false, World().DeadMac() + " : ERROR - Offline"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data.SetSyslog(c.unit, original, line), c.result) << c.label;
        EXPECT_EQ(line, c.line) << c.label;
    }
    EXPECT_FALSE(data.SetPort(gen5, 0, CPort(), line));
    EXPECT_EQ(line, Gen5() + " : WARNING - Port settings unsupported by unit");

    // Tables: rows counted once, read, written by position.
    ASSERT_EQ(data.GetCodecActivationG711Count(classic), 2);
    const CCodecActivationG711 row = data.GetCodecActivationG711(classic, 1);
    EXPECT_EQ(row.GetLoadState(), CUnitData::kLoaded);
    EXPECT_EQ(data.GetCodecActivationG711(classic, 2).GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_TRUE(data.SetCodecActivationG711(classic, 1, row, line));
    EXPECT_EQ(line, Classic() + " : Success  CodecActivationG711 #2");
}

TEST_F(AbstractionCore, SeveralUnitsActionsConditionsAndLastResult)
{
    CDocument d;
    CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
    const CUnitId classic = d.LiveUnit(Classic());
    const CUnitId gen5 = d.LiveUnit(Gen5());
    const CUnitId dead = d.Unit(World().DeadMac());

    CSyslog value = data.GetSyslog(classic);
    ASSERT_EQ(value.GetLoadState(), CUnitData::kLoaded);
    value.GetStruct().lMsgSeverity = 4;
    d.recorder.Clear();
    data.GetSyslog(gen5);
    std::vector<std::string> lines;
    {
        CProgressEndGuard progress(d.doc.GetProgressSink());
        progress.Start(3);
        EXPECT_FALSE(data.SetSyslogForUnits(classic, {classic, gen5, dead}, value, lines));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{Classic() + " : Success Syslog Config.", Gen5() + " : Success Syslog Config.",
                                               World().DeadMac() + " : ERROR - Offline"}));
    EXPECT_EQ(d.recorder.Events(), (std::vector<std::string>{"start 3", "step", "step", "step", "end"}));
    EXPECT_EQ(data.GetSyslog(gen5).GetStruct().lMsgSeverity, 4);

    // A value without a label cannot be translated for the other type.
    value.GetStruct().lMsgSeverity = 42;
    lines.clear();
    data.SetSyslogForUnits(classic, {gen5}, value, lines);
    EXPECT_EQ(lines, std::vector<std::string>{
                         Gen5() + " : WARNING - Syslog: Unsupported message level (value 42 has no label)"});

    std::string line;
    EXPECT_TRUE(data.ExecuteUnitAction(classic, "SaveRunningConfiguration", line));
    EXPECT_EQ(line, Classic() + " : Success ");
    EXPECT_FALSE(data.ExecuteUnitAction(gen5, "SaveTgxScript", line));
    EXPECT_EQ(line, "Unsupported action.");
    EXPECT_FALSE(data.ExecuteUnitAction(dead, "SaveRunningConfiguration", line));
    EXPECT_EQ(line, World().DeadMac() + " : ERROR - Offline");
    lines.clear();
    EXPECT_TRUE(data.ExecuteUnitActionWithWarnings(classic, "SaveRunningConfiguration", lines));
    EXPECT_EQ(lines, std::vector<std::string>{Classic() + " : Success "});

    EXPECT_TRUE(data.GetSipProtocolCondition(classic).IsTrue());
    EXPECT_EQ(data.GetSipProtocolCondition(classic).GetLoadState(), CUnitData::kLoaded);
    EXPECT_FALSE(data.GetMgcpProtocolCondition(classic).IsTrue());
    EXPECT_EQ(data.GetSipProtocolCondition(gen5).GetLoadState(), CUnitData::kNotLoaded);

    const CLastResult last = data.GetLastResult(classic);
    EXPECT_EQ(last.GetLastResultText(), "Success");
    EXPECT_EQ(data.GetLastResult(dead).GetLastResultText(), "n/a");
}

// Two readers of a group whose read waits on the server (stopped here): the
// second waits for the first one's read instead of asking again, and both
// get what it read; an invalidation meanwhile does not wait for the read,
// and the cache does not keep what it read.
TEST_F(AbstractionCore, ReadersOfAGroupInFlightShareOneRead)
{
    const struct Case {
        const char* name;
        bool invalidate;
        int kept;
    } cases[] = {
        {"kept", false, CUnitData::kLoaded},
        {"invalidated during the read", true, CUnitData::kNotLoaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument d;
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        const CUnitId classic = d.LiveUnit(Classic());
        const CSyslog before = data.GetSyslog(classic);
        ASSERT_EQ(before.GetLoadState(), CUnitData::kLoaded);
        data.InvalidateUnit(classic);
        const auto state = [&] { return data.PeekGroup(classic, CSyslog::Key()); };

        std::future<CSyslog> first;
        std::future<CSyslog> second;
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);
        first = std::async(std::launch::async, [&] { return data.GetSyslog(classic); });
        ASSERT_TRUE(fwtest::Eventually([&] { return state().loadState == CUnitData::kLoading; }, 30s));
        second = std::async(std::launch::async, [&] { return data.GetSyslog(classic); });
        ASSERT_TRUE(fwtest::Eventually([&] { return state().waiting == 1; }, 30s));
        if (c.invalidate) {
            data.InvalidateUnit(classic);
        }
        EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
        server.Resume();
        for (std::future<CSyslog>* reader : {&first, &second}) {
            const CSyslog read = reader->get();
            EXPECT_EQ(read.GetLoadState(), CUnitData::kLoaded);
            EXPECT_STREQ(read.GetStruct().strStaticHost.in(), before.GetStruct().strStaticHost.in());
            EXPECT_EQ(read.GetInfoCollection(), &d.doc.GetAbstractionInfoCollection());
        }
        EXPECT_EQ(state().loadState, c.kept);
    }
}

// The unit's syslog host set back when the scope ends.
struct CSyslogHostRestore {
    CAbstractionDataCollection& data;
    CUnitId unit;
    CSyslog original;
    ~CSyslogHostRestore()
    {
        std::string line;
        EXPECT_TRUE(data.SetSyslog(unit, original, line)) << line;
    }
};

// Syslog's static host on the demo agents.
const char* const kSyslogHostOid = ".1.3.6.1.4.1.4935.20.1.1.6.3.0";

CSyslog WithHost(CSyslog value, const char* host)
{
    value.GetStruct().strStaticHost = CORBA::string_dup(host);
    return value;
}

// A read of a group made while a write of it waits on the stopped agent
// keeps nothing: the write ends it, and the next read asks the unit and gets
// the written value.
TEST_F(AbstractionCore, AReadDuringAWriteOfItsGroupKeepsNothing)
{
    CDocument d;
    CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
    const CUnitId classic = d.LiveUnit(Classic());
    const CSyslogHostRestore restore{data, classic, data.GetSyslog(classic)};
    ASSERT_EQ(restore.original.GetLoadState(), CUnitData::kLoaded);
    const CSyslog written = WithHost(restore.original, "192.0.2.33");
    const auto state = [&] { return data.PeekGroup(classic, CSyslog::Key()).loadState; };

    std::future<bool> write;
    std::future<CSyslog> read;
    CStoppedAgent agent(d.doc.GetUnitCollection(), "classic");
    ASSERT_TRUE(agent.stopped);
    std::string line;
    write = std::async(std::launch::async, [&] { return data.SetSyslog(classic, written, line); });
    ASSERT_TRUE(agent.AwaitMoreThan(0));
    read = std::async(std::launch::async, [&] { return data.GetSyslog(classic); });
    ASSERT_TRUE(fwtest::Eventually([&] { return state() == CUnitData::kLoading; }, 30s));
    agent.Resume();
    EXPECT_TRUE(write.get()) << line;
    EXPECT_EQ(read.get().GetLoadState(), CUnitData::kLoaded);
    EXPECT_EQ(state(), CUnitData::kNotLoaded) << "the cache kept a read made during the write";
    EXPECT_STREQ(data.GetSyslog(classic).GetStruct().strStaticHost.in(), "192.0.2.33");
}

// A plain read of a group has its answer from the unit held at the stopped
// server when the unit's value changes and a fresh read (an Edit's) of the
// group begins: the fresh read asks again instead of joining the older read,
// and the cache keeps what it got, although the older read, with the value
// from before the change, ends first.
TEST_F(AbstractionCore, AFreshReadAsksAgainAndOutlivesTheOlderRead)
{
    CDocument d;
    CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
    const CUnitId classic = d.LiveUnit(Classic());
    const CSyslogHostRestore restore{data, classic, data.GetSyslog(classic)};
    ASSERT_EQ(restore.original.GetLoadState(), CUnitData::kLoaded);
    const std::string before = restore.original.GetStruct().strStaticHost.in();
    data.InvalidateUnit(classic);
    const auto state = [&] { return data.PeekGroup(classic, CSyslog::Key()); };
    const auto atServer = [] { return fwtest::UnreadByteCountAt("tcp", World().WardenPort()); };

    std::future<CSyslog> older;
    std::future<CSyslog> fresh;
    CStoppedAgent agent(d.doc.GetUnitCollection(), "classic");
    ASSERT_TRUE(agent.stopped);
    older = std::async(std::launch::async, [&] { return data.GetSyslog(classic); });
    ASSERT_TRUE(agent.AwaitMoreThan(0));
    CStoppedServer server;
    ASSERT_TRUE(server.stopped);
    agent.Resume();
    ASSERT_TRUE(fwtest::Eventually([&] { return agent.Queued() == 0; }, 30s));
    const fwtest::ToolResult set = fwtest::RunSnmpTool(
        "snmpset", {"-v2c", "-c", "private", agent.agent.Peer(), kSyslogHostOid, "s", "192.0.2.32"});
    ASSERT_EQ(set.status, 0) << set.output;
    const size_t oneRead = atServer();
    fresh = std::async(std::launch::async, [&] {
        CAbstractionDataCollection::CFreshReads freshReads(data, classic);
        return data.GetSyslog(classic);
    });
    const bool begun = fwtest::Eventually([&] { return atServer() > oneRead || state().waiting != 0; }, 30s);
    EXPECT_TRUE(begun && state().waiting == 0) << "the fresh read joined the older one";
    server.Resume();
    EXPECT_EQ(older.get().GetStruct().strStaticHost.in(), before);
    EXPECT_STREQ(fresh.get().GetStruct().strStaticHost.in(), "192.0.2.32");
    EXPECT_EQ(state().loadState, CUnitData::kLoaded);
    EXPECT_STREQ(data.GetSyslog(classic).GetStruct().strStaticHost.in(), "192.0.2.32")
        << "the older read's values were kept";
}

// A table's row count waits on the stopped server when the unit's slot is
// emptied: the count of the unit that takes the slot next is asked anew,
// never answered by the read of the unit that left.
TEST_F(AbstractionCore, ARowCountInFlightEndsWithItsSlot)
{
    const struct Case {
        const char* name;
        std::function<void(CAbstractionDataCollection&, const CUnitId&)> empty;
    } cases[] = {
        {"the unit removed", [](CAbstractionDataCollection& data, const CUnitId& unit) { data.RemoveUnit(unit); }},
        {"every slot reset", [](CAbstractionDataCollection& data, const CUnitId&) {
             data.Reset(0, data.GetUnitSlotCount());
         }},
    };
    const auto atServer = [] { return fwtest::UnreadByteCountAt("tcp", World().WardenPort()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument d;
        CAbstractionDataCollection& data = d.doc.GetAbstractionDataCollection();
        const CUnitId classic = d.LiveUnit(Classic());
        ASSERT_EQ(d.doc.GetUnitCollection().GetFirstUnitNumber(), 0);
        // The group's description is known before the server stops.
        ASSERT_EQ(data.GetCodecActivationG711(classic, 0).GetLoadState(), CUnitData::kLoaded);
        data.Reset(0, data.GetUnitSlotCount());

        std::future<int> left;
        std::future<int> next;
        CStoppedServer server;
        ASSERT_TRUE(server.stopped);
        left = std::async(std::launch::async, [&] { return data.GetCodecActivationG711Count(classic); });
        ASSERT_TRUE(fwtest::Eventually([&] { return atServer() != 0; }, 30s));
        const size_t oneCount = atServer();
        c.empty(data, classic);
        next = std::async(std::launch::async, [&] { return data.GetCodecActivationG711Count(classic); });
        EXPECT_TRUE(fwtest::Eventually([&] { return atServer() > oneCount; }, 30s))
            << "the next unit's count joined the read of the one that left";
        server.Resume();
        EXPECT_EQ(left.get(), 2);
        EXPECT_EQ(next.get(), 2);
    }
}

// The fifth-generation unit stops answering: a write times out, and the
// client's polling pass reports the unit that the server now holds offline,
// while the shell keeps reading on a worker thread.
TEST_F(Polling, AUnitThatStoppedAnsweringIsReportedOffline)
{
    CDocument d;
    CDocument other;
    const CUnitId gen5 = d.Unit(Gen5());
    const CUnitId otherGen5 = other.Unit(Gen5());
    ASSERT_EQ(d.doc.GetUnitCollection().GetUnitInfo(gen5.m_unitNumber, true, true).GetStatusText(), "Online");
    ASSERT_EQ(other.doc.GetUnitCollection().GetUnitInfo(otherGen5.m_unitNumber, true, true).GetStatusText(), "Online");
    const CSyslog value = d.doc.GetAbstractionDataCollection().GetSyslog(gen5);
    ASSERT_EQ(value.GetLoadState(), CUnitData::kLoaded);

    CManualClock clock;
    CCollectionPollingManager polling(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    polling.RegisterDocument(Unowned(d.doc));
    polling.Enable();
    polling.Start();
    clock.AwaitWait(2);

    World().Unit("gen5").Stop();
    std::string line;
    EXPECT_FALSE(other.doc.GetAbstractionDataCollection().SetSyslog(otherGen5, value, line));
    EXPECT_EQ(line, Gen5() + " : ERROR - Timeout (Syslog Config.)");
    EXPECT_FALSE(other.doc.GetUnitCollection().IsUnitPresent(otherGen5.m_unitNumber, true));
    EXPECT_EQ(other.recorder.Updates(), (std::vector<std::pair<int, int>>{{otherGen5.m_unitNumber, 2}}));
    // A live read leaves the server's record offline.
    other.doc.GetUnitCollection().GetUnitInfo(otherGen5.m_unitNumber, true, true);
    EXPECT_TRUE(d.doc.GetUnitCollection().IsUnitPresent(gen5.m_unitNumber, true));

    std::atomic<bool> reading{true};
    std::thread worker([&] {
        const CUnitId classic = d.Unit(Classic());
        while (reading) {
            d.doc.GetAbstractionDataCollection().GetSyslog(classic);
            d.doc.GetGroupCollection().GetBuiltInGroupValue(classic, -12);
            CFilter filter;
            d.doc.GetFiltersManager().FindFilter("none", filter);
        }
    });
    clock.Advance(600);
    clock.AwaitWait(3);
    reading = false;
    worker.join();
    polling.Stop();
    World().Unit("gen5").Start();

    const auto updates = d.recorder.Updates();
    EXPECT_NE(std::find(updates.begin(), updates.end(), std::make_pair(gen5.m_unitNumber, 2)), updates.end());
    EXPECT_FALSE(d.doc.GetUnitCollection().IsUnitPresent(gen5.m_unitNumber, true));
    polling.UnregisterDocument(&d.doc);
}

// A read that fails after a newer read of the same record stored its copy
// leaves that copy alone: the record is the newer read's, not marked to be
// read again. The older read is live and waits at the stopped agent; the
// newer one is answered from the server's stored record while it waits; then
// the server is killed, which ends the older read with its connection lost
// (a server asked to stop would answer it first).
TEST_F(Units, AnOlderReadThatFailsLeavesTheNewerReadsCopy)
{
    CDocument d;
    CUnitCollection& units = d.doc.GetUnitCollection();
    const CUnitId classic = d.Unit(Classic());
    ASSERT_EQ(units.GetUnitInfo(classic.m_unitNumber, false, false).GetFriendlyName(), "classic");
    CStoppedAgent agent(units, "classic");
    ASSERT_TRUE(agent.stopped);
    const size_t before = agent.Queued();
    std::future<bool> older = std::async(std::launch::async, [&units, &classic] {
        try {
            return units.GetUnitInfo(classic.m_unitNumber, true, true).GetLoadState() != CUnitData::kLoaded;
        } catch (CCorbaException* e) {
            e->Delete();
            return true;
        }
    });
    ASSERT_TRUE(agent.AwaitMoreThan(before));
    const CUnitInfo newer = units.GetUnitInfo(classic.m_unitNumber, false, true);
    ASSERT_EQ(newer.GetLoadState(), CUnitData::kLoaded);
    ASSERT_EQ(kill(World().ServerPid(), SIGKILL), 0);
    std::string output;
    World().StopServer(output);
    // Only a guard against hanging.
    ASSERT_EQ(older.wait_for(300s), std::future_status::ready);
    EXPECT_TRUE(older.get()) << "the older read did not fail";
    // Held: given without asking the server, which is gone.
    const CUnitInfo kept = units.GetHeldUnitInfo(classic.m_unitNumber);
    EXPECT_EQ(kept.GetLoadState(), CUnitData::kLoaded) << "the failed read dropped the newer read's copy";
    EXPECT_FALSE(kept.IsLive());
    EXPECT_EQ(kept.GetFriendlyName(), "classic");
    ASSERT_TRUE(World().StartServer(output)) << output;
    // For the agent's preferences to be put back. The first calls after the
    // kill may still go to the dead server's connections.
    EXPECT_TRUE(fwtest::Eventually(
        [&] {
            try {
                return d.doc.GetSession().Reconnect(World().Poa()) && d.doc.Reload();
            } catch (CCorbaException* e) {
                e->Delete();
                return false;
            }
        },
        60s));
}

// Last: the server goes away under a document and comes back.
TEST_F(Session, AKilledServerGivesTheSessionExceptionAndTheNextConnectWorks)
{
    CDocument d;
    const CUnitId classic = d.Unit(Classic());
    // Record and descriptions cached, settings to be read again.
    d.doc.GetUnitCollection().GetUnitInfo(classic.m_unitNumber, true, false);
    ASSERT_EQ(d.doc.GetAbstractionDataCollection().GetSyslog(classic).GetLoadState(),
              CUnitData::kLoaded);
    d.doc.GetAbstractionDataCollection().InvalidateUnit(classic);
    CDocument lost;
    std::string output;
    World().StopServer(output);

    const auto corbaFailure = [](const std::function<void()>& call) {
        try {
            call();
        } catch (CCorbaException* e) {
            const bool system = e->IsSystem();
            e->Delete();
            return system;
        }
        return false;
    };
    EXPECT_TRUE(corbaFailure([&] { d.doc.GetAbstractionDataCollection().GetSyslog(classic); }));
    EXPECT_TRUE(corbaFailure([&] {
        CUnitId unit = classic;
        d.doc.GetUnitCollection().RefreshUnitType(unit);
    }));
    EXPECT_TRUE(corbaFailure([&] { lost.doc.GetUnitCollection().LoadUnits(false); }));
    EXPECT_FALSE(lost.doc.GetUnitCollection().LoadUnits(true));
    EXPECT_EQ(lost.doc.GetUnitCollection().GetUnitSlotCount(), 0);
    std::string error;
    EXPECT_TRUE(corbaFailure([&] { d.doc.GetGroupInfoCollection().AddVirtualGroup("x", error); }));
    EXPECT_FALSE(d.doc.GetFiltersManager().LoadFilters());

    // A polling pass meanwhile ends its document's part and goes on.
    CManualClock clock;
    CCollectionPollingManager polling(fwwait::CSynchronizer::Make()->LoopStarter(), &clock);
    polling.RegisterDocument(Unowned(d.doc));
    polling.Enable();
    polling.Start();
    clock.AwaitWait(2);
    clock.Advance(600);
    clock.AwaitWait(3);
    polling.Stop();
    EXPECT_TRUE(polling.UnregisterDocument(&d.doc));

    ASSERT_TRUE(World().StartServer(output)) << output;
    ASSERT_TRUE(d.doc.GetSession().Reconnect(World().Poa()));
    // The settings group whose read failed is read again, not left loading.
    EXPECT_EQ(d.doc.GetAbstractionDataCollection().GetSyslog(classic).GetLoadState(),
              CUnitData::kLoaded);
    ASSERT_TRUE(d.doc.Reload());
    const CUnitId back = d.Unit(Classic());
    EXPECT_EQ(d.doc.GetAbstractionDataCollection().GetSyslog(back).GetLoadState(),
              CUnitData::kNotLoaded);  // a record not read yet counts as offline
    d.doc.GetUnitCollection().GetUnitInfo(back.m_unitNumber, true, false);
    EXPECT_EQ(d.doc.GetAbstractionDataCollection().GetSyslog(back).GetLoadState(),
              CUnitData::kLoaded);
}

// The ORB keeps the connections of calls made at once; after a restart
// each fails the first call made on it. A new connection's first read of
// the fleet goes past all of them. A server that stops closes them in
// order, and the ORB goes past such a connection by itself; one that is
// killed leaves them for the client to find, and the first request on a
// new reference (the ORB's own locate request) is not made again by it.
TEST_F(Session, TheFleetsFirstReadAfterARestartGoesPastEveryConnectionLeft)
{
    constexpr int kConnections = 4;
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        {
            // Reads made while the server is stopped wait at once, each on a
            // connection of its own.
            CDocument d;
            std::vector<std::future<bool>> reads;
            {
                CStoppedServer server;
                ASSERT_TRUE(server.stopped);
                for (int i = 0; i < kConnections; ++i) {
                    reads.push_back(
                        std::async(std::launch::async, [&d] { return d.doc.GetUnitCollection().LoadUnits(true); }));
                    ASSERT_TRUE(fwtest::Eventually(
                        [i] { return fwtest::SocketsWithUnreadBytesAt("tcp", World().WardenPort()) > i; }, 30s));
                }
            }
            for (auto& read : reads) {
                EXPECT_TRUE(read.get());
            }
            std::string output;
            if (killed) {
                ASSERT_EQ(kill(World().ServerPid(), SIGKILL), 0);
            }
            World().StopServer(output);
            ASSERT_TRUE(World().StartServer(output)) << output;
        }
        CDocument fresh;
        EXPECT_FALSE(fresh.doc.GetUnitCollection().GetUnitIds().empty());
        EXPECT_TRUE(fresh.recorder.Events().empty()) << fresh.recorder.Events().front();
    }
}

}  // namespace
