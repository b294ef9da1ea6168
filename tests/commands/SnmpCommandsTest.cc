// The unit's SNMP commands on the demo server: its preferences written back
// to the server, its SNMPv3 users' dialog opened on it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "client/controls/ListCtrlEx.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/UnitCommands.h"
#include "client/snmptools/snmpv3/SnmpPrefsDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

struct CSnmpCommandsFixture : CTreeFixture {
    CTestHost snmpHost;
    std::function<int(QDialog&)> script;
    CUnitCommands commands{*tree, prompter, nullptr,
                           [this](QDialog& dialog) {
                               dialog.show();
                               return script(dialog);
                           },
                           &snmpHost};
};

TEST(SnmpCommands, PreferencesAreReadFromAndWrittenToTheServer)
{
    CSnmpCommandsFixture f;
    const CUnitId classic = f.Unit(World().Mac("classic"));
    VxCore::UnitSnmpPref before{};
    ASSERT_TRUE(f.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), before, false));
    f.script = Expecting<CSnmpPrefsDlg>([&](CSnmpPrefsDlg& d) {
        // The versions of the unit's type only (the classic type: v1 and v2c).
        EXPECT_EQ(d.VersionList()->count(), 2);
        EXPECT_EQ(d.TimeoutEdit()->text().toLong(), before.lTimeout);
        d.TimeoutEdit()->setText(QString::number(before.lTimeout + 250));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        return d.result();
    });
    ASSERT_TRUE(f.commands.Run(kCmdSnmpPreferences, classic, {}));
    CClientDocument fresh;
    VxCore::UnitSnmpPref after{};
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), after, false));
    EXPECT_EQ(after.lTimeout, before.lTimeout + 250);
    EXPECT_EQ(after.lSnmpVersion, before.lSnmpVersion);
    EXPECT_STREQ(after.strCommunityName.in(), before.strCommunityName.in());

    // Cancel writes nothing.
    f.script = [](QDialog&) { return int(QDialog::Rejected); };
    ASSERT_TRUE(f.commands.Run(kCmdSnmpPreferences, classic, {}));
    ASSERT_TRUE(fresh.doc.GetUnitCollection().GetUnitSnmpPrefs(classic.GetMacAddress(), after, false));
    EXPECT_EQ(after.lTimeout, before.lTimeout + 250);
}

TEST(SnmpCommands, SnmpV3UsersOpenOnTheUnit)
{
    CSnmpCommandsFixture f;
    const CUnitId gen5 = f.Unit(World().Mac("gen5"));
    std::vector<std::string> users;
    f.snmpHost.runDialog = [&users](QDialog& dialog) {
        auto* d = dynamic_cast<CSnmpV3UsersDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        for (int i = 0; d != nullptr && i < d->UserList()->topLevelItemCount(); ++i) {
            users.push_back(d->UserList()->topLevelItem(i)->text(0).toStdString());
        }
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(f.commands.Run(kCmdSnmpV3Users, gen5, {}));
    EXPECT_EQ(f.snmpHost.dialogsRun, 1) << (f.snmpHost.prompter.texts.empty() ? "" : f.snmpHost.prompter.texts[0]);
    EXPECT_FALSE(users.empty());

    // Without the SNMP tools' window these commands are not run here.
    CUnitCommands bare(*f.tree, f.prompter);
    EXPECT_FALSE(bare.Run(kCmdSnmpPreferences, gen5, {}));
    EXPECT_FALSE(bare.Run(kCmdSnmpV3Users, gen5, {}));
}

}  // namespace
