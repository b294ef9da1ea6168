// Every settings group of the access layer against the real server: reads,
// row counts, writes checked on the simulated unit, cache state, the
// translated multi-unit writes and the failures.
#include <gtest/gtest.h>

#include <omniORB4/CORBA.h>
#include <omniORB4/dynAny.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "client/access/AccessPattern.h"
#include "client/session/FleetwardenClientDoc.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/fixtures/snmp/DemoUnit.h"

namespace {

using C = CAbstractionDataCollection;

// Registered during static initialisation, so the environment's set-up runs before the first test.
// Google Test owns the object and deletes it; nothing here may delete it through this pointer.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CE2eServerEnvironment);

CE2eWorld& World()
{
    return CE2eServerEnvironment::World();
}

// A logged-in document whose demo units' records were read (so they count
// as online).
struct CDocument : CClientDocument {
    CDocument()
    {
        for (const char* type : {"classic", "gen5"}) {
            doc.GetUnitCollection().GetUnitInfo(Unit(World().Mac(type)).m_unitNumber, true, true);
        }
    }
    C& Data() { return doc.GetAbstractionDataCollection(); }
};

// The fixture keeps no state of its own: each test builds its own CDocument, and what tests share
// is the server and the demo units in World(). Tests that write a changed setting therefore keep
// the original value to write back, and the tests that stop an agent or the server have to stay at
// the end.
class Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A separate session probes the server before each test. Login is tried only after Connect
        // has succeeded, and a failed assertion here keeps the test body from running.
        CFleetwarden session;
        ASSERT_TRUE(session.Connect("127.0.0.1", World().WardenPort()) &&
                    session.Login(World().User().c_str(), World().Password().c_str(), World().Poa()));
        VxCore::UnitCollectionEx_var module = session.GetUnitCollectionEx();
        // A server without the module makes the tests count as skipped rather than failed, because
        // GTEST_SKIP in SetUp also keeps the body from running.
        if (CORBA::is_nil(module)) {
            GTEST_SKIP() << "the server offers no UnitCollectionEx module";
        }
    }
};

// The unit's settings as its agent serves them: OID -> value.
std::map<std::string, std::string> Walk(const std::string& type)
{
    // Asks the agent directly, past the server and the document's cache, so the result shows what
    // the unit really holds. -On prints numeric OIDs and -Oq leaves out the equals sign and the
    // type, which gives lines of the form "OID value".
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpwalk", {"-v2c", "-c", "public", "-On", "-Oq", World().Unit(type).Peer(), ".1.3.6.1.4.1.4935.20.1"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first blank only, so a value that has blanks itself stays whole. A line
        // without a blank is dropped.
        const size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            values[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    return values;
}

// Lists the new values in the key order of the map, that is, by OID text. An OID that is new in
// `after` counts as changed, while one that vanished is not reported. With before {a:1, b:2} and
// after {a:1, b:3, c:4} the result is {3, 4}.
std::vector<std::string> ChangedValues(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& entry : after) {
        auto it = before.find(entry.first);
        if (it == before.end() || it->second != entry.second) {
            changed.push_back(entry.second);
        }
    }
    return changed;
}

DynamicAny::DynAnyFactory_ptr DynFactory()
{
    // The inner Object_var owns the reference that resolve_initial_references returns and releases
    // it once the narrowing is done. The static _var keeps the factory for later calls, so the
    // pointer handed out is borrowed.
    static DynamicAny::DynAnyFactory_var factory = DynamicAny::DynAnyFactory::_narrow(
        CORBA::Object_var(World().Orb()->resolve_initial_references("DynAnyFactory")));
    return factory.in();
}

// The demo agents serve members named "Current..." or "...Status" read-only.
bool Writable(const std::string& member)
{
    // "Current" rules a member out wherever it stands, "Status" only at the end: a name such as
    // lLinkStatus is read-only, lStatusMode is writable. The size test comes first because size()
    // - 6 would wrap round for a shorter name and compare would throw.
    const std::string status = "Status";
    return member.find("Current") == std::string::npos &&
           (member.size() < status.size() || member.compare(member.size() - status.size(), status.size(), status) != 0);
}

// The structure with its last writable string member set to "fw17-test",
// or (without one) its last writable integer member's low bit flipped; the
// text the agent then serves in `served`.
template <class S>
S Mutated(const S& value, std::string& served)
{
    // Going through a dynamic any lets one template change any settings structure without naming
    // its members. The choice of member is made at run time from the names and kinds found in the
    // structure.
    CORBA::Any any;
    any <<= value;
    DynamicAny::DynAny_var dyn = DynFactory()->create_dyn_any(any);
    DynamicAny::DynStruct_var fields = DynamicAny::DynStruct::_narrow(dyn);
    const CORBA::ULong count = fields->component_count();
    long chosenString = -1;
    long chosenNumber = -1;
    // The scan runs to the end and overwrites earlier finds, so the last match of each sort wins.
    // Booleans count as numbers here; members of other kinds, such as nested structures or
    // doubles, are passed over.
    for (CORBA::ULong i = 0; i < count; ++i) {
        fields->seek(static_cast<CORBA::Long>(i));
        CORBA::String_var name = fields->current_member_name();
        if (!Writable(name.in())) continue;
        const CORBA::TCKind kind = fields->current_member_kind();
        if (kind == CORBA::tk_string) chosenString = static_cast<long>(i);
        if (kind == CORBA::tk_long || kind == CORBA::tk_short || kind == CORBA::tk_ushort || kind == CORBA::tk_ulong ||
            kind == CORBA::tk_boolean)
            chosenNumber = static_cast<long>(i);
    }
    // A string wins over a number even if the number comes later. With members string, long,
    // string, long, all writable, chosenString is 2 and chosenNumber is 3, so member 2 is changed.
    const long chosen = chosenString >= 0 ? chosenString : chosenNumber;
    EXPECT_GE(chosen, 0) << "nothing to change";
    fields->seek(static_cast<CORBA::Long>(chosen));
    // The component belongs to the structure it came from: inserting into it changes the
    // structure, which is why dyn->to_any() below already has the new value. It is not destroyed
    // separately, because destroying dyn ends it too.
    DynamicAny::DynAny_var member = fields->current_component();
    switch (fields->current_member_kind()) {
    case CORBA::tk_string:
        member->insert_string("fw17-test");
        // The expected text has the quotes in it because Walk keeps strings as the tool prints
        // them, quotes included.
        served = "\"fw17-test\"";
        break;
    case CORBA::tk_long: {
        // Flipping the low bit gives a value that surely differs, lies one away and fits the type:
        // 4 becomes 5 and 5 becomes 4. Adding 1 could overflow at the top of the range.
        const CORBA::Long v = member->get_long() ^ 1;
        member->insert_long(v);
        served = std::to_string(v);
        break;
    }
    case CORBA::tk_short: {
        // The operator promotes the short to int, so the result is cast back before it is inserted
        // as a short.
        const CORBA::Short v = static_cast<CORBA::Short>(member->get_short() ^ 1);
        member->insert_short(v);
        served = std::to_string(v);
        break;
    }
    case CORBA::tk_ushort: {
        const CORBA::UShort v = static_cast<CORBA::UShort>(member->get_ushort() ^ 1);
        member->insert_ushort(v);
        served = std::to_string(v);
        break;
    }
    case CORBA::tk_ulong: {
        const CORBA::ULong v = member->get_ulong() ^ 1u;
        member->insert_ulong(v);
        served = std::to_string(v);
        break;
    }
    // The scan picks no other kinds than the cases above and boolean, so a chosen member that
    // lands here is a boolean. The agent serves it as the number 1 or 0, not as a word.
    default: {
        const bool v = !member->get_boolean();
        member->insert_boolean(v);
        served = v ? "1" : "0";
        break;
    }
    }
    // to_any returns a copy of the whole structure, so dyn can be destroyed before the value is
    // taken out.
    CORBA::Any_var changed = dyn->to_any();
    dyn->destroy();
    // The extraction makes `out` point into memory that `changed` owns, so the structure is
    // returned by value. If the type does not match, the expectation fails and the caller gets the
    // unchanged value instead of a null dereference.
    const S* out = nullptr;
    EXPECT_TRUE(changed.in() >>= out);
    return out != nullptr ? *out : value;
}

// Which demo unit types serve a group, and how many rows it has there. One row count stands for
// both types; the scalar cases ignore it.
struct CServed {
    bool classic = false;
    bool gen5 = false;
    int rows = 0;
};

std::map<std::string, CServed> ServedGroups()
{
    std::map<std::string, CServed> served;
// Each line of the included list becomes one map entry. FW_DEMO_STRUCT(X, 1, 0, 4) would store
// {true, false, 4} under "IDL:VxCore/X:1.0". The key has to match what the holder class returns
// from Key(), as that is how the main test finds the entry.
#define FW_DEMO_STRUCT(N, CL, G5, ROWS) served[std::string("IDL:VxCore/") + #N + ":1.0"] = {(CL) != 0, (G5) != 0, ROWS};
#include "data/demo/DemoStructs.inc"
#undef FW_DEMO_STRUCT
    return served;
}

// Hides the holder type of a group, so that one loop can run scalar and table groups alike. Name()
// labels the failures, while Key() is looked up in the map from ServedGroups().
class IGroupCase {
public:
    virtual ~IGroupCase() = default;
    virtual const char* Name() const = 0;
    virtual const char* Key() const = 0;
    // Reads (and, when writable, writes, checks and restores) the group on
    // a unit of a type that serves it.
    virtual void Served(CDocument& d, const std::string& type, int rows) = 0;
    // A unit whose type lacks the group.
    virtual void Unserved(CDocument& d, const std::string& type) = 0;
};

// Writes `changed` with `write`, checks that the agent now serves the new
// text, then writes `original` back and checks that it serves what it did.
void WriteAndRestore(const std::string& type, const std::string& mac, const std::string& served,
                     const std::function<bool(std::string&)>& writeChanged,
                     const std::function<bool(std::string&)>& writeOriginal, const std::string& lineEnd)
{
    // The state before the write comes from the agent itself, so a value the document merely
    // remembers cannot make the check pass. It is used twice: to find what the write changed and
    // to prove that the restore was complete.
    const auto before = Walk(type);
    std::string line;
    ASSERT_TRUE(writeChanged(line)) << line;
    // rfind with position 0 can match only at the very start, which makes this a prefix test: the
    // line has to open with the unit's MAC address and the word for success.
    EXPECT_EQ(line.rfind(mac + " : Success ", 0), 0u) << line;
    EXPECT_GE(line.size(), lineEnd.size());
    // Compares the end of the line with lineEnd. std::min keeps the start position from wrapping
    // when the line is the shorter of the two. Scalar groups pass an empty lineEnd, for which the
    // check holds with any line.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), lineEnd.size())), lineEnd) << line;
    const auto changed = ChangedValues(before, Walk(type));
    // The list must have exactly one entry. A write that also altered a second OID would fail here
    // even if the intended member had arrived correctly.
    EXPECT_EQ(changed, std::vector<std::string>{served});
    ASSERT_TRUE(writeOriginal(line)) << line;
    // Compares all OIDs, not just the changed one, so side effects of either write show up as
    // well.
    EXPECT_EQ(Walk(type), before);
}

// Test case for a group with one value per unit. It works on pointers to the collection's getter
// and setter, so the same checks serve each holder class; a null setter marks a read-only group
// and ends both checks after the reading part.
template <class H>
class CScalarCase : public IGroupCase {
public:
    CScalarCase(const char* name, H (C::*get)(const CUnitId&), bool (C::*set)(const CUnitId&, const H&, std::string&))
        : m_name(name), m_get(get), m_set(set)
    {
    }
    const char* Name() const override { return m_name; }
    const char* Key() const override { return H::Key(); }
    void Served(CDocument& d, const std::string& type, int) override
    {
        const CUnitId unit = d.Unit(World().Mac(type));
        const H value = (d.Data().*m_get)(unit);
        ASSERT_EQ(value.GetLoadState(), CUnitData::kLoaded);
        // Compares addresses: the holder has to refer to this document's own info collection, not
        // to an equal one elsewhere.
        EXPECT_EQ(value.GetInfoCollection(), &d.doc.GetAbstractionInfoCollection());
        if (m_set == nullptr) return;
        std::string served;
        H changed = value;
        // Only the copy is altered. `value` stays as it was read, because it is what the second
        // write puts back on the unit.
        changed.GetStruct() = Mutated(value.GetStruct(), served);
        WriteAndRestore(
            type, unit.GetMacAddress(), served, [&](std::string& line) { return (d.Data().*m_set)(unit, changed, line); },
            [&](std::string& line) { return (d.Data().*m_set)(unit, value, line); }, "");
        // The write dropped the cached copy: the next read asks the unit.
        const H again = (d.Data().*m_get)(unit);
        EXPECT_EQ(again.GetLoadState(), CUnitData::kLoaded);
    }
    void Unserved(CDocument& d, const std::string& type) override
    {
        const CUnitId unit = d.Unit(World().Mac(type));
        EXPECT_EQ((d.Data().*m_get)(unit).GetLoadState(), CUnitData::kNotLoaded);
        if (m_set == nullptr) return;
        std::string line;
        // The type lacks the group, so there is no value of the unit's own to send. The default
        // holder stands in, and the refusal is what counts.
        EXPECT_FALSE((d.Data().*m_set)(unit, H::Default(), line));
        // A few groups report it as an error, some as "not supported".
        EXPECT_TRUE(line.rfind(unit.GetMacAddress() + " : WARNING - ", 0) == 0 ||
                    line.rfind(unit.GetMacAddress() + " : ERROR - ", 0) == 0)
            << line;
        // The fragment is common to "unsupported", "not supported" and "Unsupporteded", so the
        // check holds for the different wordings the groups use.
        EXPECT_NE(line.find("upported"), std::string::npos) << line;
    }

private:
    const char* m_name;
    H (C::*m_get)(const CUnitId&);
    // Null for read-only groups; both checks test it before they call through it.
    bool (C::*m_set)(const CUnitId&, const H&, std::string&);
};

// Test case for a group with numbered rows. Rows are counted from 0 in calls but from 1 in result
// lines. As in the scalar case, a null setter marks a read-only group and ends the check after the
// reads.
template <class H>
class CTableCase : public IGroupCase {
public:
    CTableCase(const char* name, int (C::*count)(const CUnitId&), H (C::*get)(const CUnitId&, int),
               bool (C::*set)(const CUnitId&, int, const H&, std::string&))
        : m_name(name), m_count(count), m_get(get), m_set(set)
    {
    }
    const char* Name() const override { return m_name; }
    const char* Key() const override { return H::Key(); }
    void Served(CDocument& d, const std::string& type, int rows) override
    {
        const CUnitId unit = d.Unit(World().Mac(type));
        // An assertion rather than an expectation, because the loop and the choice of the last row
        // below rely on `rows` being the real count.
        ASSERT_EQ((d.Data().*m_count)(unit), rows);
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ((d.Data().*m_get)(unit, row).GetLoadState(), CUnitData::kLoaded) << "row " << row;
        }
        // The first index past the end and a negative one both have to give an unloaded holder
        // instead of failing. For 4 rows, these are the indexes 4 and -1.
        EXPECT_EQ((d.Data().*m_get)(unit, rows).GetLoadState(), CUnitData::kNotLoaded);
        EXPECT_EQ((d.Data().*m_get)(unit, -1).GetLoadState(), CUnitData::kNotLoaded);
        if (m_set == nullptr) return;
        // The last row is the one written. With 4 rows it has index 3, and its result line must
        // end in "#4", the text built from `rows` below. A writable table therefore needs at least
        // one row.
        const int row = rows - 1;
        const H value = (d.Data().*m_get)(unit, row);
        std::string served;
        H changed = value;
        changed.GetStruct() = Mutated(value.GetStruct(), served);
        WriteAndRestore(
            type, unit.GetMacAddress(), served,
            [&](std::string& line) { return (d.Data().*m_set)(unit, row, changed, line); },
            [&](std::string& line) { return (d.Data().*m_set)(unit, row, value, line); },
            "#" + std::to_string(rows));
        std::string line;
        EXPECT_FALSE((d.Data().*m_set)(unit, -1, value, line));
        // Unlike the success lines, this message repeats the index as it was passed, without
        // adding 1.
        EXPECT_EQ(line, unit.GetMacAddress() + " : ERROR - Invalid row -1");
    }
    void Unserved(CDocument& d, const std::string& type) override
    {
        const CUnitId unit = d.Unit(World().Mac(type));
        // The row count of a missing group is 0, not an error, so a loop over the rows simply does
        // nothing.
        EXPECT_EQ((d.Data().*m_count)(unit), 0);
        EXPECT_EQ((d.Data().*m_get)(unit, 0).GetLoadState(), CUnitData::kNotLoaded);
    }

private:
    const char* m_name;
    int (C::*m_count)(const CUnitId&);
    H (C::*m_get)(const CUnitId&, int);
    bool (C::*m_set)(const CUnitId&, int, const H&, std::string&);
};

std::vector<std::unique_ptr<IGroupCase>> GroupCases()
{
    std::vector<std::unique_ptr<IGroupCase>> cases;
// The included list is expanded into one case per group, with the method names pasted together
// from N. FW_SCALAR_RW(CSyslog, Syslog) yields a CScalarCase<CSyslog> named "Syslog" with
// &C::GetSyslog and &C::SetSyslog.
#define FW_SCALAR_RW(H, N) cases.push_back(std::make_unique<CScalarCase<H>>(#N, &C::Get##N, &C::Set##N));
#define FW_SCALAR_RO(H, N) cases.push_back(std::make_unique<CScalarCase<H>>(#N, &C::Get##N, nullptr));
// Tables need a third method: for N = Port these are GetPortCount, GetPort and SetPort. A group
// whose methods do not follow this naming fails to compile here.
#define FW_TABLE_RW(H, N) cases.push_back(std::make_unique<CTableCase<H>>(#N, &C::Get##N##Count, &C::Get##N, &C::Set##N));
#define FW_TABLE_RO(H, N) cases.push_back(std::make_unique<CTableCase<H>>(#N, &C::Get##N##Count, &C::Get##N, nullptr));
#include "client/access/AccessGroups.inc"
#undef FW_SCALAR_RW
#undef FW_SCALAR_RO
#undef FW_TABLE_RW
#undef FW_TABLE_RO
    return cases;
}

// Packets the unit's agent received, counted by the agent itself.
long AgentPackets(const std::string& type)
{
    // -Oqv prints the bare value with neither OID nor type, so atol can read it directly. Output
    // that does not start with a number would count as 0.
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpget", {"-v2c", "-c", "public", "-On", "-Oqv", World().Unit(type).Peer(), ".1.3.6.1.2.1.11.1.0"});
    EXPECT_EQ(r.status, 0) << r.output;
    return std::atol(r.output.c_str());
}

// Requests that `call` made the unit's agent answer (our own count request
// left out).
long AgentReads(const std::string& type, const std::function<void()>& call)
{
    // The agent counts the request that asks for the counter too. If the first answer is 100 and
    // `call` causes 3 requests, the second answer is 104, and 104 - 100 - 1 gives 3. Anything else
    // that talks to the agent in between is counted as well.
    const long before = AgentPackets(type);
    call();
    return AgentPackets(type) - before - 1;
}

std::string Classic()
{
    return World().Mac("classic");
}

std::string Gen5()
{
    return World().Mac("gen5");
}

// Ties the two lists together: the groups the client offers and the groups the demo units serve.
// One document serves all cases, so what a group leaves in the cache is still there when the next
// group runs.
TEST_F(Access, EveryGroupReadsCountsAndWritesOnTheTypesThatServeIt)
{
    CDocument d;
    const auto served = ServedGroups();
    for (const auto& group : GroupCases()) {
        SCOPED_TRACE(group->Name());
        auto it = served.find(group->Key());
        // A group added to the client list without an entry in the demo list stops the test here,
        // so it cannot go unchecked unnoticed.
        ASSERT_NE(it, served.end()) << "no demo unit type serves the group";
        ASSERT_TRUE(it->second.classic || it->second.gen5) << "no demo unit type serves the group";
        for (const char* type : {"classic", "gen5"}) {
            SCOPED_TRACE(type);
            const bool on = std::string(type) == "classic" ? it->second.classic : it->second.gen5;
            if (on) {
                group->Served(d, type, it->second.rows);
            } else {
                // The type that lacks the group is tested as well, so each group is checked on
                // both unit types, one way or the other.
                group->Unserved(d, type);
            }
        }
    }
}

TEST_F(Access, ReadsAreCachedUntilAWriteOfTheGroupOrOfTheGroupItViews)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());

    // The first read has to reach the agent and the second has to be answered from the cache.
    // These counts are the method of the whole test: a number above 0 means the unit was asked, 0
    // means it was not.
    EXPECT_GT(AgentReads("classic", [&] { data.GetSyslog(classic); }), 0);
    EXPECT_EQ(AgentReads("classic", [&] { data.GetSyslog(classic); }), 0);
    std::string line;
    // Writes back the value just read, so the unit's settings stay the same. The write itself is
    // what drops the cached copy, whether or not the value differs.
    ASSERT_TRUE(data.SetSyslog(classic, data.GetSyslog(classic), line)) << line;
    EXPECT_EQ(line, Classic() + " : Success Syslog Config.");
    EXPECT_GT(AgentReads("classic", [&] { data.GetSyslog(classic); }), 0);

    // A write makes the read-only views of its own group read again, and
    // only those.
    struct Case {
        const char* label;
        const char* type;
        // `write` stores a group's present value again, `read` fetches a view, and `reread` tells
        // whether the view must be asked from the unit after that write.
        std::function<void(const CUnitId&)> write;
        std::function<void(const CUnitId&)> read;
        bool reread;
    };
    // The text is taken by reference on purpose. The calls below pass the write and `line` as
    // arguments of one call, whose order of evaluation is not fixed; a copy could be made before
    // the write has filled the line.
    auto ok = [](bool written, const std::string& text) { EXPECT_TRUE(written) << text; };
    // The cases with false matter as much as those with true: they pin down views that keep their
    // cached copy although their names suggest a link to the written group. A change to what a
    // write invalidates has to be reflected here.
    const Case cases[] = {
        {"syslog, current", "classic",
         [&](const CUnitId& u) { ok(data.SetSyslog(u, data.GetSyslog(u), line), line); },
         [&](const CUnitId& u) { data.GetSyslogCurrentIpConfig(u); }, true},
        {"syslog, dhcp", "classic", [&](const CUnitId& u) { ok(data.SetSyslog(u, data.GetSyslog(u), line), line); },
         [&](const CUnitId& u) { data.GetSyslogDhcp_v2(u); }, true},
        {"sntp, dhcp", "classic", [&](const CUnitId& u) { ok(data.SetSntpConfig(u, data.GetSntpConfig(u), line), line); },
         [&](const CUnitId& u) { data.GetSntpConfigDhcp_v2(u); }, true},
        {"ip, current ip", "classic",
         [&](const CUnitId& u) { ok(data.SetUnitIpConfig(u, data.GetUnitIpConfig(u), line), line); },
         [&](const CUnitId& u) { data.GetCurrentIpConfig(u); }, false},
        {"software download, current", "classic",
         [&](const CUnitId& u) { ok(data.SetSoftwareDownload(u, data.GetSoftwareDownload(u), line), line); },
         [&](const CUnitId& u) { data.GetSoftwareDownloadCurrentIpConfig(u); }, true},
        {"schedule, last status", "classic",
         [&](const CUnitId& u) { ok(data.SetSoftwareDownloadConfig(u, data.GetSoftwareDownloadConfig(u), line), line); },
         [&](const CUnitId& u) { data.GetLastSoftwareDownloadStatus(u); }, false},
        {"fetching server, current", "classic",
         [&](const CUnitId& u) {
             ok(data.SetConfigFileFetchingIpConfig(u, data.GetConfigFileFetchingIpConfig(u), line), line);
         },
         [&](const CUnitId& u) { data.GetConfigFileFetchingCurrentIpConfig(u); }, false},
        {"host, current domain", "gen5",
         [&](const CUnitId& u) { ok(data.SetHostConfig_gen5(u, data.GetHostConfig_gen5(u), line), line); },
         [&](const CUnitId& u) { data.GetCurrentDomainConfig_gen5(u); }, true},
        {"ppp, current domain", "gen5",
         [&](const CUnitId& u) { ok(data.SetPppConfig_gen5(u, data.GetPppConfig_gen5(u), line), line); },
         [&](const CUnitId& u) { data.GetCurrentDomainConfig_gen5(u); }, true},
        {"dns source, current domain", "gen5",
         [&](const CUnitId& u) { ok(data.SetDnsSourceConfig_gen5(u, data.GetDnsSourceConfig_gen5(u), line), line); },
         [&](const CUnitId& u) { data.GetCurrentDomainConfig_gen5(u); }, false},
        {"uplink, interface status", "gen5",
         [&](const CUnitId& u) { ok(data.SetUplinkConfig_gen5(u, data.GetUplinkConfig_gen5(u), line), line); },
         [&](const CUnitId& u) { data.GetNetworkInterfacesStatus_gen5(u, 1); }, true},
        {"interface row, interface status", "gen5",
         [&](const CUnitId& u) {
             // Writes row 0 while the case reads status row 1, so the expected 0 requests speak
             // for this pair of rows and not for the status of the written row.
             ok(data.SetNetworkInterfaces_gen5(u, 0, data.GetNetworkInterfaces_gen5(u, 0), line), line);
         },
         [&](const CUnitId& u) { data.GetNetworkInterfacesStatus_gen5(u, 1); }, false},
        {"dns row, current dns", "gen5",
         [&](const CUnitId& u) { ok(data.SetDnsConfig_gen5(u, 1, data.GetDnsConfig_gen5(u, 1), line), line); },
         [&](const CUnitId& u) { data.GetCurrentDnsConfig_gen5(u, 0); }, true},
        {"transfer, installed packs", "gen5",
         [&](const CUnitId& u) { ok(data.SetTransferConfig_gen5(u, data.GetTransferConfig_gen5(u), line), line); },
         [&](const CUnitId& u) { data.GetInstalledFirmwarePacks_gen5(u, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CUnitId unit = std::string(c.type) == "classic" ? classic : gen5;
        // The first read fills the cache and the second proves that it did. Without this, a count
        // above 0 after the write could just mean that the view was not cached to begin with.
        c.read(unit);
        EXPECT_EQ(AgentReads(c.type, [&] { c.read(unit); }), 0);
        c.write(unit);
        // The write stays outside the count, so its own requests cannot be taken for a new read of
        // the view.
        const long reads = AgentReads(c.type, [&] { c.read(unit); });
        if (c.reread) {
            EXPECT_GT(reads, 0);
        } else {
            EXPECT_EQ(reads, 0);
        }
    }

    // A row past the cached ones invalidates nothing, and the agent's
    // refusal comes back as the group's exception line.
    data.GetCurrentDnsConfig_gen5(gen5, 0);
    // Index 2 lies past the unit's rows. The value sent is simply a loaded one from row 0, since
    // the row number is what the agent refuses.
    EXPECT_FALSE(data.SetDnsConfig_gen5(gen5, 2, data.GetDnsConfig_gen5(gen5, 0), line));
    EXPECT_EQ(line.rfind(Gen5() + " : ERROR - WardenException ", 0), 0u) << line;
    // The ending " - DNS #3" is 9 characters long, and index 2 appears as #3 because result lines
    // count from 1.
    EXPECT_EQ(line.substr(line.size() - 9), " - DNS #3") << line;
    EXPECT_EQ(AgentReads("gen5", [&] { data.GetCurrentDnsConfig_gen5(gen5, 0); }), 0);
}

// Reads under fresh reads of a unit ask that unit once per group, on that
// thread only, and leave what they read in the cache.
TEST_F(Access, FreshReadsAskTheUnitOncePerGroupOnTheirThreadOnly)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    struct Case {
        const char* label;
        const char* type;
        std::function<void(const CUnitId&)> read;
    };
    const Case cases[] = {
        {"scalar", "classic", [&](const CUnitId& u) { data.GetStun(u); }},
        {"scalar", "gen5", [&](const CUnitId& u) { data.GetStun(u); }},
        {"table rows", "gen5",
         [&](const CUnitId& u) {
             // The row count is asked again on each pass, so this read covers both the count and
             // the rows. Together they have to be answered from the cache when the case is read a
             // second time.
             for (int row = 0; row < data.GetDnsConfig_gen5Count(u); ++row) {
                 data.GetDnsConfig_gen5(u, row);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.type);
        const bool isClassic = std::string(c.type) == "classic";
        const CUnitId unit = isClassic ? classic : gen5;
        const CUnitId other = isClassic ? gen5 : classic;
        const char* otherType = isClassic ? "gen5" : "classic";
        // Both units are read beforehand, so the zeros further down show that a cached copy was
        // used. For a unit that had not been read yet, they would prove nothing.
        c.read(unit);
        data.GetStun(other);
        ASSERT_EQ(AgentReads(c.type, [&] { c.read(unit); }), 0);
        {
            // Fresh reads last as long as this object lives, so it needs a name: an unnamed
            // temporary would end at the semicolon, before the first read. The inner block ends it
            // ahead of the last check.
            const C::CFreshReads fresh(data, unit);
            EXPECT_EQ(AgentReads(c.type,
                                 [&] {
                                     // Runs before this thread's own fresh read, while the cache
                                     // still has the old copy. The join is inside the counted
                                     // call, so that requests from the other thread would be
                                     // included in the count.
                                     std::thread elsewhere([&] { c.read(unit); });
                                     elsewhere.join();
                                 }),
                      0);
            // The scope is bound to one unit: the same thread still gets the other unit's data
            // from the cache.
            EXPECT_EQ(AgentReads(otherType, [&] { data.GetStun(other); }), 0);
            // The first read in the scope passes over the cached copy and asks the unit; the
            // second is answered without a request, which is the "once per group" of the test.
            EXPECT_GT(AgentReads(c.type, [&] { c.read(unit); }), 0);
            EXPECT_EQ(AgentReads(c.type, [&] { c.read(unit); }), 0);
        }
        // Outside the scope, the copy that the fresh read stored is used, so no new request is
        // needed.
        EXPECT_EQ(AgentReads(c.type, [&] { c.read(unit); }), 0);
    }
}

TEST_F(Access, ResultLinesOfUnsupportedOfflineAndRowWrites)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId dead = d.Unit(World().DeadMac());
    // A copy of classic with another number and MAC address has a unit type that serves the group
    // but is not in the collection. The refusal can therefore not come from the type.
    CUnitId stranger = classic;
    stranger.m_unitNumber = 100000;
    stranger.m_macAddress = "02005EA1EEEE";
    std::string line;
    struct Case {
        const char* label;
        std::function<bool()> write;
        std::string expected;
    };
    const CPort row = data.GetPort(classic, 0);
    // The lines are compared whole, so the two blanks after "Success" in the port line are part of
    // the expected text; index 0 appears as #1. The negative row is reported as passed in.
    const Case cases[] = {
        {"not in the collection", [&] { return data.SetSyslog(stranger, CSyslog(), line); },
         "02005EA1EEEE : WARNING - Syslog settings unsupported by unit"},
        {"offline", [&] { return data.SetSyslog(dead, CSyslog(), line); }, World().DeadMac() + " : ERROR - Offline"},
        {"type without the group", [&] { return data.SetHostConfig_gen5(classic, CHostConfig_gen5(), line); },
         Classic() + " : WARNING - Host settings unsupported by unit"},
        {"port row", [&] { return data.SetPort(classic, 0, row, line); }, Classic() + " : Success  Port #1"},
        {"negative row", [&] { return data.SetPort(classic, -2, row, line); }, Classic() + " : ERROR - Invalid row -2"},
    };
    for (const Case& c : cases) {
        // The return value is left aside here because the text is what each case describes. Two
        // writes after the loop check it, once for success and once for failure.
        c.write();
        EXPECT_EQ(line, c.expected) << c.label;
    }
    EXPECT_TRUE(data.SetPort(classic, 0, row, line));
    EXPECT_FALSE(data.SetSyslog(dead, CSyslog(), line));
}

TEST_F(Access, SeveralUnitsTranslateByLabelAndSucceedOnlyWhenAllWereWritten)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    const CSyslog classicOriginal = data.GetSyslog(classic);
    ASSERT_EQ(classicOriginal.GetLoadState(), CUnitData::kLoaded);
    // gen5's descriptions were never asked for: the translation asks.
    CSyslog value = classicOriginal;
    // The labels tie the two types together: the number is looked up as a label for the source's
    // type, and the target gets its own number for that label. Here the value read back from gen5
    // is 5 again, with the label "Notice".
    value.GetStruct().lMsgSeverity = 5;
    std::vector<std::string> lines;
    EXPECT_TRUE(data.SetSyslogForUnits(classic, {classic, gen5}, value, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{Classic() + " : Success Syslog Config.",
                                               Gen5() + " : Success Syslog Config."}));
    // The recorder counts progress steps: one per target for a scalar group, so 2 for two units.
    EXPECT_EQ(d.recorder.Steps(), 2);
    EXPECT_EQ(data.GetSyslog(gen5).GetStruct().lMsgSeverity, 5);
    EXPECT_EQ(data.GetSyslog(gen5).GetMsgSeverityText(gen5.m_unitType), "Notice");

    // A value without a label reaches no unit of another type.
    const auto gen5Before = Walk("gen5");
    value.GetStruct().lMsgSeverity = 42;
    lines.clear();
    d.recorder.Clear();
    // gen5 comes first on purpose: its refusal must not keep classic from being written. classic
    // has the source's type, so 42 goes to it untranslated, while the overall result is false
    // because one target failed.
    EXPECT_FALSE(data.SetSyslogForUnits(classic, {gen5, classic}, value, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Gen5() + " : WARNING - Syslog: Unsupported message level (value 42 has no label)",
                         Classic() + " : Success Syslog Config."}));
    EXPECT_EQ(d.recorder.Steps(), 2);
    EXPECT_EQ(Walk("gen5"), gen5Before);
    EXPECT_EQ(data.GetSyslog(classic).GetMsgSeverityText(classic.m_unitType), "Unknown (42)");

    // And back from the fifth generation.
    lines.clear();
    // gen5 still has the 5 from the first write, whereas classic was set to 42 in between. Reading
    // 5 on classic again therefore shows that this call wrote it.
    CSyslog fromGen5 = data.GetSyslog(gen5);
    EXPECT_TRUE(data.SetSyslogForUnits(gen5, {classic}, fromGen5, lines)) << lines.front();
    EXPECT_EQ(data.GetSyslog(classic).GetStruct().lMsgSeverity, 5);
    lines.clear();
    // An empty target list counts as failure, not as success with nothing to do.
    EXPECT_FALSE(data.SetSyslogForUnits(classic, {}, classicOriginal, lines));
    EXPECT_TRUE(data.SetSyslogForUnits(classic, {classic}, classicOriginal, lines));

    // A table group the other type lacks: one line, a step per given row.
    std::vector<CPort> rows;
    for (int i = 0; i < data.GetPortCount(classic); ++i) rows.push_back(data.GetPort(classic, i));
    ASSERT_EQ(rows.size(), 4u);
    lines.clear();
    d.recorder.Clear();
    data.SetPortForUnits(classic, {gen5, classic}, rows, lines);
    // One line for gen5, which lacks the group, and one for each of classic's 4 rows make 5. The
    // entries follow the order of the targets, so index 4 is classic's last row.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], Gen5() + " : WARNING - Port settings unsupported by unit");
    EXPECT_EQ(lines[4], Classic() + " : Success  Port #4");
    // Progress counts 2 targets times 4 rows, including the rows that gen5 never received, so a
    // progress display still reaches its end.
    EXPECT_EQ(d.recorder.Steps(), 8);

    // A table group of both types: each row translated on its own, rows
    // past the target's count reported once, one step per given row.
    const int count = data.GetPort_v2Count(gen5);
    ASSERT_EQ(count, 4);
    std::vector<CPort_v2> gen5Rows;
    for (int i = 0; i < count; ++i) gen5Rows.push_back(data.GetPort_v2(gen5, i));
    std::vector<CPort_v2> given;
    for (int i = 0; i < count; ++i) given.push_back(data.GetPort_v2(classic, i));
    // Two further rows make 6, two more than the target has, so that the message about surplus
    // rows names a range.
    given.push_back(given[0]);
    given.push_back(given[0]);
    // Two members of the second row have no label. Only the codec shows up in the result, so
    // translation of a row stops at the first member that fails.
    given[1].GetStruct().lVoicePreferredCodec = 99;
    given[1].GetStruct().lSilenceSuppression = 98;
    given[2].GetStruct().lVoicePreferredCodec = 4;
    lines.clear();
    d.recorder.Clear();
    data.SetPort_v2ForUnits(classic, {gen5}, given, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Gen5() + " : Success  Port_v2 #1",
                         Gen5() + " : WARNING - Port: Unsupported Codec (value 99 has no label)",
                         Gen5() + " : Success  Port_v2 #3", Gen5() + " : Success  Port_v2 #4",
                         Gen5() + " : WARNING - rows #5 to #6 not written: the unit has 4 rows"}));
    // Six rows were given but there are 5 lines: the rows #5 and #6 share one line and still count
    // as a step each.
    EXPECT_EQ(d.recorder.Steps(), 6);
    EXPECT_EQ(data.GetPort_v2(gen5, 2).GetVoicePreferredCodecText(gen5.m_unitType), "G729");
    // The refused row kept the codec it had before, so a row with an untranslatable member is not
    // written in part.
    EXPECT_EQ(data.GetPort_v2(gen5, 1).GetStruct().lVoicePreferredCodec,
              gen5Rows[1].GetStruct().lVoicePreferredCodec);

    // An offline target of another type: one line, still a step per row.
    const CUnitId dead = d.Unit(World().DeadMac());
    lines.clear();
    d.recorder.Clear();
    data.SetPort_v2ForUnits(gen5, {dead}, gen5Rows, lines);
    EXPECT_EQ(lines, std::vector<std::string>{World().DeadMac() + " : ERROR - Offline"});
    EXPECT_EQ(d.recorder.Steps(), 4);
    lines.clear();
    // Puts gen5's own rows back; source and target are the same unit here, and each of the 4 rows
    // gives its own line.
    data.SetPort_v2ForUnits(gen5, {gen5}, gen5Rows, lines);
    EXPECT_EQ(lines.size(), 4u);

    // The ports' country follows its label to the other type.
    const CPortLocale gen5Locale = data.GetPortLocale(gen5);
    CPortLocale locale = data.GetPortLocale(classic);
    locale.GetStruct().lCountry = 3;
    lines.clear();
    EXPECT_TRUE(data.SetPortLocaleForUnits(classic, {gen5}, locale, lines));
    // Compares the label, not the number, as the types may number the same country differently.
    EXPECT_EQ(data.GetPortLocale(gen5).GetCountryText(gen5.m_unitType), "NorthAmerica");
    locale.GetStruct().lCountry = 0;
    EXPECT_FALSE(data.SetPortLocaleForUnits(classic, {gen5}, locale, lines));
    EXPECT_EQ(lines.back(), Gen5() + " : WARNING - Port Locale: Unsupported country (value 0 has no label)");
    // The last entry of `lines` serves as the output string for the result line, which needs the
    // vector to be non-empty. The call before it has just put a line there.
    EXPECT_TRUE(data.SetPortLocale(gen5, gen5Locale, lines.back()));
}

TEST_F(Access, SeveralUnitsKeepTheirOwnLocalAddressAndPerUnitUploadPaths)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    const CUnitId dead = d.Unit(World().DeadMac());
    const CUnitIpConfig original = data.GetUnitIpConfig(classic);
    ASSERT_EQ(original.GetLoadState(), CUnitData::kLoaded);
    // Copied into a string before any write, as the reference to compare with. It must not be
    // empty, or the later comparison could not tell a kept address from a missing one.
    const std::string own = IdlText(original.GetStruct().strStaticLocalIp);
    ASSERT_FALSE(own.empty());

    CUnitIpConfig value = original;
    value.GetStruct().strStaticLocalIp = "198.51.100.99";
    value.GetStruct().strStaticPrimDnsIp = "198.51.100.53";
    std::vector<std::string> lines;
    // gen5 is the source here: classic is another unit and keeps its address.
    EXPECT_FALSE(data.SetUnitIpConfigForUnits(gen5, {classic, gen5, dead}, value, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{Classic() + " : Success Unit IP Config",
                                               Gen5() + " : WARNING - IP Config settings unsupported by unit",
                                               World().DeadMac() + " : ERROR - Offline"}));
    const CUnitIpConfig written = data.GetUnitIpConfig(classic);
    // Only the unit's own local address is kept back. The DNS address from the same structure is
    // written, which shows that the rest of the value did arrive.
    EXPECT_EQ(written.GetStaticLocalIpText(), own);
    EXPECT_EQ(written.GetStaticPrimDnsIpText(), "198.51.100.53");
    // The source itself takes the given address.
    lines.clear();
    EXPECT_TRUE(data.SetUnitIpConfigForUnits(classic, {classic}, value, lines));
    EXPECT_EQ(data.GetUnitIpConfig(classic).GetStaticLocalIpText(), "198.51.100.99");
    EXPECT_TRUE(data.SetUnitIpConfig(classic, original, lines.front()));

    const CStartupConfigurationUploadDigital upload = data.GetStartupConfigurationUploadDigital(classic);
    CStartupConfigurationUploadDigital given = upload;
    given.GetStruct().strPath = "/configs/given.cfg";
    lines.clear();
    // With true, the given path is replaced by one made from the target's MAC address plus ".cfg",
    // so several units do not upload to the same file. The caller's holder must stay unchanged,
    // which the check on `given` proves.
    EXPECT_TRUE(data.SetStartupConfigurationUploadDigitalForUnits(classic, {classic}, given, true, lines));
    EXPECT_STREQ(data.GetStartupConfigurationUploadDigital(classic).GetStruct().strPath.in(),
                 (Classic() + ".cfg").c_str());
    EXPECT_STREQ(given.GetStruct().strPath.in(), "/configs/given.cfg");
    // With false, the path goes to the unit exactly as given.
    EXPECT_TRUE(data.SetStartupConfigurationUploadDigitalForUnits(classic, {classic}, given, false, lines));
    EXPECT_STREQ(data.GetStartupConfigurationUploadDigital(classic).GetStruct().strPath.in(), "/configs/given.cfg");
    EXPECT_TRUE(data.SetStartupConfigurationUploadDigital(classic, upload, lines.front()));
}

TEST_F(Access, LabelGettersAnswerFromTheUnitTypesDescriptions)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    CPortLocale locale = data.GetPortLocale(classic);
    const std::string label = locale.GetCountryText(classic.m_unitType);
    EXPECT_NE(label, "n/a");
    EXPECT_NE(label, "Unknown enumeration value");
    // Cached per value: another unit type is not asked.
    EXPECT_EQ(locale.GetCountryText(999), label);
    // The kept label belongs to the number it was looked up for. Once the number in the structure
    // changes, the next call has to look it up again, or the old country would still be shown.
    locale.GetStruct().lCountry = 4;
    EXPECT_EQ(locale.GetCountryText(classic.m_unitType), "UnitedKingdom");
    locale.GetStruct().lCountry = 77;
    EXPECT_EQ(locale.GetCountryText(classic.m_unitType), "Unknown (77)");

    CSoftwareDownloadConfig schedule = data.GetSoftwareDownloadConfig(classic);
    // The text is built from two members that are looked up separately: period 1 gives "1" and
    // unit 2 gives "Hours". If one of them has no label, only its half turns into "Unknown (n)"
    // and the other half stays readable.
    schedule.GetStruct().lTimeUnit = 2;
    schedule.GetStruct().lUpdatePeriod = 1;
    // Both labels, joined by a blank; a value without a label says so.
    EXPECT_EQ(schedule.GetUpdatePeriodText(classic.m_unitType), "1 Hours");
    schedule.GetStruct().lTimeUnit = 9;
    EXPECT_EQ(schedule.GetUpdatePeriodText(classic.m_unitType), "1 Unknown (9)");
    schedule.GetStruct().lUpdatePeriod = 5;
    schedule.GetStruct().lTimeUnit = 3;
    EXPECT_EQ(schedule.GetUpdatePeriodText(classic.m_unitType), "Unknown (5) Days");
    EXPECT_EQ(data.GetConfigFileFetching(classic).GetProtocolText(2), "ERROR: Not an item");
    const CPort row = data.GetPort(classic, 0);
    // The expected label is derived from the number read from the row, so the check holds
    // whichever setting the unit has at the moment.
    EXPECT_EQ(row.GetT38FaxEnableText(classic.m_unitType),
              row.GetStruct().lT38FaxEnable == 0 ? "Disable" : "Enable");
}

TEST_F(Access, SignallingWritesDropTheViewsOfTheirOwnGroupOnly)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    std::string line;
    auto ok = [](bool written, const std::string& text) { EXPECT_TRUE(written) << text; };
    struct Case {
        const char* label;
        // Works as in the earlier cache test, but all cases use the classic unit, so the functions
        // take no unit and can be handed to AgentReads directly.
        std::function<void()> write;
        std::function<void()> read;
        bool reread;
    };
    // Again the values are written back as read. The false cases show which links must not exist,
    // such as the proxy's write leaving the view of the SIP server cached.
    const Case cases[] = {
        {"sip server, current", [&] { ok(data.SetSipServer(classic, data.GetSipServer(classic), line), line); },
         [&] { data.GetSipServerCurrentIpConfig(classic); }, true},
        {"sip server, dhcp", [&] { ok(data.SetSipServer(classic, data.GetSipServer(classic), line), line); },
         [&] { data.GetSipServerDhcp_v2(classic); }, true},
        {"sip proxy, current",
         [&] { ok(data.SetSipServerProxy(classic, data.GetSipServerProxy(classic), line), line); },
         [&] { data.GetSipServerProxyCurrentIpConfig(classic); }, true},
        {"sip proxy, server's current",
         [&] { ok(data.SetSipServerProxy(classic, data.GetSipServerProxy(classic), line), line); },
         [&] { data.GetSipServerCurrentIpConfig(classic); }, false},
        {"mgcp server, current", [&] { ok(data.SetMgcpServer(classic, data.GetMgcpServer(classic), line), line); },
         [&] { data.GetMgcpServerCurrentIpConfig(classic); }, true},
        {"mgcp server, dhcp", [&] { ok(data.SetMgcpServer(classic, data.GetMgcpServer(classic), line), line); },
         [&] { data.GetMgcpServerDhcp_v2(classic); }, true},
        {"ncs server, current", [&] { ok(data.SetNcsServer(classic, data.GetNcsServer(classic), line), line); },
         [&] { data.GetNcsServerCurrentIpConfig(classic); }, true},
        {"mgcp local info, current", [&] { ok(data.SetMgcpLocalInfo(classic, data.GetMgcpLocalInfo(classic), line), line); },
         [&] { data.GetMgcpServerCurrentIpConfig(classic); }, false},
        {"stun server, current", [&] { ok(data.SetStunIpConfig(classic, data.GetStunIpConfig(classic), line), line); },
         [&] { data.GetStunCurrentIpConfig(classic); }, false},
        {"fault host, current",
         [&] { ok(data.SetCorNetFaultManagementHost(classic, data.GetCorNetFaultManagementHost(classic), line), line); },
         [&] { data.GetCorNetFaultManagementCurrentHostConfig(classic); }, false},
        {"static gatekeeper 1, current 1",
         [&] {
             // Tables are invalidated by row: writing static row 1 drops current row 1, while the
             // next case shows that current row 0 stays cached. The pbx cases repeat this with the
             // rows 0 and 1.
             ok(data.SetH323GatekeeperStaticAddress(classic, 1, data.GetH323GatekeeperStaticAddress(classic, 1), line),
                line);
         },
         [&] { data.GetH323GatekeeperCurrentAddress(classic, 1); }, true},
        {"static gatekeeper 1, current 0",
         [&] {
             ok(data.SetH323GatekeeperStaticAddress(classic, 1, data.GetH323GatekeeperStaticAddress(classic, 1), line),
                line);
         },
         [&] { data.GetH323GatekeeperCurrentAddress(classic, 0); }, false},
        {"pbx 0, in use 0", [&] { ok(data.SetCorNetPbx(classic, 0, data.GetCorNetPbx(classic, 0), line), line); },
         [&] { data.GetCorNetPbxCurrentIpConfig(classic, 0); }, true},
        {"pbx 0, in use 1", [&] { ok(data.SetCorNetPbx(classic, 0, data.GetCorNetPbx(classic, 0), line), line); },
         [&] { data.GetCorNetPbxCurrentIpConfig(classic, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.read();
        // Confirms that the view is cached just before the write; otherwise the count after the
        // write would say nothing about invalidation.
        EXPECT_EQ(AgentReads("classic", c.read), 0);
        c.write();
        const long reads = AgentReads("classic", c.read);
        if (c.reread) {
            EXPECT_GT(reads, 0);
        } else {
            EXPECT_EQ(reads, 0);
        }
    }
    // A pbx row past the cached in-use rows leaves them alone.
    data.GetCorNetPbxCurrentIpConfig(classic, 1);
    EXPECT_FALSE(data.SetCorNetPbx(classic, 2, data.GetCorNetPbx(classic, 0), line));
    EXPECT_EQ(AgentReads("classic", [&] { data.GetCorNetPbxCurrentIpConfig(classic, 1); }), 0);
}

TEST_F(Access, SignallingResultLinesKeepTheirOwnWording)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    std::string line;
    struct Case {
        const char* label;
        std::function<bool()> write;
        std::string expected;
    };
    const CCorNetSystemSecurity security = data.GetCorNetSystemSecurity(classic, 0);
    // Whole lines are compared, so a missing blank, a doubled blank or an odd spelling such as
    // "Unsupporteded" is part of what must stay the same. Correcting a wording in the client means
    // changing it here too.
    const Case cases[] = {
        {"security row, no blank before #", [&] { return data.SetCorNetSystemSecurity(classic, 0, security, line); },
         Classic() + " : Success  CorNetSystemSecurity#1"},
        {"gen5 sip server", [&] { return data.SetSipServer_gen5(gen5, data.GetSipServer_gen5(gen5), line); },
         Gen5() + " : Success SipServer Config."},
        {"alg on a unit without it", [&] { return data.SetSipALG(gen5, CSipALG(), line); },
         Gen5() + " : WARNING - SIP Server settings unsupported by unit"},
        {"authentication, an error", [&] { return data.SetSipAuthentication(gen5, 0, CSipAuthentication(), line); },
         Gen5() + " : ERROR - SipAuthentication Unsupporteded"},
        {"codec set text, two blanks",
         [&] { return data.SetCodecActivationG723G729(gen5, 0, CCodecActivationG723G729(), line); },
         Gen5() + " : WARNING - Codec G.723 and G.729 settings  not supported by unit"},
        {"dial map v2", [&] { return data.SetDialMapRule_v2(gen5, 0, CDialMapRule_v2(), line); },
         Gen5() + " : WARNING - DialMapRule v2.x settings unsupported by unit"},
        {"services digit map, one blank",
         [&] {
             return data.SetServiceCallWaitingDigitMap(classic, data.GetServiceCallWaitingDigitMap(classic), line);
         },
         Classic() + " : Success ServiceCallWaitingDigitMap Config."},
        {"stun", [&] { return data.SetStun(classic, data.GetStun(classic), line); }, Classic() + " : Success STUN."},
        {"services variables",
         [&] {
             return data.SetCorNetSystemServicesVariables(classic, data.GetCorNetSystemServicesVariables(classic),
                                                          line);
         },
         Classic() + " : Success CorNetSystemServicesVariables."},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(line, c.expected) << c.label;
    }

    // The utilities: the server forgets the type's item OIDs; the rows
    // are read again as before.
    EXPECT_TRUE(data.ClearItemUnitOidsCache(gen5));
    // Reading all 8 rows' count after the cache was cleared shows that the item OIDs are found
    // again without further help.
    EXPECT_EQ(data.GetSipUA_gen5Count(gen5), 8);
    EXPECT_GT(data.GetUnitSlotCount(), 0);
}

TEST_F(Access, SignallingGroupsTranslateBetweenTypesThatNumberLabelsOtherwise)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    const CStun classicStun = data.GetStun(classic);
    const CStun gen5Stun = data.GetStun(gen5);
    ASSERT_EQ(gen5Stun.GetLoadState(), CUnitData::kLoaded);

    // One value, two types, two labels: the fifth generation numbers PCMA's
    // Disable 2.
    CCodecActivationG711 probe = data.GetCodecActivationG711(classic, 0);
    // The number is only set in the local copy and not written to a unit. That is enough, because
    // the label depends on the number and on the unit type passed in.
    probe.GetStruct().lPcma = 2;
    EXPECT_EQ(probe.GetPcmaText(classic.m_unitType), "Unknown (2)");
    EXPECT_EQ(probe.GetPcmaText(gen5.m_unitType), "Disable");

    // Both types number the STUN switch alike.
    CStun value = classicStun;
    value.GetStruct().lEnable = 0;
    // This member goes across as a plain number, so 1234 must arrive unchanged while the switch
    // beside it is matched by label.
    value.GetStruct().lQueryTimeout = 1234;
    std::vector<std::string> lines;
    EXPECT_TRUE(data.SetStunForUnits(classic, {gen5}, value, lines));
    EXPECT_EQ(lines, std::vector<std::string>{Gen5() + " : Success STUN."});
    EXPECT_EQ(data.GetStun(gen5).GetStruct().lEnable, 0);
    EXPECT_EQ(data.GetStun(gen5).GetStruct().lQueryTimeout, 1234);
    EXPECT_EQ(data.GetStun(gen5).GetEnableText(gen5.m_unitType), "Disable");
    lines.clear();
    EXPECT_TRUE(data.SetStunForUnits(gen5, {classic}, data.GetStun(gen5), lines));
    EXPECT_EQ(data.GetStun(classic).GetStruct().lEnable, 0);
    value.GetStruct().lEnable = 7;
    lines.clear();
    EXPECT_FALSE(data.SetStunForUnits(classic, {gen5}, value, lines));
    EXPECT_EQ(lines, std::vector<std::string>{
                         Gen5() + " : WARNING - STUN : Unsupported value in enum (value 7 has no label)"});
    // Both units get their own values back, since the calls above changed gen5 as well as classic.
    EXPECT_TRUE(data.SetStun(gen5, gen5Stun, lines.front()));
    EXPECT_TRUE(data.SetStun(classic, classicStun, lines.front()));

    // G.711 rows: PCMA is tried first; the fifth generation has no
    // "Disable" for PCMU.
    const int rows = data.GetCodecActivationG711Count(classic);
    ASSERT_EQ(rows, 2);
    ASSERT_EQ(data.GetCodecActivationG711Count(gen5), 2);
    std::vector<CCodecActivationG711> original, gen5Original, given;
    for (int i = 0; i < rows; ++i) {
        original.push_back(data.GetCodecActivationG711(classic, i));
        gen5Original.push_back(data.GetCodecActivationG711(gen5, i));
    }
    given = original;
    // The first row can be translated: PCMA 0 is "Disable" on classic and arrives as 2 on gen5,
    // while PCMU 1 stays 1. In the second row neither member can be, and the PCMA message alone
    // shows the order of the attempts. The third row is past the end.
    given[0].GetStruct().lPcma = 0;
    given[0].GetStruct().lPcmu = 1;
    given[1].GetStruct().lPcma = 99;
    given[1].GetStruct().lPcmu = 0;
    given.push_back(given[0]);
    lines.clear();
    d.recorder.Clear();
    data.SetCodecActivationG711ForUnits(classic, {gen5}, given, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Gen5() + " : Success  CodecActivationG711 #1",
                         Gen5() + " : WARNING - Codec G711 PCMA not supported (value 99 has no label)",
                         Gen5() + " : WARNING - row #3 not written: the unit has 2 rows"}));
    // Three given rows make three steps, though just one of them was written.
    EXPECT_EQ(d.recorder.Steps(), 3);
    EXPECT_EQ(data.GetCodecActivationG711(gen5, 0).GetStruct().lPcma, 2);
    EXPECT_EQ(data.GetCodecActivationG711(gen5, 0).GetStruct().lPcmu, 1);
    // With a PCMA value that translates, the second row gets as far as PCMU. Its 0 does have a
    // label on classic, but gen5 lacks that label, so the message names the label instead of a
    // number without one.
    given[1].GetStruct().lPcma = 1;
    lines.clear();
    data.SetCodecActivationG711ForUnits(classic, {gen5}, {given[0], given[1]}, lines);
    EXPECT_EQ(lines.back(), Gen5() + " : WARNING - Codec G711 PCMU not supported (Disable)");
    lines.clear();
    // Writes gen5's own rows back to it; both rows give a line.
    data.SetCodecActivationG711ForUnits(gen5, {gen5}, gen5Original, lines);
    EXPECT_EQ(lines.size(), 2u);

    // G.729 goes untranslated; G.723/G.729 to a type without it: the
    // multi-unit text once, a step per row.
    std::vector<CCodecActivationG729> g729;
    for (int i = 0; i < data.GetCodecActivationG729Count(gen5); ++i) g729.push_back(data.GetCodecActivationG729(gen5, i));
    ASSERT_EQ(g729.size(), 2u);
    const CCodecActivationG729 classicG729 = data.GetCodecActivationG729(classic, 0);
    // 42 is sent from one type to the other and read back as 42, which shows that no label is
    // asked for in this group. A translated group would have refused a number without a label.
    g729[0].GetStruct().lG729 = 42;
    lines.clear();
    data.SetCodecActivationG729ForUnits(gen5, {classic}, {g729[0]}, lines);
    EXPECT_EQ(lines, std::vector<std::string>{Classic() + " : Success  CodecActivationG729 #1"});
    EXPECT_EQ(data.GetCodecActivationG729(classic, 0).GetStruct().lG729, 42);
    EXPECT_TRUE(data.SetCodecActivationG729(classic, 0, classicG729, lines.front()));
    std::vector<CCodecActivationG723G729> g723;
    for (int i = 0; i < 3; ++i) g723.push_back(data.GetCodecActivationG723G729(classic, i));
    lines.clear();
    d.recorder.Clear();
    // Three rows to a type without the group give one line but three steps. The wording differs
    // from the one the single-row setter gives for the same refusal.
    data.SetCodecActivationG723G729ForUnits(classic, {gen5}, g723, lines);
    EXPECT_EQ(lines, std::vector<std::string>{Gen5() + " : WARNING - CODEC G723 and G729 not supported by unit"});
    EXPECT_EQ(d.recorder.Steps(), 3);

    // Scalar groups with a translated member, to a type without them.
    lines.clear();
    EXPECT_FALSE(data.SetCorNetFaultManagementForUnits(classic, {gen5}, data.GetCorNetFaultManagement(classic), lines));
    // The list is not cleared between these two calls. Each call adds its line to what is there,
    // so both refusals are compared together, in call order.
    EXPECT_FALSE(data.SetMgcpLocalInfoForUnits(classic, {gen5}, data.GetMgcpLocalInfo(classic), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Gen5() + " : WARNING - Fault Management: settings unsupported by unit",
                         Gen5() + " : WARNING - MGCP Local Info settings unsupported by unit"}));
}

TEST_F(Access, SeveralUnitsKeepTheirOwnFqdnAndCredentialsNeverReachALine)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CUnitId gen5 = d.Unit(Gen5());
    const CUnitId dead = d.Unit(World().DeadMac());
    const CUnitFqdn original = data.GetUnitFqdn(classic);
    ASSERT_EQ(original.GetLoadState(), CUnitData::kLoaded);
    const std::string own = IdlText(original.GetStruct().strStaticFqdn);
    CUnitFqdn value = original;
    value.GetStruct().strStaticFqdn = "given.example";
    value.GetStruct().lFqdnSource = 1;

    // Another classic unit as the source: classic is "another unit" and
    // keeps its name, but takes the mode.
    CUnitId elsewhere = classic;
    // Another unit number is enough to make this a different source; type and MAC address stay
    // those of classic. It serves as the source only and is not itself written to.
    elsewhere.m_unitNumber = classic.m_unitNumber + 100000;
    std::vector<std::string> lines;
    EXPECT_FALSE(data.SetUnitFqdnForUnits(elsewhere, {classic, gen5, dead}, value, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{Classic() + " : Success UnitFqdn Config.",
                                               Gen5() + " : WARNING - Unit FQDN settings unsupported by unit",
                                               World().DeadMac() + " : ERROR - Offline"}));
    // With several targets, the name is left as it was on a unit that is not the source, while the
    // changed mode next to it is written.
    EXPECT_EQ(IdlText(data.GetUnitFqdn(classic).GetStruct().strStaticFqdn), own);
    EXPECT_EQ(data.GetUnitFqdn(classic).GetStruct().lFqdnSource, 1);
    // A single target, or the source itself, takes the given name.
    lines.clear();
    // Here the source is still a different unit, but there is a single target, and then the given
    // name is written. This is the case a caller has to know about, since the same unit kept its
    // name a moment ago.
    EXPECT_TRUE(data.SetUnitFqdnForUnits(elsewhere, {classic}, value, lines));
    EXPECT_EQ(IdlText(data.GetUnitFqdn(classic).GetStruct().strStaticFqdn), std::string("given.example"));
    EXPECT_TRUE(data.SetUnitFqdn(classic, original, lines.front()));
    lines.clear();
    // No targets means false and no line at all, so a caller cannot count on `lines` having an
    // entry.
    EXPECT_FALSE(data.SetUnitFqdnForUnits(classic, {}, value, lines));
    EXPECT_TRUE(lines.empty());

    // Authentication rows go to every target; the lines say so, without
    // the secrets.
    std::vector<CSipAuthentication> rows;
    for (int i = 0; i < data.GetSipAuthenticationCount(classic); ++i) rows.push_back(data.GetSipAuthentication(classic, i));
    ASSERT_EQ(rows.size(), 4u);
    lines.clear();
    d.recorder.Clear();
    // Two targets with two rows each make 4 steps. gen5 reports its refusal once per row here,
    // unlike the port groups, which give one line for the whole unit.
    data.SetSipAuthenticationForUnits(classic, {classic, gen5}, {rows[0], rows[1]}, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Classic() + " : Success  SipAuthentication #1 (credentials copied)",
                         Classic() + " : Success  SipAuthentication #2 (credentials copied)",
                         Gen5() + " : ERROR - SipAuthentication Unsupporteded",
                         Gen5() + " : ERROR - SipAuthentication Unsupporteded"}));
    EXPECT_EQ(d.recorder.Steps(), 4);
    for (const std::string& l : lines) {
        // The result lines are meant to be shown, so the password of the first row is looked for
        // in each of them, in refusals as well as in successes.
        EXPECT_EQ(l.find(IdlText(rows[0].GetStruct().strPassword)), std::string::npos) << l;
    }
    lines.clear();
    data.SetCorNetSystemSecurityForUnits(classic, {classic}, {data.GetCorNetSystemSecurity(classic, 0)}, lines);
    EXPECT_EQ(lines, std::vector<std::string>{Classic() + " : Success  CorNetSystemSecurity#1 (credentials copied)"});
}

// Last but one: the fifth-generation agent falls silent for good.
TEST_F(Access, ASilentAgentTimesOutAndMarksTheUnitOffline)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId gen5 = d.Unit(Gen5());
    // Read while the agent still answers, so that the later writes have a loaded value and can
    // fail only because of the silent unit.
    const CHostConfig_gen5 host = data.GetHostConfig_gen5(gen5);
    ASSERT_EQ(host.GetLoadState(), CUnitData::kLoaded);
    World().Unit("gen5").Stop();

    std::string line;
    // The first write has to wait for the agent and ends in a timeout, which also marks the unit
    // offline in this document. The second write then reports "Offline" from that mark, so the two
    // lines differ although the cause is the same.
    EXPECT_FALSE(data.SetHostConfig_gen5(gen5, host, line));
    EXPECT_EQ(line, Gen5() + " : ERROR - Timeout (Host Config.)");
    EXPECT_TRUE(d.recorder.WasUpdated(gen5.m_unitNumber, 2));
    EXPECT_FALSE(data.SetHostConfig_gen5(gen5, host, line));
    EXPECT_EQ(line, Gen5() + " : ERROR - Offline");
    EXPECT_EQ(data.GetUplinkStatus_gen5(gen5).GetUplinkStatusText(), "n/a");

    // A read that times out leaves the holder unloaded and the unit offline.
    CDocument fresh;
    d.recorder.Clear();
    const CUnitId unit = fresh.Unit(Gen5());
    EXPECT_EQ(fresh.Data().GetDnsSourceConfig_gen5(unit).GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_TRUE(fresh.recorder.WasUpdated(unit.m_unitNumber, 2));
}

// Last: the server goes away under a document.
TEST_F(Access, AServerThatIsGoneIsAThrownCorbaExceptionAndTheLockIsFree)
{
    CDocument d;
    C& data = d.Data();
    const CUnitId classic = d.Unit(Classic());
    const CSyslog value = data.GetSyslog(classic);
    std::string output;
    World().StopServer(output);
    // Drops the cached copies, so that the read in the loop has to go to the server instead of
    // returning the value fetched above.
    data.InvalidateUnit(classic);
    // Two rounds, because a lock still held after the first exception would show when the next
    // call needs it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string line;
        try {
            data.SetSyslog(classic, value, line);
            ADD_FAILURE() << "no exception: " << line;
        } catch (CCorbaException* e) {
            // The exception is thrown as a pointer, so whoever catches it has to delete it.
            delete e;
        }
        try {
            data.GetSyslog(classic);
            ADD_FAILURE() << "no exception";
        } catch (CCorbaException* e) {
            delete e;
        }
    }
    std::vector<std::string> lines;
    try {
        // The exception leaves before a line is added for either target, so a caller finds the
        // list as it was and must rely on the exception alone.
        data.SetSyslogForUnits(classic, {classic, classic}, value, lines);
        ADD_FAILURE() << "no exception";
    } catch (CCorbaException* e) {
        delete e;
    }
    EXPECT_TRUE(lines.empty());
}

}  // namespace
