// The request manager on registered units (MAC check first) and on direct
// targets, against simulated units.
#include <algorithm>
#include <mutex>

#include "server/snmp/SnmpKeyCache.h"
#include "server/snmp/SnmpRequestManager.h"
#include "tests/fixtures/db/PrefRows.h"
#include "tests/fixtures/snmp/SimulatedUnit.h"
#include "tests/fixtures/snmp/UdpRelay.h"
#include "tests/units_snmp/UnitsSnmpSupport.h"

namespace {
constexpr const char* kUnitMac = "02005EA1B2C3";    // what the simulated unit answers
constexpr const char* kOtherMac = "02005EA1B2C4";
using fwtest::kSysName;
using fwtest::kSysDescr;
constexpr const char* kSnmpInPkts = ".1.3.6.1.2.1.11.1.0";

class RequestManagerTest : public UnitsTest {
protected:
    // A unit whose ifTable holds the given interfaces, registered as `mac`.
    void StartUnit(std::vector<fwtest::SnmpUnitInterface> interfaces, const std::string& mac,
                   int32_t configStatus = 0) {
        fwtest::SnmpUnitConfig config;
        config.interfaces = std::move(interfaces);
        m_unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;
        AddDefaultPrefs(m_unit->Port(), "private");
        AddUnitRow(mac, kType, m_unit->Address(), configStatus);
        OpenServer();
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
    }
    void TearDown() override {
        m_manager.reset();
        UnitsTest::TearDown();
    }
    // Messages the unit has received so far (the tool's own GET included).
    long InPackets() { return std::stol(ToolGet(kSnmpInPkts)); }
    CResult ReadSysName(const std::string& mac, CSnmpVariableList& results) {
        return m_manager->GetSnmp({CSnmpVariable(kSysName, 0), CSnmpVariable(kSysDescr, 0)}, results, false, mac);
    }
    std::string ToolGet(const std::string& oid) {
        fwtest::ToolResult r = fwtest::RunSnmpTool(
            "snmpget", {"-On", "-Oqv", "-v2c", "-c", "public", m_unit->Peer(), oid});
        return r.output;
    }

    std::unique_ptr<fwtest::SimulatedUnit> m_unit;
    std::unique_ptr<SnmpRequestManager> m_manager;
};

const std::string kEthernetMac("\x02\x00\x5E\xA1\xB2\xC3", 6);

// An OID as it is encoded in a message: tag, length and sub-identifiers.
std::string EncodedOid(const std::vector<unsigned>& subIds) {
    std::string body(1, static_cast<char>(subIds[0] * 40 + subIds[1]));
    for (size_t i = 2; i < subIds.size(); ++i) {
        std::string digits(1, static_cast<char>(subIds[i] & 0x7F));
        for (unsigned rest = subIds[i] >> 7; rest != 0; rest >>= 7)
            digits.insert(digits.begin(), static_cast<char>(0x80 | (rest & 0x7F)));
        body += digits;
    }
    return std::string{'\x06', static_cast<char>(body.size())} + body;
}

// A relay in front of a unit that can give the unit's answers other names:
// once told, every answered name encoded as `from` leaves as `to` (of the
// same length), the values as the unit sent them.
class CRenamingRelay {
public:
    CRenamingRelay(const std::string& unitAddress, uint16_t unitPort)
        : m_relay(unitAddress, unitPort, nullptr, [this](std::string answer) { return Renamed(std::move(answer)); }) {}
    uint16_t Port() const { return m_relay.Port(); }
    void Rename(const std::string& from, const std::string& to) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_from = from;
        m_to = to;
    }

private:
    std::string Renamed(std::string answer) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_from.empty()) return answer;
        for (size_t at = answer.find(m_from); at != std::string::npos; at = answer.find(m_from, at + m_to.size()))
            answer.replace(at, m_from.size(), m_to);
        return answer;
    }

    std::mutex m_lock;
    std::string m_from;
    std::string m_to;
    fwtest::UdpRelay m_relay;  // last: it stops before what its hook uses goes
};

// Takes the texts it is offered, or refuses them, and counts what it is told.
class CRecordingTaker : public ISnmpValueTaker {
public:
    explicit CRecordingTaker(bool accept = true) : m_accept(accept) {}
    bool Take(size_t count, const char* const* texts) override {
        this->texts.assign(texts, texts + count);
        return m_accept;
    }
    void Keep() override { ++keeps; }

    int keeps = 0;
    std::vector<std::string> texts;

private:
    bool m_accept;
};
} // namespace

TEST_F(RequestManagerTest, MacCheckDecidesBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::vector<fwtest::SnmpUnitInterface> interfaces;
        const char* registeredMac;
        uint32_t number;       // 0: success
        bool onlineAfter;
    };
    const Case cases[] = {
        {"match after a loopback", {{24, std::string("\0\0\0\0\0\0", 6)}, {6, kEthernetMac}}, kUnitMac, 0, true},
        {"another unit answers", {{6, kEthernetMac}}, kOtherMac, 15101, false},
        {"no ethernet interface", {{24, kEthernetMac}}, kUnitMac, 15102, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit(c.interfaces, c.registeredMac);
        // The first read runs the full check; the second carries the check in
        // its own GET once the interface is known. Both decide alike.
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            // Offline before a success, online before a failure: each change is seen.
            ASSERT_EQ(m_registry->SetUnitState(c.registeredMac, c.number != 0), CResult(0));
            CSnmpVariableList results;
            CResult result = ReadSysName(c.registeredMac, results);
            EXPECT_EQ(result.GetNumber(), c.number);
            if (c.number == 0) {
                ASSERT_EQ(results.size(), 2u);
                EXPECT_EQ(results[0].OidRef().str(), kSysName);
                EXPECT_STREQ(results[1].GetValue(), "Simulated unit");
            } else {
                EXPECT_TRUE(results.empty());
            }
            EXPECT_EQ(Entry(c.registeredMac).online, c.onlineAfter);
        }
        // Reachability never goes to the database by itself.
        EXPECT_EQ(Stored(c.registeredMac, "IS_ONLINE"), "1");
        TearDown();
        SetUp();
    }
}

TEST_F(RequestManagerTest, AKnownUnitIsReadInOneExchangeOnAKeptSession) {
    StartUnit({{24, std::string("\0\0\0\0\0\0", 6)}, {6, kEthernetMac}}, kUnitMac);
    CSnmpVariableList results;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    long before = InPackets();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    // Three reads and the second counter read.
    EXPECT_EQ(InPackets() - before, 3 + 1);
    EXPECT_EQ(m_manager->Sessions().OpenSessions(kUnitMac), 1u);

    // A failing variable of the request itself is still the request's error,
    // with the unit proven by the same response.
    EXPECT_EQ(m_manager->GetSnmp({CSnmpVariable(".1.3.6.1.2.1.1.99.0", 0)}, results, false, kUnitMac).GetNumber(),
              15109u);
    EXPECT_TRUE(Entry(kUnitMac).online);

    // A SET checks the two cells with one GET before it.
    before = InPackets();
    ASSERT_EQ(m_manager->SetSnmp({CSnmpVariable(kSysName, kSnmpTypeOctetStr, "kept")}, 0, kUnitMac), CResult(0));
    EXPECT_EQ(InPackets() - before, 2 + 1);
    EXPECT_EQ(ToolGet(kSysName), "\"kept\"\n");
}

// Reads of a unit run on its kept session one after another, whatever the
// last one asked or how it ended: each answers its own variables alone.
TEST_F(RequestManagerTest, ReadsOnAKeptSessionKeepNothingOfTheLastOne) {
    StartUnit({{6, kEthernetMac}}, kUnitMac);
    constexpr const char* kMissing = ".1.3.6.1.2.1.1.99.0";
    struct Read {
        std::vector<const char*> oids;
        uint32_t number;                  // 0: success
        std::vector<const char*> values;  // on success, in the order asked
    };
    const Read reads[] = {
        {{kSysName, kSysDescr}, 0, {"named", "Simulated unit"}},
        {{kMissing}, 15109, {}},
        {{kSysDescr}, 0, {"Simulated unit"}},
        {{kSysDescr, kMissing}, 15109, {}},
        {{kSysDescr, kSysName, kSysDescr}, 0, {"Simulated unit", "named", "Simulated unit"}},
        {{kSysName}, 0, {"named"}},
    };
    // The write runs on the same session, its check through the same request.
    ASSERT_EQ(m_manager->SetSnmp({CSnmpVariable(kSysName, kSnmpTypeOctetStr, "named")}, 0, kUnitMac), CResult(0));
    for (size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE(i);
        CSnmpVariableList asked;
        for (const char* oid : reads[i].oids) asked.emplace_back(oid, 0);
        CSnmpVariableList results;
        EXPECT_EQ(m_manager->GetSnmp(asked, results, false, kUnitMac).GetNumber(), reads[i].number);
        if (reads[i].number != 0) {
            EXPECT_TRUE(results.empty());
            continue;
        }
        ASSERT_EQ(results.size(), reads[i].oids.size());
        for (size_t v = 0; v < results.size(); ++v) {
            EXPECT_EQ(results[v].OidRef().str(), reads[i].oids[v]);
            EXPECT_STREQ(results[v].GetValue(), reads[i].values[v]);
        }
    }
    EXPECT_EQ(m_manager->Sessions().OpenSessions(kUnitMac), 1u);
    EXPECT_TRUE(Entry(kUnitMac).online);
}

TEST_F(RequestManagerTest, AUnitSwappedForAnotherIsCaughtOnTheNextRead) {
    StartUnit({{6, kEthernetMac}}, kUnitMac);
    const CSnmpVariableList asked{CSnmpVariable(kSysName, 0), CSnmpVariable(kSysDescr, 0)};
    CSnmpVariableList results;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    // The unit proven by the same response: the texts taken stand, and no
    // results are made of them.
    CRecordingTaker taken;
    ASSERT_EQ(m_manager->GetSnmp(asked, results, false, kUnitMac, false, -1, nullptr, 0, &taken), CResult(0));
    EXPECT_EQ(taken.keeps, 1);
    EXPECT_EQ(taken.texts, (std::vector<std::string>{ToolGet(kSysName).substr(1, ToolGet(kSysName).size() - 3),
                                                      "Simulated unit"}));
    EXPECT_TRUE(results.empty());

    // Another unit now answers at the same address and port.
    m_unit->Config().interfaces = {{6, std::string("\x02\x00\x5E\xA1\xB2\xC4", 6)}};
    std::string error;
    ASSERT_TRUE(m_unit->Restart(&error)) << error;
    results.clear();
    // Its texts may be offered with the cells, but they are never kept.
    CRecordingTaker other;
    EXPECT_EQ(m_manager->GetSnmp(asked, results, false, kUnitMac, false, -1, nullptr, 0, &other).GetNumber(),
              15101u);
    EXPECT_EQ(other.keeps, 0);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(Entry(kUnitMac).online);
    EXPECT_EQ(m_manager->SetSnmp({CSnmpVariable(kSysName, kSnmpTypeOctetStr, "not here")}, 0, kUnitMac).GetNumber(),
              15101u);
    EXPECT_NE(ToolGet(kSysName), "\"not here\"\n");

    // The unit comes back, its Ethernet interface now second.
    m_unit->Config().interfaces = {{24, std::string("\0\0\0\0\0\0", 6)}, {6, kEthernetMac}};
    ASSERT_TRUE(m_unit->Restart(&error)) << error;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    EXPECT_TRUE(Entry(kUnitMac).online);
    // A taker that refuses leaves the results as ever.
    CRecordingTaker refusing(false);
    ASSERT_EQ(m_manager->GetSnmp(asked, results, false, kUnitMac, false, -1, nullptr, 0, &refusing), CResult(0));
    EXPECT_EQ(refusing.keeps, 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_STREQ(results[1].GetValue(), "Simulated unit");
}

// A read on a kept session proves the unit by the two cells it asks with
// it. An answer carrying the unit's address octets and Ethernet type under
// other names proves nothing: the ifTable is walked again, and it shows no
// address under those names either.
TEST_F(RequestManagerTest, CellsAnsweredUnderOtherNamesDoNotProveTheUnit) {
    const std::vector<unsigned> address{1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1};
    const std::vector<unsigned> type{1, 3, 6, 1, 2, 1, 2, 2, 1, 3, 1};
    auto with = [](std::vector<unsigned> oid, size_t at, unsigned value) {
        oid[at] = value;
        return oid;
    };
    struct Case {
        const char* name;
        std::vector<unsigned> from;
        std::vector<unsigned> to;
    };
    const Case cases[] = {
        {"the address as another column", address, with(address, 9, 7)},
        {"the type as another column", type, with(type, 9, 4)},
        {"the address from another table", address, with(address, 7, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::SnmpUnitConfig config;
        config.interfaces = {{6, kEthernetMac}};
        m_unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;
        CRenamingRelay relay(m_unit->Address(), m_unit->Port());
        ASSERT_NE(relay.Port(), 0);
        AddDefaultPrefs(relay.Port(), "private");
        AddUnitRow(kUnitMac, kType, "127.0.0.1");
        OpenServer();
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
        CSnmpVariableList results;
        ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));

        relay.Rename(EncodedOid(c.from), EncodedOid(c.to));
        results.clear();
        EXPECT_EQ(ReadSysName(kUnitMac, results).GetNumber(), 15102u);
        EXPECT_TRUE(results.empty());
        TearDown();
        SetUp();
    }
}

TEST_F(RequestManagerTest, DeletingAUnitClosesItsSessions) {
    StartUnit({{6, kEthernetMac}}, kUnitMac);
    CSnmpVariableList results;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    ASSERT_TRUE(m_manager->Sessions().Knows(kUnitMac));
    ASSERT_EQ(m_registry->DeleteUnit(kUnitMac), CResult(0));
    EXPECT_FALSE(m_manager->Sessions().Knows(kUnitMac));
    EXPECT_EQ(m_manager->Sessions().OpenSessions(kUnitMac), 0u);
    EXPECT_EQ(ReadSysName(kUnitMac, results).GetCode(), CUnitRegistry::kUnitNotFound);
}

// A unit reached over SNMPv3 with its own preference row.
class RequestManagerV3Test : public RequestManagerTest {
protected:
    static constexpr const char* kUser = "fwoper";
    static constexpr const char* kOldPass = "old-pass-phrase";
    static constexpr const char* kNewPass = "new-pass-phrase";

    void StartV3Unit() {
        fwtest::SnmpUnitConfig config;
        config.users = {{kUser, "SHA", kOldPass, "DES", kOldPass, "fwAdmin"}};
        m_unit = std::make_unique<fwtest::SimulatedUnit>(config);
        std::string error;
        ASSERT_TRUE(m_unit->Start(&error)) << error;
        AddDefaultPrefs(m_unit->Port(), "private");
        AddUnitRow(kUnitMac, kType, m_unit->Address());
        OpenServer();
        m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
        UsePassPhrase(kOldPass);
    }
    void UsePassPhrase(const std::string& pass) {
        CSnmpPrefRecord own = fwtest::UsmPrefRow(m_unit->Port(), kUser, pass, pass, 500, 0);
        ASSERT_EQ(m_registry->SetUnitSnmpPref(kUnitMac, own), CResult(0));
    }
};

TEST_F(RequestManagerV3Test, AChangedPassPhraseIsUsedAtOnce) {
    const size_t keysBefore = CSnmpKeyCache::Instance().Size();
    StartV3Unit();
    CSnmpVariableList results;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    EXPECT_STREQ(results[1].GetValue(), "Simulated unit");
    // Later reads derive nothing and discover nothing.
    const size_t derived = CSnmpKeyCache::Instance().Derivations();
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    EXPECT_EQ(CSnmpKeyCache::Instance().Derivations(), derived);

    // The unit's user now has another pass phrase; so do its preferences.
    m_unit->Config().users.front().authPassPhrase = kNewPass;
    m_unit->Config().users.front().privPassPhrase = kNewPass;
    std::string error;
    ASSERT_TRUE(m_unit->Restart(&error)) << error;
    EXPECT_TRUE(ReadSysName(kUnitMac, results).IsFailure());
    UsePassPhrase(kNewPass);
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    EXPECT_STREQ(results[1].GetValue(), "Simulated unit");
    // Going back to the old one fails at once: nothing of it was kept.
    UsePassPhrase(kOldPass);
    EXPECT_TRUE(ReadSysName(kUnitMac, results).IsFailure());
    UsePassPhrase(kNewPass);
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));

    // Deleting the unit lets go of its session and of the keys it held.
    ASSERT_EQ(m_registry->DeleteUnit(kUnitMac), CResult(0));
    EXPECT_FALSE(m_manager->Sessions().Knows(kUnitMac));
    EXPECT_EQ(CSnmpKeyCache::Instance().Size(), keysBefore);
}

TEST_F(RequestManagerV3Test, AdministrationRunsOnTheSessionThatProvedTheUnit) {
    StartV3Unit();
    CSnmpVariableList results;
    ASSERT_EQ(ReadSysName(kUnitMac, results), CResult(0));
    std::vector<VxCore::CString> groups;
    ASSERT_EQ(m_manager->GetVacmGroupList(kUnitMac, groups), CResult(0));
    EXPECT_NE(std::find(groups.begin(), groups.end(), VxCore::CString("fwAdmin")), groups.end());
    EXPECT_EQ(m_manager->Sessions().OpenSessions(kUnitMac), 1u);

    // The session that changed its own user's key is not kept with the old
    // one; the unit took the change.
    ASSERT_EQ(m_manager->ChangeSnmpUsmAuthPassword(kUnitMac, kUser, kOldPass, kNewPass), CResult(0));
    EXPECT_EQ(m_manager->Sessions().OpenSessions(kUnitMac), 0u);
    EXPECT_TRUE(ReadSysName(kUnitMac, results).IsFailure());
}

TEST_F(RequestManagerTest, UnknownUnitSendsNothing) {
    StartUnit({{6, kEthernetMac}}, kUnitMac);
    CSnmpVariableList results;
    EXPECT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysName, 0)}, results, false, kOtherMac).GetCode(),
              CUnitRegistry::kUnitNotFound);
}

TEST_F(RequestManagerTest, DirectRequestsUseTheUnitTypeAndLeaveTheRegistryAlone) {
    StartUnit({{6, kEthernetMac}}, kUnitMac, 6);
    CSnmpVariableList results;
    ASSERT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysDescr, 0)}, results, true, m_unit->Address(), true, kType),
              CResult(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_STREQ(results[0].GetValue(), "Simulated unit");

    CSnmpPreferences given;
    EXPECT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysDescr, 0)}, results, true, m_unit->Address(), true, kType,
                                 &given, 0)
                  .GetNumber(),
              15112u);
    EXPECT_EQ(m_manager->GetSnmp({CSnmpVariable(kSysDescr, 0)}, results, true, m_unit->Address(), true, 42)
                  .GetCode(),
              CUnitRegistry::kUnitTypeNotFound);

    ASSERT_EQ(m_manager->SetSnmp({CSnmpVariable(kSysName, kSnmpTypeOctetStr, "direct")}, 0, m_unit->Address(),
                                 true, kType),
              CResult(0));
    EXPECT_EQ(ToolGet(kSysName), "\"direct\"\n");
    EXPECT_EQ(Entry(kUnitMac).configStatus, 6);
}

TEST_F(RequestManagerTest, SetMarksAnOperatorChange) {
    struct Case {
        int32_t before;
        bool updateStatus;
        int32_t after;
        const char* stored;
    };
    const Case cases[] = {{6, true, 7, "7"}, {0, true, 8, "8"}, {3, true, 3, "3"}, {6, false, 6, "6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        StartUnit({{6, kEthernetMac}}, kUnitMac, c.before);
        ASSERT_EQ(m_manager->SetSnmp({CSnmpVariable(kSysName, kSnmpTypeOctetStr, "set by mac")}, 0, kUnitMac,
                                     false, -1, c.updateStatus),
                  CResult(0));
        EXPECT_EQ(ToolGet(kSysName), "\"set by mac\"\n");
        EXPECT_EQ(Entry(kUnitMac).configStatus, c.after);
        EXPECT_EQ(Stored(kUnitMac, "CONFIG_STATUS"), c.stored);
        TearDown();
        SetUp();
    }
}

TEST_F(RequestManagerTest, SystemGroupReadAndWrite) {
    StartUnit({{6, kEthernetMac}}, kUnitMac);
    CSnmpUnitRecord unit;
    CSnmpPreferences prefs;
    ASSERT_EQ(m_registry->GetSnmpUnitPref(kUnitMac, unit, prefs), CResult(0));

    ASSERT_EQ(m_manager->SetSnmpSysInfo(m_unit->Address(), kUnitMac, prefs, "gw-7", "rack 2", "noc@example.net"),
              CResult(0));
    EXPECT_EQ(Entry(kUnitMac).configStatus, 8);
    CSnmpSysInfo info;
    ASSERT_EQ(m_manager->GetSystemInfo(m_unit->Address(), kUnitMac, prefs, info), CResult(0));
    EXPECT_STREQ(info.sysName, "gw-7");
    EXPECT_STREQ(info.sysLocation, "rack 2");
    EXPECT_STREQ(info.sysContact, "noc@example.net");
    EXPECT_STREQ(info.sysDescr, "Simulated unit");
    EXPECT_STREQ(info.sysObjectID, ".1.3.6.1.4.1.4935.1.1");
    EXPECT_FALSE(info.sysUpTime.IsEmpty());

    // The unit's kept session knows its interface now: one exchange.
    long before = InPackets();
    ASSERT_EQ(m_manager->GetSystemInfo(m_unit->Address(), kUnitMac, prefs, info), CResult(0));
    EXPECT_EQ(InPackets() - before, 1 + 1);

    // Detection's MAC and system group: the walk the first time, then the
    // address's session knows the interface and one GET brings both.
    for (long exchanges : {-1L, 1L}) {
        VxCore::CString mac;
        CSnmpSysInfo both;
        before = InPackets();
        ASSERT_EQ(m_manager->GetMacAddressAndSystemInfo(m_unit->Address(), prefs, mac, both), CResult(0));
        EXPECT_STREQ(mac, kUnitMac);
        EXPECT_STREQ(both.sysName, "gw-7");
        EXPECT_STREQ(both.sysDescr, "Simulated unit");
        if (exchanges > 0) {
            EXPECT_EQ(InPackets() - before, exchanges + 1);
        }
    }

    CSnmpSysInfo untouched;
    EXPECT_EQ(m_manager->GetSystemInfo(m_unit->Address(), kOtherMac, prefs, untouched).GetNumber(), 15101u);
    EXPECT_TRUE(untouched.sysName.IsEmpty());
    EXPECT_EQ(m_manager->SetSnmpSysInfo(m_unit->Address(), kOtherMac, prefs, "x", "y", "z").GetNumber(), 15101u);
    EXPECT_EQ(ToolGet(kSysName), "\"gw-7\"\n");
}

// Detection reads the address, then the system group; polling reads the
// address again. The unit answering there is registered under another key.
TEST_F(RequestManagerTest, RequestsByAddressReadTheUnitNowThere) {
    StartUnit({{24, std::string("\0\0\0\0\0\0", 6)}, {6, kEthernetMac}}, kOtherMac);
    CSnmpUnitRecord unit;
    CSnmpPreferences prefs;
    ASSERT_EQ(m_registry->GetSnmpUnitPref(kOtherMac, unit, prefs), CResult(0));
    const std::string address = m_unit->Address();
    VxCore::CString mac;
    ASSERT_EQ(m_manager->GetMacAddress(address, prefs, mac), CResult(0));
    EXPECT_STREQ(mac, kUnitMac);

    long before = InPackets();
    CSnmpSysInfo info;
    ASSERT_EQ(m_manager->GetSystemInfo(address, kUnitMac, prefs, info), CResult(0));
    EXPECT_STREQ(info.sysDescr, "Simulated unit");
    mac = "";
    ASSERT_EQ(m_manager->GetMacAddress(address, prefs, mac), CResult(0));
    EXPECT_STREQ(mac, kUnitMac);
    // One GET each, on one kept session.
    EXPECT_EQ(InPackets() - before, 2 + 1);
    EXPECT_EQ(m_manager->Sessions().OpenSessionsByAddress(address), 1u);

    // Another unit at the address: its own address is read, and the system
    // group of the one that left is refused.
    m_unit->Config().interfaces = {{6, std::string("\x02\x00\x5E\xA1\xB2\xC4", 6)}};
    std::string error;
    ASSERT_TRUE(m_unit->Restart(&error)) << error;
    ASSERT_EQ(m_manager->GetMacAddress(address, prefs, mac), CResult(0));
    EXPECT_STREQ(mac, kOtherMac);
    EXPECT_EQ(m_manager->GetSystemInfo(address, kUnitMac, prefs, info).GetNumber(), 15101u);
}

TEST_F(RequestManagerTest, TimeoutMarksOfflineAndKeepsTableOutputs) {
    fwtest::DeadUnit dead;
    AddDefaultPrefs(dead.Port(), "public", 200);
    AddUnitRow(kUnitMac, kType, dead.Address());
    OpenServer();
    m_manager = std::make_unique<SnmpRequestManager>(*m_registry);
    // An address that does not answer keeps nothing.
    CSnmpUnitRecord unit;
    CSnmpPreferences prefs;
    ASSERT_EQ(m_registry->GetSnmpUnitPref(kUnitMac, unit, prefs), CResult(0));
    prefs.retries = 0;
    VxCore::CString mac;
    EXPECT_EQ(m_manager->GetMacAddress(dead.Address(), prefs, mac).GetNumber(), 15096u);
    EXPECT_EQ(m_manager->Sessions().OpenSessionsByAddress(dead.Address()), 0u);
    int32_t rows = -7;
    int32_t columns = -7;
    CSnmpVariableList cells;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m_manager->GetSnmpTable({CSnmpVariable(".1.3.6.1.2.1.2.2.1.2", 0)}, rows, columns, cells, true,
                                      kUnitMac)
                  .GetNumber(),
              15096u);
    // The log says which unit did not answer, and where it was asked.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("SNMP time-out: unit ") + kUnitMac + " at " + dead.Address() + ":" +
                        std::to_string(dead.Port()) + " did not answer"),
              std::string::npos)
        << said;
    EXPECT_EQ(rows, -7);
    EXPECT_EQ(columns, -7);
    EXPECT_FALSE(Entry(kUnitMac).online);
}
