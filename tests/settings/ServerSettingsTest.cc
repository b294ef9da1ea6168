/*
 * Drives CServerSettings against a registry kept under a temporary data root and checks two things
 * separately: what its readers report and what the Settings key holds afterwards. Tests seed the
 * key directly, run a start, an install or a single read, and then compare. Tables either take a
 * new root for each row or delete the values a row depends on, so one row's leftovers don't decide
 * the next one's result. The root has to be set before the registry is opened.
 */
#include "server/runtime/ServerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "platform/paths/Paths.h"
#include "platform/protect/Protect.h"
#include "platform/registry/Registry.h"

using fw::registry::Registry;
using fw::registry::Value;

namespace {

// Has to name the same key CServerSettings works on, because the tests seed and inspect it
// directly without going through the class.
const char kSettings[] = "SYSTEM\\CurrentControlSet\\Services\\Warden_3_2\\Settings";

using Values = std::map<std::string, Value>;

// Every test runs in its own data root.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/fw-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        fw::paths::SetRoot(m_root);
        // Opened after SetRoot, so that a repeated SetUp gives a handle for the new root and not
        // the previous one.
        m_reg = Registry::Open(fw::registry::Hive::Machine);
    }
    void TearDown() override {
        // The root is reset before its directory is deleted, so paths no longer point into a
        // directory that is going away.
        fw::paths::SetRoot("");
        std::filesystem::remove_all(m_root);
    }

    // ASSERT_TRUE needs a void function, and a failure in it leaves only Store: the calling test
    // is marked failed but runs on.
    void Store(const Values& values) {
        ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
        for (const auto& [name, v] : values) ASSERT_TRUE(m_reg->SetValue(kSettings, name, v).ok());
    }

    // A new data root whose key holds `values` alone.
    void Fresh(const Values& values) {
        // Runs the fixture's own pair by hand in the middle of a test. gtest still calls SetUp
        // before the first row and TearDown after the last, so each root made here is removed as
        // well.
        TearDown();
        SetUp();
        Store(values);
    }

    // Returned as a map, so the order in which the registry lists values has no effect on
    // comparisons. EXPECT_TRUE is used because a function that returns a value can't hold an
    // ASSERT.
    Values Stored() {
        std::vector<std::pair<std::string, Value>> list;
        EXPECT_TRUE(m_reg->EnumValues(kSettings, list).ok());
        return Values(list.begin(), list.end());
    }

    std::string m_root;
    std::shared_ptr<Registry> m_reg;
};

Value D(uint32_t v) { return Value::Dword(v); }
Value S(const char* s) { return Value::String(s); }

// What an empty key holds after a start: repaired values only.
const Values kAfterEmptyStart = {
    {"SystemMgrIp", S("127.0.0.1")}, {"SystemMgrPort", D(1001)}, {"SnmpTrapPort", D(162)},
    {"WardenPort", D(1002)},         {"PollingTime", D(10)},     {"ConfigProcessingEnable", D(1)},
};

// What the getters report, kept apart from what is stored because the two may differ: a stored
// MibPack of -3 stays in the key but reads as 0.
struct Seen {
    uint32_t trapPort, wardenPort, pollingTime;
    bool polling, configProcessing;
    long mibPack;
    const char* ip;
};
// Filled by position, in the order of the fields above. Polling is off here because a start on an
// empty key leaves PollingEnable absent, while an install writes it as 1.
const Seen kDefaults = {162, 1002, 10, false, true, 0, "127.0.0.1"};

// Install calls WriteInstallDefaults alone, Start calls ReadSettings alone, and InstallThenStart
// calls both in that order on one object.
enum class Action { Start, Install, InstallThenStart };

struct Case {
    const char* what;
    Values before;
    Action action;
    // Changes against the empty-key outcome (start) or the stored values
    // (install only); nullopt: the value must be absent.
    std::map<std::string, std::optional<Value>> after;
    // Not compared for install-only rows, which never call ReadSettings; they carry kDefaults as a
    // filler.
    Seen seen;
};

// Takes its Seen by value, so kDefaults itself is never changed. The plain function pointer
// accepts only lambdas without captures.
Seen With(Seen s, void (*change)(Seen&)) {
    change(s);
    return s;
}

TEST_F(SettingsTest, StartAndInstallRepairRules) {
    // A start row lists in `after` only what differs from kAfterEmptyStart. With WardenPort 70000
    // stored and `after` empty, the key must end up holding 1002; 65535 is within range, so it's
    // listed again to show that it was kept.
    const std::vector<Case> cases = {
        {"empty key", {}, Action::Start,
         {{"PollingEnable", std::nullopt}, {"MibPack", std::nullopt}, {"User", std::nullopt}, {"Password", std::nullopt}},
         kDefaults},
        {"interface port above 65535", {{"WardenPort", D(70000)}}, Action::Start, {}, kDefaults},
        {"interface port 0", {{"WardenPort", D(0)}}, Action::Start, {}, kDefaults},
        {"ports at the limit kept", {{"WardenPort", D(65535)}, {"SnmpTrapPort", D(1)}}, Action::Start,
         {{"WardenPort", D(65535)}, {"SnmpTrapPort", D(1)}},
         With(kDefaults, [](Seen& s) { s.wardenPort = 65535; s.trapPort = 1; })},
        {"trap port 65536", {{"SnmpTrapPort", D(65536)}}, Action::Start, {}, kDefaults},
        {"port stored as text is replaced", {{"SystemMgrPort", S("1001")}, {"WardenPort", S("16002")}}, Action::Start,
         {}, kDefaults},
        {"polling 5 becomes 0", {{"PollingEnable", D(5)}}, Action::Start, {{"PollingEnable", D(0)}}, kDefaults},
        {"polling 2 kept, off", {{"PollingEnable", D(2)}}, Action::Start, {{"PollingEnable", D(2)}}, kDefaults},
        {"polling 1 on", {{"PollingEnable", D(1)}, {"PollingTime", D(3)}}, Action::Start,
         {{"PollingEnable", D(1)}, {"PollingTime", D(3)}},
         With(kDefaults, [](Seen& s) { s.polling = true; s.pollingTime = 3; })},
        {"polling time 0", {{"PollingTime", D(0)}}, Action::Start, {}, kDefaults},
        {"configuration processing 0 kept", {{"ConfigProcessingEnable", D(0)}}, Action::Start,
         {{"ConfigProcessingEnable", D(0)}}, With(kDefaults, [](Seen& s) { s.configProcessing = false; })},
        {"configuration processing 2", {{"ConfigProcessingEnable", D(2)}}, Action::Start, {}, kDefaults},
        {"MibPack -3 reported 0, stays -3", {{"MibPack", D(static_cast<uint32_t>(-3))}}, Action::Start,
         {{"MibPack", D(0xFFFFFFFDu)}}, kDefaults},
        {"MibPack 7", {{"MibPack", D(7)}}, Action::Start, {{"MibPack", D(7)}},
         With(kDefaults, [](Seen& s) { s.mibPack = 7; })},
        {"empty address", {{"SystemMgrIp", S("")}}, Action::Start, {}, kDefaults},
        {"address kept", {{"SystemMgrIp", S("10.1.2.3")}}, Action::Start, {{"SystemMgrIp", S("10.1.2.3")}},
         With(kDefaults, [](Seen& s) { s.ip = "10.1.2.3"; })},
        {"install on an empty key", {}, Action::Install,
         {{"SystemMgrIp", S("127.0.0.1")}, {"SystemMgrPort", D(1001)}, {"SnmpTrapPort", D(162)},
          {"PollingTime", D(10)}, {"PollingEnable", D(1)}, {"ConfigProcessingEnable", D(1)}},
         kDefaults},
        {"install keeps existing values",
         {{"SnmpTrapPort", D(16162)}, {"PollingEnable", D(0)}, {"SystemMgrIp", S("")}, {"User", S("ops")}},
         Action::Install,
         {{"SystemMgrPort", D(1001)}, {"PollingTime", D(10)}, {"ConfigProcessingEnable", D(1)}},
         kDefaults},
        {"start after install polls", {}, Action::InstallThenStart, {{"PollingEnable", D(1)}},
         With(kDefaults, [](Seen& s) { s.polling = true; })},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(c.before);

        CServerSettings settings;
        if (c.action != Action::Start) {
            EXPECT_TRUE(settings.WriteInstallDefaults());
        }
        // Install keeps what was there, so its expectation grows from the seeded values: the
        // stored PollingEnable 0 and even the empty SystemMgrIp remain, and only missing names are
        // added.
        Values expected = c.before;
        if (c.action != Action::Install) {
            ASSERT_TRUE(settings.ReadSettings());
            // A start is measured from the empty-key outcome instead, so a seeded value that
            // should survive, such as MibPack 7, must appear in `after` too.
            expected = kAfterEmptyStart;
        }
        for (const auto& [name, v] : c.after) {
            // Erasing a name that isn't in the map does nothing, so the nullopt entries of the
            // "empty key" row simply spell out that those four values must not be written.
            if (v) expected[name] = *v;
            else expected.erase(name);
        }
        // Comparing the whole key also catches a value that was written without being expected.
        // It's the only check on SystemMgrPort, which Seen doesn't cover.
        EXPECT_EQ(Stored(), expected);
        if (c.action == Action::Install) continue;

        EXPECT_EQ(settings.GetSnmpTrapPort(), c.seen.trapPort);
        EXPECT_EQ(settings.GetWardenPort(), c.seen.wardenPort);
        EXPECT_EQ(settings.GetPollingTime(), c.seen.pollingTime);
        EXPECT_EQ(settings.IsPollingEnabled(), c.seen.polling);
        EXPECT_EQ(settings.IsConfigProcessingEnabled(), c.seen.configProcessing);
        EXPECT_EQ(settings.GetMibPack(), c.seen.mibPack);
        EXPECT_STREQ(settings.GetSystemMgrIp().GetText(), c.seen.ip);
    }
}

TEST_F(SettingsTest, StartCreatesAMissingKeyButFailsOnAnUnreadableRegistry) {
    CServerSettings fresh;
    // SetUp only opens the registry and never creates the key, so this start has to create it and
    // fill in the repaired values.
    ASSERT_TRUE(fresh.ReadSettings()) << "no registry file yet: the key is created";
    EXPECT_EQ(Stored(), kAfterEmptyStart);

    const std::string file = m_reg->FilePath();
    // Appending keeps the valid content written by the first start, so it's the one bad line that
    // makes the next read fail.
    std::ofstream(file, std::ios::app) << "garbage line\n";
    CServerSettings broken;
    EXPECT_FALSE(broken.ReadSettings());
    // A failed read still leaves the object with its default port.
    EXPECT_EQ(broken.GetWardenPort(), 1002u);

    CServerSettings off(CMFCRegistryHelper(CServerSettings::kServiceKeyName, false));
    EXPECT_FALSE(off.ReadSettings()) << "the helper reaches nothing when off";
}

TEST_F(SettingsTest, LoginValues) {
    std::string protectedSecret;
    ASSERT_TRUE(fw::protect::Protector::For(fw::protect::Scope::Machine).Protect("s3cret", protectedSecret));
    std::string damaged = protectedSecret;
    // Picks B when the character is already A, so the text is certain to change while its length
    // stays the same.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';

    struct LoginCase {
        const char* what;
        Values before;
        bool ok;
        const char* user;
        const char* password;
    } cases[] = {
        {"protected password", {{"User", S("admin")}, {"Password", S(protectedSecret.c_str())}}, true, "admin", "s3cret"},
        {"plain legacy password", {{"User", S("admin")}, {"Password", S("legacy pw")}}, true, "admin", "legacy pw"},
        {"nothing configured", {}, true, "", ""},
        {"damaged password", {{"User", S("admin")}, {"Password", S(damaged.c_str())}}, false, "unset", "unset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
        // The rows share one data root, so both values are deleted first. The results are ignored
        // because a value may well be absent, as in the first row.
        m_reg->DeleteValue(kSettings, "User");
        m_reg->DeleteValue(kSettings, "Password");
        Store(c.before);

        // The "unset" marker tells an untouched output from one set to empty: with nothing
        // configured both become "", while a damaged password leaves both alone, even though User
        // itself was readable.
        VxCore::CString user = "unset", password = "unset";
        std::string error;
        EXPECT_EQ(CServerSettings().ReadLoginSettings(user, password, &error), c.ok) << error;
        EXPECT_STREQ(user.GetText(), c.user);
        EXPECT_STREQ(password.GetText(), c.password);
        // Checked for every row: the error text must not contain the clear password.
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }
}

// A Password left in clear by an older file is stored protected at start;
// anything else is left as it is.
TEST_F(SettingsTest, ClearPasswordIsRewrittenProtected) {
    std::string protectedSecret;
    ASSERT_TRUE(fw::protect::Protector::For(fw::protect::Scope::Machine).Protect("s3cret", protectedSecret));
    using R = CServerSettings::PasswordRewrite;
    // `stored` separates an empty Password value from a missing one; both must give Nothing and a
    // login that reads "".
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        R expected;
        const char* password;  // what the login then reads
    } cases[] = {
        {"clear", std::string("legacy pw"), R::Rewritten, "legacy pw"},
        {"protected", protectedSecret, R::Nothing, "s3cret"},
        {"empty", std::string(), R::Nothing, ""},
        {"missing", std::nullopt, R::Nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
        m_reg->DeleteValue(kSettings, "Password");
        // The missing row writes nothing. User may remain from an earlier row, which doesn't
        // matter because only the password is compared.
        if (c.stored) Store({{"User", S("admin")}, {"Password", S(c.stored->c_str())}});

        std::string error;
        EXPECT_EQ(CServerSettings().ProtectClearPassword(&error), c.expected) << error;
        fw::registry::Value after;
        if (c.expected == R::Rewritten) {
            ASSERT_TRUE(m_reg->GetValue(kSettings, "Password", after).ok());
            EXPECT_TRUE(fw::protect::IsProtected(after.bytes));
            // Being marked as protected isn't enough: no piece of the clear text may remain in the
            // stored bytes.
            EXPECT_EQ(after.bytes.find("legacy"), std::string::npos);
        } else if (c.stored) {
            ASSERT_TRUE(m_reg->GetValue(kSettings, "Password", after).ok());
            // Byte equality would fail if an already protected value were protected a second time.
            EXPECT_EQ(after.bytes, *c.stored) << "left as it was";
        }
        VxCore::CString user, password;
        // Reads back through the normal login path, which shows that the rewritten value still
        // yields the original password.
        ASSERT_TRUE(CServerSettings().ReadLoginSettings(user, password));
        EXPECT_STREQ(password.GetText(), c.password);
        // For the "clear" row this second call meets the value just rewritten, so the result goes
        // from Rewritten to Nothing.
        EXPECT_EQ(CServerSettings().ProtectClearPassword(), R::Nothing) << "once is enough";
    }
}

TEST_F(SettingsTest, SnmpDefaultsComeFromSettingsWithTheBuiltInDefaults) {
    std::string protectedCommunity;
    ASSERT_TRUE(fw::protect::Protector::For(fw::protect::Scope::Machine).Protect("s3cret-c", protectedCommunity));
    struct SnmpCase {
        const char* what;
        Values before;
        bool ok;
        const char* community;
        const char* securityName;
    } cases[] = {
        {"nothing configured", {}, true, "kelvas", "initial"},
        {"empty values", {{"SnmpDefaultCommunity", S("")}, {"SnmpDefaultSecurityName", S("")}}, true, "kelvas", "initial"},
        {"protected community",
         {{"SnmpDefaultCommunity", S(protectedCommunity.c_str())}, {"SnmpDefaultSecurityName", S("ops")}},
         true, "s3cret-c", "ops"},
        {"plain community", {{"SnmpDefaultCommunity", S("plain-c")}}, true, "plain-c", "initial"},
        {"damaged community", {{"SnmpDefaultCommunity", S("enc1:AAAA")}}, false, "kelvas", "initial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_reg->CreateKey(kSettings).ok());
        m_reg->DeleteValue(kSettings, "SnmpDefaultCommunity");
        m_reg->DeleteValue(kSettings, "SnmpDefaultSecurityName");
        Store(c.before);
        // Taken after seeding, so the comparison at the end of the row shows whether the read
        // itself changed the key.
        const Values before = Stored();

        VxCore::CString community, securityName;
        std::string error;
        // Unlike the login read, a damaged value returns false and still fills both outputs with
        // the built-in defaults.
        EXPECT_EQ(CServerSettings().ReadSnmpDefaults(community, securityName, &error), c.ok) << error;
        EXPECT_STREQ(community.GetText(), c.community);
        EXPECT_STREQ(securityName.GetText(), c.securityName);
        // "s3cret" is the start of the protected community "s3cret-c", so this search would find
        // that one in the error text too.
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
        EXPECT_EQ(Stored(), before);  // read only: defaults are never written
    }
}

} // namespace

namespace {

// The bounds on unknown trap senders: optional, read as stored, 0 or
// missing giving the default, never written back.
TEST_F(SettingsTest, TrapSenderBoundsAreOptional) {
    // In the "0" row two values are stored as 0 and the other two are missing, so a single row
    // shows both cases giving the defaults 90, 60, 3600 and 10.
    const struct {
        const char* what;
        Values before;
        uint32_t perSecond, first, most, kept;
    } cases[] = {
        {"missing", {}, 90, 60, 3600, 10},
        {"stored",
         {{"TrapRequestsPerSecond", D(20)}, {"TrapBackoffFirstSeconds", D(5)}, {"TrapBackoffMostSeconds", D(600)},
          {"TrapKeptMinutes", D(2)}},
         20, 5, 600, 2},
        {"0", {{"TrapRequestsPerSecond", D(0)}, {"TrapKeptMinutes", D(0)}}, 90, 60, 3600, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(c.before);
        CServerSettings settings;
        ASSERT_TRUE(settings.ReadSettings());
        EXPECT_EQ(settings.GetTrapRequestsPerSecond(), c.perSecond);
        EXPECT_EQ(settings.GetTrapBackoffFirstSeconds(), c.first);
        EXPECT_EQ(settings.GetTrapBackoffMostSeconds(), c.most);
        EXPECT_EQ(settings.GetTrapKeptMinutes(), c.kept);
        Values expected = kAfterEmptyStart;
        // None of the trap names occur in kAfterEmptyStart, so insert adds each seeded value
        // unchanged. A stored 0 must therefore still be 0 in the key although its getter returns
        // 90 or 10.
        expected.insert(c.before.begin(), c.before.end());
        EXPECT_EQ(Stored(), expected);
    }
}

}  // namespace
