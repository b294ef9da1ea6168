// Display rules of the settings-group holders, one table per family.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/access/AccessPattern.h"
#include "client/model/GroupHolders.h"
#include "tests/clientgroups/LoadedHolder.h"

namespace {

// Checks the texts that settings-group holders show for given field values and load states. A
// holder is built in one of two ways: Loaded applies a fill function to a default structure and
// stores it, while InState changes only the load state of a fresh holder. Getter calls and their
// expected texts then go into CTextCase rows, which Check runs one after the other. No metadata
// cache is set up here, so a label that has to be looked up in one ends as "n/a".
struct CTextCase {
    const char* label;
    std::function<std::string()> text;
    const char* expected;
};

// Each getter runs here and not while the table is built, so the lambdas may capture the test's
// local holders by reference as long as Check is called in the same scope. The expected text must
// not be null, because it is compared with a std::string.
void Check(const std::vector<CTextCase>& cases)
{
    for (const CTextCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label
        // tells which row failed.
        EXPECT_EQ(c.text(), c.expected) << c.label;
    }
}

// Gives a holder whose structure was never filled, so a getter has only the load state to go by.
// State 0 leads to "n/a" and state 1 to "Loading" in the tables below, the same texts as for
// kNotLoaded and kLoading.
template <class H>
H InState(int state)
{
    H holder;
    holder.SetLoadState(state);
    return holder;
}

// The included list calls FW_HOLDER(H, S) once per holder class, so the macro must be defined
// before the include. Inserting a default structure into an Any attaches its type code, whose id
// is the repository id that H::Key() has to equal. The braces give each expansion its own `any`.
TEST(HolderKeys, EveryHolderKeyIsTheRepositoryIdOfItsStructure)
{
    // Counts the expansions, because a class dropped from the list would otherwise just go
    // unchecked. The expected total below has to move with the list.
    int holders = 0;
#define FW_HOLDER(H, S)                                          \
    {                                                            \
        CORBA::Any any;                                          \
        any <<= VxCore::S();                                     \
        EXPECT_STREQ(any.type()->id(), H::Key()) << #H;          \
        ++holders;                                               \
    }
#include "client/model/HolderList.inc"
#undef FW_HOLDER
    // Every holder class but the condition holds a structure.
    EXPECT_EQ(holders, 131);
    // The loop compares two values that both come from code. These literals pin the text itself,
    // for example that the "_v2" suffix stays in the id and that the version part is ":1.0".
    EXPECT_STREQ(g_keySoftwareDownload_v2, "IDL:VxCore/SoftwareDownload_v2:1.0");
    EXPECT_STREQ(CSoftwareDownloadV2::Key(), g_keySoftwareDownload_v2);
    EXPECT_STREQ(g_keyTelnetSession, "IDL:VxCore/TelnetSession:1.0");
    EXPECT_STREQ(g_nameIconeFxsResidentiel, "IconeFxsResidentiel");
}

TEST(HolderKeys, DefaultsAreFreshHoldersThatShowNotAvailable)
{
    // Compares addresses, not contents: Default() must hand out the one shared object and not a
    // copy of it.
    EXPECT_EQ(&CSyslog::Default(), &g_defaultSyslog);
    EXPECT_EQ(g_defaultSyslog.GetLoadState(), CUnitData::kNotLoaded);
    EXPECT_EQ(g_defaultSyslog.GetInfoCollection(), nullptr);
    // The placeholder wins over the getter's own rule. The port offset is asked for with its unit
    // and still shows a bare "n/a", and the uplink status shows no "Unknown (...)" text.
    Check({
        {"syslog host", [] { return g_defaultSyslog.GetStaticHostText(); }, "n/a"},
        {"port offset", [] { return g_defaultPort.GetInputOffsetText(true); }, "n/a"},
        {"uplink status", [] { return g_defaultUplinkStatus_gen5.GetUplinkStatusText(); }, "n/a"},
        {"country", [] { return g_defaultPortLocale.GetCountryText(1); }, "n/a"},
    });
}

TEST(HolderRules, ManagementServerSntpSyslogAndIp)
{
    // All five addresses differ, so a getter that reads a neighbouring member fails. With equal
    // values a mix-up of router and mask would pass unnoticed.
    const auto ip = Loaded<CUnitIpConfig>([](VxCore::UnitIpConfig& s) {
        s.bUseDhcp = false;
        s.strStaticPrimDnsIp = "192.0.2.1";
        s.strStaticSecDnsIp = "192.0.2.2";
        s.strStaticRouterIp = "192.0.2.3";
        s.strStaticSubnetMaskIp = "255.255.255.0";
        s.strStaticLocalIp = "192.0.2.5";
    });
    // string_dup returns a heap copy that the string member takes over and frees. The loaded but
    // empty host separates "the unit sent nothing" from "nothing was loaded yet".
    const auto dhcp = Loaded<CSyslogDhcp_v2>([](VxCore::SyslogDhcp_v2& s) { s.strDhcpHost = CORBA::string_dup(""); });
    const auto current = Loaded<CFleetwardenCurrentIpConfig>([](VxCore::FleetwardenCurrentIpConfig& s) {
        s.bUseDhcp = true;
        s.strFleetwardenHost = "mgmt.example";
    });
    // The holder is loaded and has a severity, so the "n/a" expected for its label comes from the
    // failed lookup and not from the load state.
    const auto syslog = Loaded<CSyslog>([](VxCore::Syslog& s) { s.lMsgSeverity = 3; });
    const auto loading = InState<CSntpConfig>(CUnitData::kLoading);
    Check({
        {"router is the third string", [&] { return ip.GetStaticRouterIpText(); }, "192.0.2.3"},
        {"mask is the fourth", [&] { return ip.GetStaticSubnetMaskIpText(); }, "255.255.255.0"},
        {"static", [&] { return ip.GetUseDhcpText(); }, "Static"},
        {"dhcp", [&] { return current.GetUseDhcpText(); }, "DHCP"},
        {"host", [&] { return current.GetFleetwardenHostText(); }, "mgmt.example"},
        {"empty dhcp host is empty, not n/a", [&] { return dhcp.GetDhcpHostText(); }, ""},
        {"loading", [&] { return loading.GetStaticSntpHostText(); }, "Loading"},
        // No metadata cache to ask: nothing to look the label up in.
        {"label without metadata", [&] { return syslog.GetMsgSeverityText(1); }, "n/a"},
    });
}

TEST(HolderRules, Ports)
{
    // Offsets are shown with two decimals: -3.5 becomes "-3.50" and 0 becomes "0.00". The argument
    // of the getter decides whether " dB" is appended.
    const auto port = Loaded<CPort>([](VxCore::Port& s) {
        s.dInputOffset = -3.5;
        s.dOutputOffset = 0;
    });
    const auto v2 = Loaded<CPort_v2>([](VxCore::Port_v2& s) { s.bT38FaxEnable = true; });
    const auto v2off = Loaded<CPort_v2>([](VxCore::Port_v2& s) { s.bT38FaxEnable = false; });
    // These two holders have no values, and both getters are asked for the unit. Only the
    // placeholder may come back, so the state has to be tested before the number is formatted.
    const auto fresh = InState<CPortWithoutT38>(CUnitData::kNotLoaded);
    const auto loading = InState<CPortWithoutT38>(CUnitData::kLoading);
    Check({
        {"offset", [&] { return port.GetInputOffsetText(false); }, "-3.50"},
        {"offset with unit", [&] { return port.GetInputOffsetText(true); }, "-3.50 dB"},
        {"zero", [&] { return port.GetOutputOffsetText(false); }, "0.00"},
        {"placeholder never gets the unit", [&] { return fresh.GetInputOffsetText(true); }, "n/a"},
        {"loading", [&] { return loading.GetOutputOffsetText(true); }, "Loading"},
        {"T.38 v2 yes", [&] { return v2.GetT38FaxEnableText(); }, "Yes"},
        {"T.38 v2 no", [&] { return v2off.GetT38FaxEnableText(); }, "No"},
    });
    // The field name differs between the two versions, so code that looks the state up by name has
    // to take the constant of the class it works on.
    EXPECT_EQ(CPort::s_strChangeStateField, "lChangeState");
    EXPECT_EQ(CPort_v2::s_strStateField, "lState");

    // The country cache: emptied by a load and by a read while not loaded.
    CPortLocale locale;
    // -1 means that no country is cached. It has to lie outside the usable codes, or an empty
    // cache would look like a real country.
    EXPECT_EQ(locale.GetCachedCountry(), -1);
    VxCore::PortLocale data;
    data.lCountry = 2;
    locale.SetFromStruct(data);
    // The structure now holds country 2, yet the cache stays at -1: a load does not copy the
    // country into it.
    EXPECT_EQ(locale.GetCachedCountry(), -1);
    EXPECT_EQ(locale.GetCountryText(1), "n/a");  // no metadata cache
    // After this call the next read takes the path for a holder that is not loaded. It gives the
    // same "n/a" as the read before it, but for another reason.
    locale.Invalidate();
    EXPECT_EQ(locale.GetCountryText(1), "n/a");
    EXPECT_EQ(locale.GetCachedCountry(), -1);
}

// Codes are matched exactly against a table per member. 150 lies between known codes and shows
// "Unknown (150)" instead of the nearest label, and zero or a negative value keeps its number too.
// Labels are not shared between members: 225 is "Ip6AutoConfig" as a connection type but "Network
// Conflict" as a status.
TEST(HolderRules, FifthGenerationNetworkTables)
{
    // The inner lambda copies both codes with [=], and Loaded runs it before returning, so the
    // holder that comes back no longer depends on the arguments.
    const auto uplink = [](short type, short protocol) {
        return Loaded<CUplinkConfig_gen5>([=](VxCore::UplinkConfig_gen5& s) {
            s.nUplinkConnectionType = type;
            s.nUplinkPppProtocol = protocol;
            s.strUplinkPppPassword = "secret";
        });
    };
    const auto status = [](short value) {
        return Loaded<CUplinkStatus_gen5>([=](VxCore::UplinkStatus_gen5& s) { s.nUplinkStatus = value; });
    };
    const auto source = [](short value) {
        return Loaded<CDnsSourceConfig_gen5>([=](VxCore::DnsSourceConfig_gen5& s) { s.nConfigSource = value; });
    };
    Check({
        {"connection 225", [&] { return uplink(225, 0).GetUplinkConnectionTypeText(); }, "Ip6AutoConfig"},
        {"connection 300", [&] { return uplink(300, 0).GetUplinkConnectionTypeText(); }, "PppIpcp"},
        {"connection 150", [&] { return uplink(150, 0).GetUplinkConnectionTypeText(); }, "Unknown (150)"},
        {"connection 0", [&] { return uplink(0, 0).GetUplinkConnectionTypeText(); }, "Unknown (0)"},
        {"connection -100", [&] { return uplink(-100, 0).GetUplinkConnectionTypeText(); }, "Unknown (-100)"},
        {"ppp chap", [&] { return uplink(100, 200).GetUplinkPppProtocolText(); }, "Chap"},
        {"ppp other", [&] { return uplink(100, 300).GetUplinkPppProtocolText(); }, "Unknown (300)"},
        {"status 300", [&] { return status(300).GetUplinkStatusText(); }, "Waiting responce"},
        {"status 225", [&] { return status(225).GetUplinkStatusText(); }, "Network Conflict"},
        {"status 500", [&] { return status(500).GetUplinkStatusText(); }, "Unknown (500)"},
        {"source 100", [&] { return source(100).GetConfigSourceText(); }, "Automatic"},
        {"source 0", [&] { return source(0).GetConfigSourceText(); }, "Unknown (0)"},
        {"source 200", [&] { return source(200).GetConfigSourceText(); }, "Static"},
        {"source before loading", [&] { return InState<CDnsSourceConfig_gen5>(0).GetConfigSourceText(); }, "n/a"},
        {"host loading", [&] { return InState<CHostConfig_gen5>(1).GetConfigDomainSourceText(); }, "Loading"},
        {"null string", [&] { return Loaded<CHostConfig_gen5>([](VxCore::HostConfig_gen5&) {}).GetHostNameText(); },
         ""},
    });

    // Builds one interface row from the three values that the uplink rule looks at.
    const auto interfaces = [](const char* name, bool active, short status) {
        return Loaded<CNetworkInterfaces_gen5>([=](VxCore::NetworkInterfaces_gen5& s) {
            s.strInterfaceName = name;
            s.bInterfaceActivation = active;
            s.nConfigStatus = status;
        });
    };
    struct Uplink {
        const char* label;
        CNetworkInterfaces_gen5 row;
        bool active;
    };
    // A row counts as the active uplink when its name is "uplink" in any case, it is activated and
    // its status is 100. The second, third and fourth rows each break just one of these
    // conditions, so a dropped condition shows up in exactly one row. The last row has no loaded
    // data to judge.
    const Uplink uplinks[] = {
        {"capitals", interfaces("UPLINK", true, 100), true},
        {"longer name", interfaces("Uplink2", true, 100), false},
        {"inactive", interfaces("Uplink", false, 100), false},
        {"status 200", interfaces("Uplink", true, 200), false},
        {"not loaded", InState<CNetworkInterfaces_gen5>(CUnitData::kLoading), false},
    };
    for (const Uplink& u : uplinks) {
        EXPECT_EQ(u.row.IsActiveUplink(), u.active) << u.label;
    }
}

// Holds one lookup table per member again. Code 200 is no language here although it names a
// protocol or source elsewhere, and 250 between two results stays unknown.
TEST(HolderRules, TransferAndFirmwarePackTables)
{
    const auto transfer = [](short protocol) {
        return Loaded<CTransferConfig_gen5>([=](VxCore::TransferConfig_gen5& s) { s.sProtocol = protocol; });
    };
    const auto packs = [](short language) {
        return Loaded<CFirmwarePacksConfig_gen5>([=](VxCore::FirmwarePacksConfig_gen5& s) { s.sLanguage = language; });
    };
    const auto last = [](short result) {
        return Loaded<CLastInstallationFirmwarePacks_gen5>(
            [=](VxCore::LastInstallationFirmwarePacks_gen5& s) { s.sLastInstallationResult = result; });
    };
    // The index is shown one higher than it is stored, in 32 bits and with a sign. Stored 0 shows
    // "1", 4294967295 wraps round to "0", and 2147483647 plus one shows as "-2147483648".
    const auto index = [](CORBA::ULong value) {
        return Loaded<CConfiguredFirmwarePacks_gen5>(
            [=](VxCore::ConfiguredFirmwarePacks_gen5& s) { s.ulIndex = value; });
    };
    Check({
        {"protocol 0", [&] { return transfer(0).GetProtocolText(); }, "Unknown (0)"},
        {"protocol 600", [&] { return transfer(600).GetProtocolText(); }, "Unknown (600)"},
        {"protocol 400", [&] { return transfer(400).GetProtocolText(); }, "Ftp"},
        {"language 100", [&] { return packs(100).GetLanguageText(); }, "English"},
        {"language 200", [&] { return packs(200).GetLanguageText(); }, "Unknown (200)"},
        {"result 250", [&] { return last(250).GetLastInstallationResultText(); }, "Unknown (250)"},
        {"result 300", [&] { return last(300).GetLastInstallationResultText(); }, "fail"},
        {"index 0", [&] { return index(0).GetIndexText(); }, "1"},
        {"index max", [&] { return index(4294967295u).GetIndexText(); }, "0"},
        {"index wraps signed", [&] { return index(2147483647u).GetIndexText(); }, "-2147483648"},
        {"row loading", [&] { return InState<CInstalledFirmwarePacks_gen5>(1).GetVersionText(); }, "Loading"},
        {"null version",
         [&] { return Loaded<CInstalledFirmwarePacks_gen5>([](VxCore::InstalledFirmwarePacks_gen5&) {}).GetVersionText(); },
         ""},
    });
}

TEST(HolderRules, SoftwareDownloadAndConfigurationFetching)
{
    // The secrets have 7, 0 and 25 characters, so a mask that followed the length of the text
    // would differ between them.
    const auto fetching = Loaded<CConfigFileFetching>([](VxCore::ConfigFileFetching& s) {
        s.strPassword = "hunter2";
        s.strGenericSecret = CORBA::string_dup("");
        s.strSpecificSecret = "a much longer secret text";
    });
    const auto config = Loaded<CSoftwareDownloadConfig>([](VxCore::SoftwareDownloadConfig& s) { s.strPassword = "x"; });
    // 65535 is the largest value of an unsigned short. Formatted through a signed 16-bit type it
    // would show as "-1".
    const auto download = Loaded<CSoftwareDownload>([](VxCore::SoftwareDownload& s) {
        s.usPrimaryStaticPort = 65535;
        s.strPath = "/fw";
    });
    // With DHCP on, the emergency host is the text passed by the caller, even an empty one, with
    // no fallback to the static host. With DHCP off it is the stored static host and the argument
    // is ignored. A holder that is not loaded shows its state in either case.
    const auto v2 = [](bool dhcp) {
        return Loaded<CSoftwareDownloadV2>([=](VxCore::SoftwareDownload_v2& s) {
            s.bUseDhcp = dhcp;
            s.strServerStaticEmergencyHost = "static.example";
        });
    };
    // The mask is taken from a getter instead of being written out, so its look may change without
    // touching this test as long as all secrets share it.
    const std::string mask = fetching.GetPasswordText();
    // Without this check a getter that returned an empty text would pass the search below, and a
    // set password would look like an unset one.
    EXPECT_FALSE(mask.empty());
    EXPECT_EQ(mask.find("hunter2"), std::string::npos);
    // The mask tells neither the text nor its length.
    EXPECT_EQ(fetching.GetSpecificSecretText(), mask);
    EXPECT_EQ(config.GetPasswordText(), mask);
    // The members themselves go to the unit unchanged.
    EXPECT_STREQ(fetching.GetStruct().strPassword.in(), "hunter2");
    Check({
        {"empty secret", [&] { return fetching.GetGenericSecretText(); }, ""},
        {"port 65535", [&] { return download.GetPrimaryStaticPortText(); }, "65535"},
        {"path", [&] { return download.GetPathText(); }, "/fw"},
        {"emergency host, dhcp", [&] { return v2(true).GetEmergencyHostText("current.example"); }, "current.example"},
        {"emergency host, dhcp, empty", [&] { return v2(true).GetEmergencyHostText(""); }, ""},
        {"emergency host, static", [&] { return v2(false).GetEmergencyHostText("current.example"); },
         "static.example"},
        {"emergency host not loaded", [&] { return InState<CSoftwareDownloadV2>(1).GetEmergencyHostText("x"); },
         "Loading"},
        {"update period not loaded", [&] { return InState<CConfigFileFetching>(0).GetUpdatePeriodText(1); }, "n/a"},
        {"update period loading", [&] { return InState<CSoftwareDownloadConfig>(1).GetUpdatePeriodText(1); },
         "Loading"},
        {"masked while not loaded", [&] { return InState<CConfigFileFetching>(0).GetPasswordText(); }, "n/a"},
    });

    // A copy is deep: the source keeps its text.
    CSoftwareDownload copy = download;
    // Writes through the copy only. If both holders shared one string buffer, the path of
    // `download` would change as well.
    copy.GetStruct().strPath = "/other";
    EXPECT_EQ(download.GetPathText(), "/fw");
    EXPECT_EQ(copy.GetLoadState(), CUnitData::kLoaded);
}

// The inserted text is data and must not be formatted a second time. In "bad %d %s value" a second
// pass would put the number 3 into the message's own "%d" instead of the one after "DNS #".
TEST(ResultTexts, RowAndMessageAreFilledOnceAndPercentSignsStay)
{
    struct Case {
        const char* format;
        const char* text;
        int number;
        const char* expected;
    };
    // The prefix ends in a blank and the format adds another, hence the two blanks before "Port".
    // The last format has no "%d", so its number is left out.
    const Case cases[] = {
        {"%s Port #%d", "02005EA1B2C3 : Success ", 1, "02005EA1B2C3 : Success  Port #1"},
        {"WardenException %s - DNS #%d", "bad %d %s value", 3, "WardenException bad %d %s value - DNS #3"},
        {"Syslog Config: WardenException %s", "100%", 0, "Syslog Config: WardenException 100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillResultText(c.format, c.text, c.number), c.expected) << c.format;
    }
}

}  // namespace
