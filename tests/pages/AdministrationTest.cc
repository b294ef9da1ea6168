// The Administration item, page and dialogs without a server: which uplink
// carrier a software version picks, which dialog a unit gets, the page's
// composed texts, and what the two dialogs enable and copy back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include "client/pages/AdministrationDlg.h"
#include "client/pages/AdministrationTemplate.h"
#include "client/pages/AdministrationView.h"
#include "client/pages/Administration_gen5Dlg.h"
#include "client/pages/PageCatalog.h"
#include "common/qt/DialogFit.h"
#include "tests/fixtures/qt/ScriptedPrompter.h"
#include "tests/fixtures/qt/WindowSystemInput.h"

namespace {

using T = CAdministrationTemplate;

// Both fixtures and the version test start from a unit that has each setting, so whatever goes
// missing later is the doing of the code under test, not of the starting flags.
std::vector<bool> AllFlags()
{
    return std::vector<bool>(T::kFlagCount, true);
}

// The item's keys as the page catalog gives them to its creator.
std::vector<const char*> CatalogKeys()
{
    // Matches on the visible label. When no creator carries it, the list comes back empty, and the
    // caller's size check fails before a key is indexed.
    for (const SGroupCreator& creator : GroupCreators()) {
        if (std::string(creator.label) == "Administration") {
            return creator.keys;
        }
    }
    return {};
}

TEST(AdministrationItem, TheSoftwareVersionPicksTheUplinkCarrierComparedAsAVersion)
{
    // The version has four parts, compared from the left. In {2, 0, 30, 99} the third part, 30
    // against 31, already decides, so the large fourth part does not lift it over the boundary.
    // Likewise 2.1.5 is newer although 5 is less than 31.
    struct Case {
        const char* label;
        std::vector<int> version; // empty: not known
        bool uplink;
        bool interfaces;
        bool ppp;
    } cases[] = {
        {"2.0.31: interfaces", {2, 0, 31, 0}, false, true, true},
        {"2.1.5 is newer than 2.0.31: interfaces", {2, 1, 5, 0}, false, true, true},
        {"3.0.5: interfaces", {3, 0, 5, 0}, false, true, true},
        {"5.0.3 (the demo unit): interfaces", {5, 0, 3, 0}, false, true, true},
        {"2.0.30: uplink structure", {2, 0, 30, 99}, true, false, false},
        {"1.9.99: uplink structure", {1, 9, 99, 0}, true, false, false},
        {"version unknown: both kept", {}, true, true, true},
    };
    for (const Case& c : cases) {
        std::vector<bool> flags = AllFlags();
        // Null is how the rule is told that the version is unknown. It is passed explicitly
        // because data() of an empty vector need not be null.
        T::ApplyVersionRule(c.version.empty() ? nullptr : c.version.data(), flags);
        EXPECT_EQ(flags[T::kUplinkConfig_gen5], c.uplink) << c.label;
        EXPECT_EQ(flags[T::kNetworkInterfaces_gen5], c.interfaces) << c.label;
        EXPECT_EQ(flags[T::kPppConfig_gen5], c.ppp) << c.label;
        // These two settings do not depend on the version, so the rule must leave them set in each
        // case, including the unknown one.
        EXPECT_TRUE(flags[T::kHostConfig_gen5]) << c.label;
        EXPECT_TRUE(flags[T::kFleetwardenConfig]) << c.label;
    }
}

// One editable fifth-generation setting is enough to choose the newer dialog, while the read-only
// status settings do not count, since they give the dialog nothing to edit.
TEST(AdministrationItem, OneFifthGenerationSettingOpensTheFifthGenerationDialog)
{
    struct Case {
        const char* label;
        std::vector<int> set;
        bool gen5;
    } cases[] = {
        {"classic settings only", {T::kFleetwardenConfig, T::kUnitIpConfig, T::kSyslog, T::kCurrentIpConfig}, false},
        {"read-only fifth-generation status only", {T::kSyslog, T::kUplinkStatus_gen5, T::kCurrentDnsConfig_gen5},
         false},
        {"only the SNTP client of the fifth generation", {T::kSntpConfig_gen5}, true},
        {"only the PPP settings", {T::kPppConfig_gen5}, true},
        {"only the network interfaces", {T::kNetworkInterfaces_gen5}, true},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        // Starts from no settings at all, so the answer can come only from the indexes the case
        // lists.
        std::vector<bool> flags(T::kFlagCount, false);
        for (int index : c.set) {
            flags[index] = true;
        }
        EXPECT_EQ(T::IsFifthGeneration(flags), c.gen5) << c.label;
    }
    const std::vector<const char*> keys = CatalogKeys();
    // A flag's index is also the index of its key in the catalog, so the two lists must have equal
    // length. The check is fatal because the next line indexes the keys.
    ASSERT_EQ(keys.size(), static_cast<size_t>(T::kFlagCount));
    // Spot check that the order agrees as well as the length: a key inserted or moved in the
    // catalog ahead of this one would shift it away from its flag.
    EXPECT_STREQ(keys[T::kNetworkInterfaces_gen5], CNetworkInterfaces_gen5::Key());
}

TEST(AdministrationPage, ServerRowsShowCurrentThenDhcpSuppliedThenStaticHosts)
{
    using S = CAdministrationView::SServerState;
    // Each of the three sources has its own host name, so the text that comes back tells which
    // source was used. The two read marks keep the struct's defaults here; only the next helper
    // sets them.
    const auto state = [](bool configured, bool useDhcp, bool hasDhcp, bool hasCurrent, bool currentUseDhcp) {
        S s;
        s.configured = configured;
        s.useDhcp = useDhcp;
        s.staticHost = "static.example";
        s.hasDhcp = hasDhcp;
        s.dhcpHost = "dhcp.example";
        s.hasCurrent = hasCurrent;
        s.currentUseDhcp = currentUseDhcp;
        s.currentHost = "current.example";
        return s;
    };
    // Works on its own copy of the state and puts the text into the host of the copy that failed:
    // the current host when currentRead is false, otherwise the static host. In the first such
    // case currentUseDhcp is false, which would read as "Static" if the mode were taken from the
    // blank copy; "n/a" is expected instead.
    const auto unread = [](S s, bool currentRead, bool configuredRead, const char* text) {
        s.currentRead = currentRead;
        s.configuredRead = configuredRead;
        (currentRead ? s.staticHost : s.currentHost) = text;
        return s;
    };
    struct Case {
        const char* label;
        S s;
        const char* host;
        const char* mode;
    } cases[] = {
        {"not configured", state(false, true, true, true, true), "n/a", "n/a"},
        {"current twin wins", state(true, false, true, true, true), "current.example", "DHCP"},
        {"current twin static", state(true, true, true, true, false), "current.example", "Static"},
        {"DHCP twin, configured for DHCP", state(true, true, true, false, false), "dhcp.example", "DHCP"},
        {"DHCP twin, configured static", state(true, false, true, false, true), "static.example", "Static"},
        {"no twin", state(true, true, false, false, false), "n/a", "n/a"},
        // A copy that could not be read gives its getters' "n/a", and its
        // mode is not taken from a blank copy.
        {"current twin not read", unread(state(true, false, true, true, false), false, true, "n/a"), "n/a", "n/a"},
        {"configuration not read", unread(state(true, false, true, false, false), true, false, "n/a"), "n/a", "n/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAdministrationView::CurrentHostText(c.s), c.host) << c.label;
        EXPECT_EQ(CAdministrationView::ModeText(c.s), c.mode) << c.label;
    }
}

// The name must match in case, and a later match replaces an earlier one: with Uplink, Lan, Uplink
// the address is that of the third row, 192.0.2.5. Without a match the text is "n/a", not an empty
// string.
TEST(AdministrationPage, TheUplinkAddressComesFromTheLastRowNamedExactlyUplink)
{
    // The link name is the same in each row, so only the interface name can decide which address
    // is taken.
    const auto row = [](const char* name, const char* ip) {
        CNetworkInterfacesStatus_gen5 r;
        VxCore::NetworkInterfacesStatus_gen5 s;
        s.strInterfaceName = name;
        s.strLinkName = "eth";
        s.strCurrentIpAddr = ip;
        r.SetFromStruct(s);
        return r;
    };
    struct Case {
        const char* label;
        std::vector<CNetworkInterfacesStatus_gen5> rows;
        const char* ip;
    } cases[] = {
        {"no rows", {}, "n/a"},
        {"no row named Uplink", {row("Lan", "192.0.2.1")}, "n/a"},
        {"lower case is another name", {row("Uplink", "192.0.2.2"), row("uplink", "192.0.2.3")}, "192.0.2.2"},
        {"the later of two wins", {row("Uplink", "192.0.2.4"), row("Lan", "192.0.2.1"), row("Uplink", "192.0.2.5")},
         "192.0.2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAdministrationView::UplinkCurrentIpText(c.rows), c.ip) << c.label;
    }
    // Labels go by zero-based row index. Index 4 is the first one past the four named servers and
    // must give "Unknown".
    const std::vector<std::string> labels = {"Primary DNS", "Secondary DNS", "Third DNS", "Fourth DNS", "Unknown"};
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(CAdministrationView::DnsLabel(i), labels[i]) << i;
    }
}

CUnitId Unit()
{
    return CUnitId("02005EA1B2C3", 1, 1, true);
}

// A classic dialog with the unit's values; without the unit type's
// enumerations the severity list stays empty.
struct CClassicFixture : CWithApplication {
    // The order of these members matters: the dialog is built from the item and the prompter, so
    // both must be declared before it. Destruction runs the other way round, so the dialog goes
    // first.
    CScriptedPrompter prompter;
    T item;
    CAdministrationDlg dialog;

    // The three switches decide which optional structures are handed to the dialog. The item's
    // flags are all set regardless, so a structure counts as absent here because it was never
    // copied in.
    CClassicFixture(bool sntp, bool downloadV2, bool download)
        : item(Unit(), AllFlags()), dialog(item, prompter, nullptr)
    {
        CUnitIpConfig ip;
        VxCore::UnitIpConfig i;
        // Static addressing makes the address fields start enabled, and lets the OK test switch
        // DHCP on with a single key press.
        i.bUseDhcp = false;
        i.strStaticLocalIp = "192.0.2.10";
        i.strStaticSubnetMaskIp = "255.255.255.0";
        i.strStaticRouterIp = "192.0.2.1";
        i.strStaticPrimDnsIp = "192.0.2.53";
        i.strStaticSecDnsIp = "192.0.2.54";
        ip.SetFromStruct(i);
        dialog.CopyIn(ip);
        CFleetwardenConfig server;
        VxCore::FleetwardenConfig f;
        f.bEnable = true;
        f.bUseDhcp = false;
        f.strStaticFleetwardenHost = "fleet.example";
        // The OK test never edits this port, so finding 162 again afterwards shows that the copy
        // was updated and not rebuilt from the controls.
        f.usStaticFleetwardenTrapPort = 162;
        server.SetFromStruct(f);
        dialog.CopyIn(server);
        if (sntp) {
            CSntpConfig value;
            VxCore::SntpConfig s;
            s.bEnable = true;
            s.bUseDhcp = true;
            s.strStaticSntpHost = "time.example";
            s.usStaticSntpPort = 123;
            value.SetFromStruct(s);
            dialog.CopyIn(value);
        }
        CSyslog syslog;
        VxCore::Syslog l;
        l.lMsgSeverity = 4;
        l.bUseDhcp = false;
        l.strStaticHost = "log.example";
        l.usStaticPort = 514;
        syslog.SetFromStruct(l);
        dialog.CopyIn(syslog, CUnitAbstractionInfo());
        if (downloadV2) {
            CSoftwareDownloadV2 value;
            VxCore::SoftwareDownload_v2 d;
            d.strFileName = "fw.bin";
            d.strEmergencyFileName = "rescue.bin";
            d.bUseDhcp = false;
            d.strServerStaticHost = "sw.example";
            d.usServerStaticPort = 69;
            d.strServerStaticEmergencyHost = "rescue.example";
            d.usServerStaticEmergencyPort = 69;
            value.SetFromStruct(d);
            dialog.CopyIn(value);
        }
        // With both switches on, the older structure goes in after the newer one. The shared
        // fields are then expected to show the older one's values, under the newer one's labels.
        if (download) {
            CSoftwareDownload value;
            VxCore::SoftwareDownload d;
            d.strPath = "/old";
            d.bUseDhcp = true;
            d.strPrimaryStaticHost = "primary.example";
            d.usPrimaryStaticPort = 69;
            d.strSecondaryStaticHost = "secondary.example";
            d.usSecondaryStaticPort = 70;
            value.SetFromStruct(d);
            dialog.CopyIn(value);
        }
        // Called once the structures are in and before the dialog is shown; the tests read enabled
        // states and texts only after this point.
        dialog.Prepare();
        // Needed for the visibility checks: isVisible() is false for any child of a window that
        // has not been shown.
        dialog.show();
    }
    // Goes through a real click instead of calling accept(), so the dialog's own checks run and a
    // disabled button would leave the result unaccepted.
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// Labels and the emergency field depend only on whether the newer structure is there; the values
// depend on which structure was copied in. With neither, the older labels stand over empty fields.
TEST(AdministrationDialog, TheDownloadFieldsFollowTheStructureTheUnitHas)
{
    struct Case {
        const char* label;
        bool downloadV2;
        bool download;
        bool emergencyShown;
        const char* primaryLabel;
        const char* primary;
        const char* path;
    } cases[] = {
        {"newer structure", true, false, true, "Software Server", "sw.example", "fw.bin"},
        {"older structure", false, true, false, "Primary server", "primary.example", "/old"},
        {"both: the older one's values", true, true, true, "Software Server", "primary.example", "/old"},
        {"neither", false, false, false, "Primary server", "", ""},
    };
    for (const Case& c : cases) {
        CClassicFixture f(true, c.downloadV2, c.download);
        EXPECT_EQ(f.dialog.EmergencyFileEdit()->isVisible(), c.emergencyShown) << c.label;
        EXPECT_EQ(f.dialog.PrimaryServerLabel()->text(), c.primaryLabel) << c.label;
        EXPECT_EQ(f.dialog.SecondaryServerLabel()->text(), c.downloadV2 ? "Emergency Server" : "Secondary Server")
            << c.label;
        EXPECT_EQ(f.dialog.PathLabel()->text(), c.downloadV2 ? "Filename/Pathname" : "Pathname") << c.label;
        EXPECT_EQ(f.dialog.PrimaryServerEdit()->text(), c.primary) << c.label;
        EXPECT_EQ(f.dialog.PathEdit()->text(), c.path) << c.label;
    }
    CClassicFixture f(true, true, false);
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_administration_dialog");
}

TEST(AdministrationDialog, TallerThanTheScreenItsFieldsScrollAndItsButtonsStayInSight)
{
    // The application has to exist before primaryScreen() is asked for, and the fixture that would
    // otherwise bring it up is created only after the screen has been made small.
    TestApplication();
    const fwtest::CScreenSize small(*QGuiApplication::primaryScreen(), QRect(0, 0, 800, 400));
    CClassicFixture f(true, true, false);
    // As the dialog runner opens it.
    f.dialog.hide();
    // The fixture has already shown the dialog, so it is hidden, fitted to the 400 pixel screen
    // and then shown again.
    fwdialog::FitToScreen(f.dialog);
    f.dialog.show();
    // frameGeometry() includes the title bar and borders, which have to fit on the screen too.
    EXPECT_LE(f.dialog.frameGeometry().height(), 400);
    const auto* scroll = f.dialog.findChild<QScrollArea*>("dialogScroll");
    ASSERT_NE(scroll, nullptr);
    // The button's position is relative to its parent, so it is mapped into the dialog's
    // coordinates before being compared with the dialog's rectangle.
    const QRect ok(f.dialog.OkButton()->mapTo(&f.dialog, QPoint(0, 0)), f.dialog.OkButton()->size());
    EXPECT_TRUE(f.dialog.rect().contains(ok));
    // Every field is in the scroll area, the last one reached by scrolling.
    QLineEdit* path = f.dialog.PathEdit();
    EXPECT_TRUE(scroll->widget()->isAncestorOf(path));
    // The pointer is const for the read-only checks, but scrolling changes the area.
    const_cast<QScrollArea*>(scroll)->ensureWidgetVisible(path);
    // The visible region is what remains after clipping by the viewport; it is empty for a field
    // that is scrolled out of sight, even though isVisible() is true for it.
    EXPECT_FALSE(path->visibleRegion().isEmpty());
    // Wide enough: once laid out, nothing scrolls across.
    EXPECT_TRUE(fwtest::ServeUntil([scroll] { return !scroll->horizontalScrollBar()->isVisible(); }));
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_administration_dialog_small_screen");
    fwtest::QueueClick(*path);
    fwtest::FlushWindowSystemInput();
    EXPECT_TRUE(path->hasFocus());
    path->clear();
    for (const QChar c : QString("new.bin")) {
        // Qt numbers letter keys by their capital, while the text carries the character as typed:
        // for "n" the key is 0x4E and the text is "n". The full stop has no capital and keeps its
        // own code, 0x2E.
        fwtest::QueueKey(*path, c.toUpper().unicode(), c);
    }
    // The OK click is queued behind the typed keys and flushed with them, so the whole name has to
    // arrive in the field before the dialog copies it back.
    fwtest::QueueClick(*f.dialog.OkButton());
    fwtest::FlushWindowSystemInput();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_STREQ(f.dialog.Copies().downloadV2->GetStruct().strFileName, "new.bin");
}

// Edits some fields, presses OK and compares the copies with the unit's values: edited fields
// carry the new text, and those without an edit keep what was copied in.
TEST(AdministrationDialog, OkCopiesBackWithOneTargetAndKeepsWhatNoControlShows)
{
    CClassicFixture f(true, true, false);
    EXPECT_EQ(f.dialog.windowTitle(), "Administration");
    EXPECT_EQ(f.dialog.LocalIpEdit()->text(), "192.0.2.10");
    EXPECT_TRUE(f.dialog.LocalIpEdit()->isEnabled());
    EXPECT_TRUE(f.dialog.SntpDhcpCheck()->isChecked());
    EXPECT_EQ(f.dialog.SeverityCombo()->count(), 0);
    f.dialog.LocalIpEdit()->setText("192.0.2.11");
    f.dialog.ServerHostEdit()->setText("fleet2.example");
    // Space toggles the focused check box, here from static to DHCP. The address typed just before
    // must still be copied back although DHCP is now on.
    QTest::keyClick(f.dialog.IpDhcpCheck(), Qt::Key_Space);
    f.dialog.EmergencyFileEdit()->setText("rescue2.bin");
    // With the newer structure, the second server field is the emergency server, so this text is
    // expected in the emergency host.
    f.dialog.SecondaryServerEdit()->setText("rescue2.example");
    f.dialog.SyslogHostEdit()->setText("log2.example");
    f.Ok();
    ASSERT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(f.prompter.texts.empty());
    const CAdministrationDlg::SCopies& c = f.dialog.Copies();
    EXPECT_STREQ(c.ip->GetStruct().strStaticLocalIp, "192.0.2.11");
    EXPECT_TRUE(c.ip->GetStruct().bUseDhcp);
    EXPECT_STREQ(c.fleetwarden->GetStruct().strStaticFleetwardenHost, "fleet2.example");
    EXPECT_EQ(c.fleetwarden->GetStruct().usStaticFleetwardenTrapPort, 162);
    EXPECT_STREQ(c.downloadV2->GetStruct().strEmergencyFileName, "rescue2.bin");
    EXPECT_STREQ(c.downloadV2->GetStruct().strServerStaticEmergencyHost, "rescue2.example");
    EXPECT_STREQ(c.syslog->GetStruct().strStaticHost, "log2.example");
    // No severity selected: the unit's stays.
    EXPECT_EQ(c.syslog->GetStruct().lMsgSeverity, 4);
    EXPECT_EQ(c.syslog->GetStruct().usStaticPort, 514);
    EXPECT_TRUE(f.dialog.IpAllowed());
}

// The first dialog sets the exclusion, the second finds it set and clears it, and the third finds
// it cleared. The test therefore needs the exclusion unset at its start and leaves it that way.
TEST(AdministrationDialog, WithoutSntpItsControlsAreDisabledAndTheExclusionIsRemembered)
{
    {
        CClassicFixture f(false, false, true);
        EXPECT_FALSE(f.dialog.SntpBox()->isEnabled());
        EXPECT_FALSE(f.dialog.SntpHostEdit()->isEnabled());
        EXPECT_FALSE(f.dialog.SntpEnableCheck()->isEnabled());
        // Other groups absent or not stay enabled.
        EXPECT_TRUE(f.dialog.ServerHostEdit()->isEnabled());
        EXPECT_FALSE(f.dialog.ExcludeCheck()->isChecked());
        QTest::keyClick(f.dialog.ExcludeCheck(), Qt::Key_Space);
        // One target: every IP field stays enabled, and IP is written.
        EXPECT_TRUE(f.dialog.SubnetMaskEdit()->isEnabled());
        EXPECT_TRUE(f.dialog.LocalIpEdit()->isEnabled());
        f.Ok();
        // With a single target the exclusion has no effect: the box was checked above, yet IP may
        // still be written.
        EXPECT_TRUE(f.dialog.IpAllowed());
    }
    {
        CClassicFixture f(true, false, true);
        EXPECT_TRUE(f.dialog.ExcludeCheck()->isChecked());
        // This dialog is destroyed without OK, and the next one still finds the box cleared, so
        // remembering the choice does not wait for OK.
        QTest::keyClick(f.dialog.ExcludeCheck(), Qt::Key_Space);
    }
    CClassicFixture f(true, false, true);
    EXPECT_FALSE(f.dialog.ExcludeCheck()->isChecked());
}

// A fifth-generation dialog; the uplink comes as the structure or as the
// interface rows.
struct CGen5Fixture : CWithApplication {
    CScriptedPrompter prompter;
    T item;
    CAdministration_gen5Dlg dialog;

    // A type of 0 selects the interface rows, and any other value the uplink structure. Only one
    // of the two setters is called for a dialog, as a software version would leave only one
    // carrier.
    CGen5Fixture(int uplinkType, std::vector<VxCore::NetworkInterfaces_gen5> interfaces, size_t dnsRows)
        : item(Unit(), AllFlags()), dialog(item, prompter, nullptr)
    {
        if (uplinkType != 0) {
            CUplinkConfig_gen5 value;
            VxCore::UplinkConfig_gen5 u;
            u.nUplinkConnectionType = static_cast<CORBA::Short>(uplinkType);
            u.strUplinkStaticIpAddr = "198.51.100.2";
            u.strUplinkPppServiceName = "isp";
            u.nUplinkPppProtocol = 100;
            u.strUplinkPppUserName = "user";
            u.strUplinkPppPassword = "secret";
            value.SetFromStruct(u);
            dialog.SetUplinkConfig(value, CUnitAbstractionInfo());
        } else {
            std::vector<CNetworkInterfaces_gen5> rows;
            for (const auto& s : interfaces) {
                rows.emplace_back();
                rows.back().SetFromStruct(s);
            }
            dialog.SetNetworkInterfacesRows(rows, CUnitAbstractionInfo());
        }
        CHostConfig_gen5 host;
        VxCore::HostConfig_gen5 h;
        h.strHostName = "gw5";
        h.strDomainName = "example.net";
        // In the dialog 100 appears as the checked automatic box and 200 as the unchecked one. The
        // domain starts at 100 and SNTP below at 200, so one toggle of each covers both
        // directions.
        h.nConfigDomainSource = 100;
        host.SetFromStruct(h);
        dialog.CopyIn(host);
        CSntpConfig_gen5 sntp;
        VxCore::SntpConfig_gen5 s;
        s.nConfigSource = 200;
        s.strStaticServerHost = "time.example";
        s.strTimeZone = "UTC";
        s.unSynchronizationPeriod = 60;
        s.unSynchronizationPeriodOnError = 5;
        sntp.SetFromStruct(s);
        dialog.CopyIn(sntp);
        std::vector<CDnsConfig_gen5> dns(dnsRows);
        for (size_t i = 0; i < dnsRows; ++i) {
            VxCore::DnsConfig_gen5 d;
            d.strStaticDns = ("192.0.2." + std::to_string(i + 1)).c_str();
            dns[i].SetFromStruct(d);
        }
        dialog.CopyIn(dns);
        dialog.Prepare();
        dialog.show();
    }
    void Ok() { QTest::mouseClick(dialog.OkButton(), Qt::LeftButton); }
};

// Status comes before type, and both are short, so swapping them would compile unnoticed. The
// static address is the same in each row; only the index tells which one was chosen.
VxCore::NetworkInterfaces_gen5 Interface(const char* name, bool active, short status, short type)
{
    VxCore::NetworkInterfaces_gen5 s;
    s.strInterfaceName = name;
    s.nInterfaceConnectionType = type;
    s.strInterfaceStaticIpAddr = "203.0.113.9";
    s.bInterfaceActivation = active;
    s.nConfigStatus = status;
    return s;
}

// The connection type alone decides which group can be edited: both static types open the address,
// PPP opens its four fields' group, and the automatic types open neither. The type itself stays
// selectable throughout.
TEST(AdministrationGen5Dialog, TheConnectionTypeEnablesTheStaticAddressOrThePppFields)
{
    struct Case {
        const char* label;
        int type;
        bool staticIp;
        bool ppp;
    } cases[] = {
        {"DHCP", 100, false, false},
        {"static IPv4", 200, true, false},
        {"IPv6 auto-configuration", 225, false, false},
        {"static IPv6", 250, true, false},
        {"PPP", 300, false, true},
    };
    for (const Case& c : cases) {
        CGen5Fixture f(c.type, {}, 2);
        EXPECT_TRUE(f.dialog.ConnectionTypeCombo()->isEnabled()) << c.label;
        EXPECT_EQ(f.dialog.StaticIpEdit()->isEnabled(), c.staticIp) << c.label;
        EXPECT_EQ(f.dialog.ServiceNameEdit()->isEnabled(), c.ppp) << c.label;
        EXPECT_EQ(f.dialog.PasswordEdit()->isEnabled(), c.ppp) << c.label;
        EXPECT_EQ(f.dialog.ProtocolCombo()->isEnabled(), c.ppp) << c.label;
        // The password stays masked for each type, including those where its field is disabled.
        EXPECT_EQ(f.dialog.PasswordEdit()->echoMode(), QLineEdit::Password) << c.label;
    }
    CGen5Fixture f(300, {}, 2);
    SaveScreenshot(f.dialog, FW_SCREENSHOT_DIR, "pages_administration_gen5_dialog");
}

// A row is chosen only if it is named as the uplink, is active and is configured; -1 means none
// was. The name matches here in capitals too, unlike on the page, where only the exact spelling
// counts.
TEST(AdministrationGen5Dialog, TheActiveUplinkInterfaceIsEditedAndNoneDisablesTheUplink)
{
    struct Case {
        const char* label;
        std::vector<VxCore::NetworkInterfaces_gen5> rows;
        int selected;
    } cases[] = {
        {"second row active", {Interface("Lan", true, 100, 200), Interface("UPLINK", true, 100, 200)}, 1},
        {"inactive", {Interface("Uplink", false, 100, 200)}, -1},
        {"not configured", {Interface("Uplink", true, 1, 200)}, -1},
        {"no rows", {}, -1},
    };
    for (const Case& c : cases) {
        CGen5Fixture f(0, c.rows, 2);
        EXPECT_EQ(f.dialog.ConnectionTypeCombo()->isEnabled(), c.selected >= 0) << c.label;
        EXPECT_EQ(f.dialog.StaticIpEdit()->isEnabled(), c.selected >= 0) << c.label;
        EXPECT_EQ(f.dialog.StaticIpEdit()->text(), c.selected >= 0 ? "203.0.113.9" : "") << c.label;
        // setText() also changes a disabled field, so OK is pressed with a new address in each
        // case, and must be accepted even when there is no uplink to write it to.
        f.dialog.StaticIpEdit()->setText("203.0.113.10");
        f.Ok();
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        EXPECT_EQ(f.dialog.Copies().selectedInterface, c.selected) << c.label;
        // The index is used only when a row is expected, since -1 would reach outside the rows. In
        // the first case it is 1, so the edit must land in the second row, not in the Lan row
        // before it.
        if (c.selected >= 0) {
            EXPECT_STREQ((*f.dialog.Copies().interfaceRows)[c.selected].GetStruct().strInterfaceStaticIpAddr,
                         "203.0.113.10")
                << c.label;
        }
    }
}

// The period is checked before anything is taken over: text that is no integer and an integer out
// of range get different messages, and 0 is still accepted as the lower bound.
TEST(AdministrationGen5Dialog, OkWritesSourcesAndDnsRowsAndRefusesAPeriodThatIsNoNumber)
{
    struct Case {
        const char* label;
        size_t dnsRows;
        QString period;
        const char* refusal; // null: accepted
    } cases[] = {
        {"two DNS rows", 2, "90", nullptr},
        {"six DNS rows", 6, "0", nullptr},
        {"letters", 2, "abc", "Please enter an integer."},
        {"negative", 2, "-1", "Please enter an integer between 0 and 2147483647."},
    };
    for (const Case& c : cases) {
        CGen5Fixture f(200, {}, c.dnsRows);
        EXPECT_TRUE(f.dialog.DomainAutoCheck()->isChecked()) << c.label;
        EXPECT_FALSE(f.dialog.SntpAutoCheck()->isChecked()) << c.label;
        // Fields count from 0, so this is the fourth. Two rows leave it empty; six rows fill it
        // with 192.0.2.4.
        EXPECT_EQ(f.dialog.DnsEdit(3)->text(), c.dnsRows > 3 ? "192.0.2.4" : "") << c.label;
        f.dialog.PeriodEdit()->setText(c.period);
        f.dialog.DnsEdit(0)->setText("198.51.100.53");
        f.dialog.DnsEdit(3)->setText("198.51.100.54");
        QTest::keyClick(f.dialog.DomainAutoCheck(), Qt::Key_Space);
        QTest::keyClick(f.dialog.SntpAutoCheck(), Qt::Key_Space);
        f.Ok();
        if (c.refusal != nullptr) {
            // A refusal keeps the dialog open for correction, shows exactly one message and leaves
            // the copied period at the unit's 60.
            EXPECT_TRUE(f.dialog.isVisible()) << c.label;
            EXPECT_EQ(f.prompter.texts, std::vector<std::string>{c.refusal}) << c.label;
            EXPECT_EQ(f.dialog.Copies().sntp->GetStruct().unSynchronizationPeriod, 60u) << c.label;
            continue;
        }
        ASSERT_EQ(f.dialog.result(), QDialog::Accepted) << c.label;
        const auto& copies = f.dialog.Copies();
        EXPECT_EQ(copies.host->GetStruct().nConfigDomainSource, 200) << c.label;
        EXPECT_EQ(copies.sntp->GetStruct().nConfigSource, 100) << c.label;
        EXPECT_EQ(copies.sntp->GetStruct().unSynchronizationPeriod, c.period.toULong()) << c.label;
        EXPECT_STREQ(copies.host->GetStruct().strHostName, "gw5") << c.label;
        // With two rows the text typed into the fourth field has no row to go to, and none may be
        // added for it. The check is fatal because the rows are indexed next.
        ASSERT_EQ(copies.dnsRows->size(), c.dnsRows) << c.label;
        EXPECT_STREQ((*copies.dnsRows)[0].GetStruct().strStaticDns, "198.51.100.53") << c.label;
        if (c.dnsRows > 4) {
            // The fourth field is the fourth row; rows beyond stay.
            EXPECT_STREQ((*copies.dnsRows)[3].GetStruct().strStaticDns, "198.51.100.54") << c.label;
            EXPECT_STREQ((*copies.dnsRows)[5].GetStruct().strStaticDns, "192.0.2.6") << c.label;
        }
        // The uplink is of static type here, so its PPP fields were disabled; the password must
        // come through OK unchanged all the same.
        EXPECT_STREQ(copies.uplink->GetStruct().strUplinkPppPassword, "secret") << c.label;
    }
}

} // namespace
