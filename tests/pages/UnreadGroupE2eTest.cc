// A page whose unit leaves some of its groups unanswered: the sections of
// those groups say so, the others draw what was read.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/model/GroupHolders.h"
#include "client/pages/GroupPage.h"
#include "client/session/AbstractionDataCollection.h"
#include "tests/fixtures/demo/DemoMib.h"
#include "tests/pages/AgentWalk.h"
#include "tests/pages/PagesE2eFixture.h"

using namespace fwpages;

namespace {

// Looked for as the whole of a one-cell row, in the form NoBlanks gives it, since the page's lines
// are compared in that form too.
const char* const kUnavailable = "Unavailable: the unit's values could not be read";

// The unit's agent serves none of the named groups' objects while this
// lives (it restarts without them, then with them again).
class CWithoutGroups {
public:
    // Turns the group names into object prefixes through the demo MIB, moves the unit's overrides
    // under those prefixes into m_left, then restarts the agent. Whatever reads the unit must be
    // created after this object, and destroyed before it, to see the groups absent throughout.
    CWithoutGroups(const std::string& unit, const std::vector<std::string>& groups) : m_unit(unit)
    {
        const fwtest::CDemoMib mib = fwtest::CDemoMib::Shipped(FW_SOURCE_DIR);
        std::vector<std::string> prefixes;
        for (const fwtest::SDemoMibMember& member : mib.Members()) {
            for (const std::string& group : groups) {
                // Names must match exactly: naming CorNetFaultManagement leaves
                // CorNetFaultManagementHost alone. A member without an oid is passed over, as it
                // would add a bare "." that identifies no object.
                if (member.structName == group && !member.oid.empty()) {
                    prefixes.push_back(member.oid + ".");
                }
            }
        }
        // No prefix at all means that no name was found in the MIB, and the unit would go on
        // serving everything. The check is an EXPECT because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_FALSE(prefixes.empty());
        auto& overrides = World().Unit(unit).Config().overrides;
        for (auto o = overrides.begin(); o != overrides.end();) {
            bool ofGroup = false;
            for (const std::string& prefix : prefixes) {
                // Searching backwards from position 0 can match at the start alone, so this is a
                // "starts with" test.
                ofGroup = ofGroup || o->oid.rfind(prefix, 0) == 0;
            }
            if (ofGroup) {
                // The copy has to be taken before the erase, which invalidates the element; erase
                // then hands back the next one, so the loop advances itself only in the other
                // branch.
                m_left.push_back(*o);
                o = overrides.erase(o);
            } else {
                ++o;
            }
        }
        EXPECT_FALSE(m_left.empty());
        Restart();
    }
    ~CWithoutGroups()
    {
        // The overrides go back at the end of the list, not at their former places, and the agent
        // is restarted to serve them. This also runs when an ASSERT ends the test early, so later
        // tests find the unit with its groups.
        auto& overrides = World().Unit(m_unit).Config().overrides;
        overrides.insert(overrides.end(), m_left.begin(), m_left.end());
        Restart();
    }

private:
    void Restart()
    {
        std::string error;
        EXPECT_TRUE(World().Unit(m_unit).Restart(&error)) << error;
    }
    std::string m_unit;
    // Overrides taken out of the unit's configuration, held here until the destructor returns
    // them.
    std::vector<fwtest::SnmpOverride> m_left;
};

// The rows under a section heading, up to the next heading of `headings`.
std::vector<std::vector<std::string>> Under(const std::vector<std::vector<std::string>>& lines,
                                            const std::string& heading, const std::set<std::string>& headings)
{
    // Expects `lines` and `headings` already in NoBlanks form; `heading` itself is converted here.
    // The result leaves out the heading row, and is empty when the heading is not on the page or
    // has nothing below it.
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    for (const auto& row : lines) {
        // A one-cell row counts as a heading only if it is in the set, so the "Unavailable"
        // message, also a single cell, stays a row of its section.
        const bool isHeading = row.size() == 1 && headings.count(row[0]) != 0;
        if (isHeading) {
            // A second occurrence of the same heading ends the section as well, which the SIP case
            // below relies on: its section and next heading are the same text.
            if (in) {
                break;
            }
            in = row[0] == NoBlanks(heading);
            continue;
        }
        if (in) {
            rows.push_back(row);
        }
    }
    return rows;
}

} // namespace

TEST(UnreadGroup, ASectionWhoseGroupsCouldNotBeReadSaysSoAndTheOthersDrawTheirValues)
{
    struct Case {
        const char* label;
        int protocol; // the classic unit's signalling protocol, 0 as served
        const char* item;
        std::vector<std::string> absent;
        // Every section heading of the page, in order.
        std::vector<std::string> headings;
        // The sections that say they could not be read; the others draw
        // rows of values.
        std::set<std::string> unavailable;
        // A value the agent serves that a section read draws: the section,
        // the group and member, and the instance (".0", or a table's row).
        const char* section;
        const char* group;
        const char* member;
        const char* instance;
    };
    const std::vector<std::string> administration = {"IP Configuration", "Syslog Daemon", "Fleetwarden", "SNTP Server",
                                                     "Software Download Servers"};
    const std::vector<Case> cases = {
        // The DHCP twin is not needed while the current one is read.
        {"administration, one twin absent", 0, "Administration", {"SyslogDhcp_v2"}, administration, {},
         "Syslog Daemon", "SyslogCurrentIpConfig", "strHost", ".0"},
        {"administration, the syslog daemon absent", 0, "Administration",
         {"Syslog", "SyslogDhcp_v2", "SyslogCurrentIpConfig"}, administration, {"Syslog Daemon"}, "Fleetwarden",
         "FleetwardenConfig", "strStaticFleetwardenHost", ".0"},
        {"call agent", 2, "Mgcp", {"MgcpServer", "MgcpServerCurrentIpConfig", "MgcpServerDhcp_v2"},
         {"Call Agent", "Local configuration", "FQDN configuration", "Endpoint Configuration"}, {"Call Agent"},
         "Local configuration", "MgcpLocalInfo", "lMgcpProtocolPort", ".0"},
        {"fault management", 0, "Fault Management", {"CorNetFaultManagement"},
         {"Traps", "Fault Management Server", "Jitter Buffer Thresholds", "Packet Lost Threshold"}, {"Traps"},
         "Fault Management Server", "CorNetFaultManagementHost", "strFaultManagementHost", ".0"},
        {"H.323", 0, "H.323", {"H323GatekeeperDHCP", "H323GatekeeperCurrentAddress", "H323GatekeeperStaticAddress"},
         {"H.323 Gatekeeper", "Registration Method", "Registration Status", "Aliases", "Direct Gateway Call"},
         {"H.323 Gatekeeper"}, "Registration Status", "H323RegistrationStatus", "strGatekeeperHost", ".1"},
    };
    const fwtest::CDemoMib mib = fwtest::CDemoMib::Shipped(FW_SOURCE_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string oid;
        for (const fwtest::SDemoMibMember& m : mib.Members()) {
            if (m.structName == c.group && m.member == c.member) {
                oid = m.oid + c.instance;
            }
        }
        ASSERT_FALSE(oid.empty());
        // Declared before `without`, so it is destroyed after it: the groups are back before the
        // protocol object goes. With protocol 0 nothing is made and the unit stays as it is.
        std::unique_ptr<CSpeaks> speaks = c.protocol != 0 ? std::make_unique<CSpeaks>("classic", c.protocol) : nullptr;
        const CWithoutGroups without("classic", c.absent);
        // Asked of the agent once it has restarted without the groups, so the expected value is
        // one it still serves in that state.
        const std::string served = NoBlanks(AgentValue("classic", oid.c_str()));
        CPagesFixture f;
        CGroupItem* item = f.GroupItem("classic", c.item);
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        const auto lines = f.PageLines();
        std::set<std::string> headings;
        for (const std::string& heading : c.headings) {
            headings.insert(NoBlanks(heading));
        }
        for (const std::string& heading : c.headings) {
            const auto rows = Under(lines, heading, headings);
            // Stops the test on a missing or empty section, which also keeps rows.front() below
            // valid.
            ASSERT_FALSE(rows.empty()) << heading;
            const bool said = rows.front() == std::vector<std::string>{NoBlanks(kUnavailable)};
            // Checked both ways: with the syslog daemon's three groups absent, "Syslog Daemon"
            // must carry the message and the other four sections must not; with one twin absent,
            // none of the five may.
            EXPECT_EQ(said, c.unavailable.count(heading) != 0) << heading;
            if (said) {
                EXPECT_EQ(rows.size(), 1u) << heading;
            }
        }
        // One cell equal to the served value is enough, whether it follows a label or stands first
        // in its row.
        bool drawn = false;
        for (const auto& row : Under(lines, c.section, headings)) {
            drawn = drawn || std::find(row.begin() + 1, row.end(), served) != row.end() ||
                    (row.size() > 0 && row.front() == served);
        }
        EXPECT_TRUE(drawn) << c.section << " lacks " << served;
        // The case's index, from its address in the vector: the call agent case gives 2. This
        // needs `c` to be a reference, as a copy would lie outside the vector.
        const std::string shot = "pages_unread_group_" + std::to_string(&c - cases.data());
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, shot.c_str());
    }
}

// A value composed from several groups (a user name with the location's
// prefix, the gatekeeper's mode) says "n/a" alone where a group it comes
// from could not be read, at the page's first read.
TEST(UnreadGroup, AValueComposedFromAGroupNotReadSaysNotAvailableAloneAtOnce)
{
    struct Case {
        const char* label;
        const char* item;
        std::vector<std::string> absent;
        const char* section;
        const char* next; // the heading after it
        // The section's rows as the page draws them, from what the
        // unit's other groups hold.
        std::function<std::vector<std::vector<std::string>>(CAbstractionDataCollection&, const CUnitId&)> rows;
    };
    const Case cases[] = {
        {"SIP, the location absent", "Sip", {"SipTelephonyLocation"}, "Sip User Agent Configuration",
         "Sip User Agent Configuration",
         [](CAbstractionDataCollection& data, const CUnitId& unit) {
             std::vector<std::vector<std::string>> rows = {{"#", "User Name", "Friendly Name"}};
             bool prefixed = false;
             for (int i = 0; i < data.GetSipUA_v2Count(unit); ++i) {
                 const CSipUA_v2 ua = data.GetSipUA_v2(unit, i);
                 prefixed = prefixed || ua.GetPrefixCcAc();
                 // A prefixed user name becomes exactly "n/a", with no part of the number beside
                 // it, while its friendly name and the unprefixed users keep their values.
                 rows.push_back({std::to_string(i + 1) + "-", ua.GetPrefixCcAc() ? "n/a" : ua.GetUserNameText(),
                                 ua.GetFriendlyNameText()});
             }
             // Without a prefixed user agent the rows would hold no "n/a", and the case would pass
             // without testing it.
             EXPECT_TRUE(prefixed) << "no user name takes the prefix";
             return rows;
         }},
        {"H.323, the DHCP mode absent", "H.323", {"H323GatekeeperDHCP"}, "H.323 Gatekeeper", "Registration Method",
         [](CAbstractionDataCollection& data, const CUnitId& unit) {
             std::vector<std::vector<std::string>> rows = {{"Mode", "n/a"}, {"Gatekeeper", "Current", "Static"}};
             const int current = data.GetH323GatekeeperCurrentAddressCount(unit);
             const int fixed = data.GetH323GatekeeperStaticAddressCount(unit);
             // The longer table sets the number of rows and the shorter one leaves "" in its
             // column: two current addresses and one static give a second row of "2", the current
             // host and "".
             for (int i = 0; i < std::max(current, fixed); ++i) {
                 rows.push_back({std::to_string(i + 1),
                                 i < current ? data.GetH323GatekeeperCurrentAddress(unit, i).GetHostText() : "",
                                 i < fixed ? data.GetH323GatekeeperStaticAddress(unit, i).GetHostText() : ""});
             }
             return rows;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CWithoutGroups without("classic", c.absent);
        std::vector<std::vector<std::string>> expected;
        {
            // This client is closed at the end of the block, before the fixture opens, so the page
            // under test belongs to a document that has not shared its reads.
            CClientDocument reader;
            const CUnitId classic = reader.Unit(Mac("classic"));
            // Read live: a record never read counts as offline.
            reader.doc.GetUnitCollection().GetUnitInfo(classic.m_unitNumber, true, true);
            expected = c.rows(reader.doc.GetAbstractionDataCollection(), classic);
        }
        for (auto& row : expected) {
            // Drops the "" cells, so that a row such as "2", host, "" is compared as "2", host.
            row.erase(std::remove(row.begin(), row.end(), ""), row.end());
        }
        CPagesFixture f;
        CGroupItem* item = f.GroupItem("classic", c.item);
        ASSERT_NE(item, nullptr);
        f.tree->setCurrentItem(item->GetTreeItem());
        const auto lines = f.PageLines();
        const std::set<std::string> headings = {NoBlanks(c.section), NoBlanks(c.next)};
        // Compares the whole section, so an extra, missing or reordered row fails as well as a
        // wrong cell.
        EXPECT_EQ(Under(lines, c.section, headings), NoBlanks(expected));
        const std::string shot = "pages_unread_composed_" + std::to_string(&c - cases);
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, shot.c_str());
    }
}
