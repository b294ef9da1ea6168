// The SNMPv3 users dialog on the simulated gen5 unit, each change checked on
// the agent itself afterwards with the Net-SNMP tools: clone (and a name
// too long), a new authentication pass phrase (and a wrong old one), a lower
// security level, delete, and switching SNMPv1/v2c off.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "client/controls/ListCtrlEx.h"
#include "client/session/CorbaException.h"
#include "client/snmptools/snmpv3/SnmpV3SecurityDlg.h"
#include "client/snmptools/snmpv3/SnmpV3UserDlgs.h"
#include "client/snmptools/snmpv3/SnmpV3UsersDlg.h"
#include "tests/e2e/ClientDocument.h"
#include "tests/snmptools/SnmpToolsTestHost.h"

namespace {

CE2eWorld& World() { return CE2eServerEnvironment::World(); }

const char* const kSysName = ".1.3.6.1.2.1.1.5.0";

// snmpget of sysName as an SNMPv3 user; true when the agent answered.
bool GetAsUser(const std::string& user, const std::string& level, const std::string& auth, const std::string& priv)
{
    std::vector<std::string> args = {"-v3", "-u", user, "-l", level, "-t", "1", "-r", "0", "-On", "-Oqv"};
    if (level != "noAuthNoPriv") args.insert(args.end(), {"-a", "SHA", "-A", auth});
    if (level == "authPriv") args.insert(args.end(), {"-x", "DES", "-X", priv});
    args.push_back(World().Unit("gen5").Peer());
    args.push_back(kSysName);
    return fwtest::RunSnmpTool("snmpget", args).status == 0;
}

// sysName read with the v2c community; an agent that keeps the object out
// of the community's view answers "No Such Object".
bool GetWithCommunity()
{
    const fwtest::ToolResult r = fwtest::RunSnmpTool(
        "snmpget", {"-v2c", "-c", "public", "-t", "1", "-r", "0", "-Oqv", World().Unit("gen5").Peer(), kSysName});
    return r.status == 0 && r.output.find("No Such") == std::string::npos;
}

class SnmpV3UsersE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().Mac("gen5"), m_unit));
    }
    // The server talks SNMPv3 to the unit as fwadmin (authPriv, SHA/DES),
    // with the user's pass phrases stored.
    void ConfigureSnmpV3()
    {
        VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
        const char* mac = m_unit.m_macAddress.c_str();
        VxCore::UnitSnmpPref_var prefs;
        units->GetUnitSnmpPref(mac, prefs.out());
        prefs->lSnmpVersion = 3;
        prefs->strSecurityName = "fwadmin";
        prefs->lAuthProtocol = 1;
        prefs->lPrivProtocol = 0;
        prefs->lSecurityLevel = 3;
        units->SetUnitSnmpPref(mac, prefs.in());
        units->SetAuthPassword(mac, "fwadmin-auth-1");
        units->SetPrivacyPassword(mac, "fwadmin-priv-1");
    }
    std::unique_ptr<CSnmpV3UsersDlg> Open()
    {
        VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
        auto dialog = std::make_unique<CSnmpV3UsersDlg>(m_host, m_unit, &m_client.doc,
                                                        m_client.doc.GetSession().GetSnmpQuery(),
                                                        VxCore::UnitCollection::_duplicate(units.in()));
        EXPECT_TRUE(dialog->OnInitDialog());
        return dialog;
    }
    static std::vector<std::string> Users(const CSnmpV3UsersDlg& dialog)
    {
        std::vector<std::string> users;
        for (int i = 0; i < dialog.UserList()->topLevelItemCount(); ++i) {
            users.push_back(dialog.UserList()->topLevelItem(i)->text(0).toStdString());
        }
        return users;
    }
    static std::string Row(const CSnmpV3UsersDlg& dialog, const std::string& user)
    {
        for (int i = 0; i < dialog.UserList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dialog.UserList()->topLevelItem(i);
            if (item->text(0).toStdString() == user) {
                return (item->text(1) + "|" + item->text(2) + "|" + item->text(3)).toStdString();
            }
        }
        return "absent";
    }

    CClientDocument m_client;
    CTestHost m_host;
    CUnitId m_unit;
};

// Before the test that changes fwadmin: it leaves the unit's users as it
// found them.
TEST_F(SnmpV3UsersE2eTest, RowsAreSortedByNameAndAHeaderClickSortsKeepingTheSelection)
{
    ConfigureSnmpV3();
    auto dialog = Open();
    const auto clone = [&](const std::string& name) {
        ASSERT_TRUE(dialog->SelectUser("fwadmin"));
        m_host.runDialog = [&](QDialog& d) {
            auto& c = dynamic_cast<CSnmpV3CloneUserDlg&>(d);
            c.NewUserEdit()->setText(QString::fromStdString(name));
            c.accept();
            return c.result();
        };
        dialog->OnClone();
    };
    for (const char* name : {"b9", "Zed", "b10"}) clone(name);
    // Byte order: upper case first, "b10" before "b9".
    EXPECT_EQ(Users(*dialog), (std::vector<std::string>{"Zed", "b10", "b9", "fwadmin"}));

    dialog->show();
    QTest::qWait(30);
    CListCtrlEx& list = *dialog->UserList();
    const auto clickHeader = [&](int column) {
        QHeaderView* header = list.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    const auto selected = [&] {
        const QList<QTreeWidgetItem*> items = list.selectedItems();
        return items.size() == 1 ? items.front()->text(0).toStdString() : std::to_string(items.size()) + " rows";
    };
    ASSERT_TRUE(dialog->SelectUser("b9"));
    const struct {
        int column;
        std::vector<std::string> order;
    } clicks[] = {
        {0, {"Zed", "b10", "b9", "fwadmin"}}, // first click on a column: ascending
        {0, {"fwadmin", "b9", "b10", "Zed"}}, // again: descending
        {1, {"fwadmin", "b9", "b10", "Zed"}}, // another column: one level for all, the order stays
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.column);
        clickHeader(c.column);
        EXPECT_EQ(Users(*dialog), c.order);
        EXPECT_EQ(selected(), "b9");
        EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
        EXPECT_FALSE(dialog->ModifyButton()->isEnabled());
    }
    // A click on a row selects it; the buttons follow.
    const QList<QTreeWidgetItem*> fwadmin = list.findItems("fwadmin", Qt::MatchExactly);
    ASSERT_EQ(fwadmin.size(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualItemRect(fwadmin.front()).center());
    EXPECT_EQ(selected(), "fwadmin");
    EXPECT_TRUE(dialog->ModifyButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
    dialog->resize(700, 260);
    QTest::qWait(30);
    SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "snmpv3_users_sorted");

    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DeleteUserDlg&>(d).accept();
        return d.result();
    };
    for (const char* name : {"b9", "Zed", "b10"}) {
        ASSERT_TRUE(dialog->SelectUser(name));
        dialog->OnDelete();
    }
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
}

TEST_F(SnmpV3UsersE2eTest, CloneModifyDeleteAndDisableActOnTheAgent)
{
    const std::string mac = m_unit.m_macAddress;
    ConfigureSnmpV3();
    auto dialog = Open();
    EXPECT_EQ(dialog->ConfiguredUser(), "fwadmin");
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
    EXPECT_EQ(Row(*dialog, "fwadmin"), "Authentication with privacy|SHA|DES");
    ASSERT_TRUE(dialog->SelectUser("fwadmin"));
    // The only row, and the configured user: no Delete, but Modify.
    EXPECT_TRUE(dialog->CloneButton()->isEnabled());
    EXPECT_TRUE(dialog->ModifyButton()->isEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled());

    // Clone: a name of 33 characters is refused, one of 32 is taken.
    const std::string longName(33, 'c');
    const std::string cloneName(32, 'c');
    std::string refused;
    m_host.runDialog = [&](QDialog& d) -> int {
        auto& clone = dynamic_cast<CSnmpV3CloneUserDlg&>(d);
        EXPECT_EQ(clone.OldUserEdit()->text(), "fwadmin");
        clone.NewUserEdit()->setText(QString::fromStdString(longName));
        clone.accept();
        if (clone.result() == QDialog::Accepted) return int(QDialog::Accepted);
        refused = m_host.prompter.texts.empty() ? "" : m_host.prompter.texts.back();
        clone.NewUserEdit()->setText(QString::fromStdString(cloneName));
        clone.accept();
        return clone.result();
    };
    dialog->OnClone();
    EXPECT_EQ(refused, "Invalid user name");
    ASSERT_EQ(m_host.logTitles.size(), 1u);
    EXPECT_EQ(m_host.logTitles[0], "Clone User " + cloneName + " ");
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS.", ""}));
    EXPECT_EQ(Users(*dialog), (std::vector<std::string>{cloneName, "fwadmin"}));
    EXPECT_TRUE(GetAsUser(cloneName, "authPriv", "fwadmin-auth-1", "fwadmin-priv-1"));

    // A new authentication pass phrase with a wrong old one fails; with the
    // right one the agent takes the new one.
    const auto modify = [&](int level, const std::string& oldPass, const std::string& newPass) {
        m_host.oldPass = oldPass;
        m_host.newPass = newPass;
        m_host.runDialog = [&](QDialog& d) {
            auto& security = dynamic_cast<CSnmpV3SecurityDlg&>(d);
            if (!newPass.empty()) security.AuthPasswordButton()->click();
            security.LevelButton(level)->click();
            security.accept();
            return security.result();
        };
        ASSERT_TRUE(dialog->SelectUser("fwadmin"));
        dialog->OnModify();
    };
    m_host.logs.clear();
    modify(3, "not-the-old-one", "fwadmin-auth-2");
    ASSERT_EQ(m_host.logs.size(), 1u);
    ASSERT_EQ(m_host.logs[0].size(), 2u);
    EXPECT_EQ(m_host.logs[0][0].rfind(mac + ": ERROR: Unable to set new authentication password - "
                                            "ChangeSnmpUsmAuthPassword (", 0),
              0u)
        << m_host.logs[0][0];
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-1", ""));

    m_host.logs.clear();
    modify(3, "fwadmin-auth-1", "fwadmin-auth-2");
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logTitles.back(), "Modify User fwadmin ");
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS: Authentication password changed.", ""}));
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));
    EXPECT_FALSE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-1", ""));

    // Lowering the level to authNoPriv takes privacy away on the agent.
    m_host.logs.clear();
    modify(2, "", "");
    ASSERT_EQ(m_host.logs.size(), 1u);
    EXPECT_EQ(m_host.logs[0], (std::vector<std::string>{mac + ": SUCCESS: Security Level changed.", ""}));
    EXPECT_EQ(Row(*dialog, "fwadmin"), "Authentication without privacy|SHA|");
    EXPECT_FALSE(GetAsUser("fwadmin", "authPriv", "fwadmin-auth-2", "fwadmin-priv-1"));
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));

    // Delete the clone (not the configured user, and two rows).
    ASSERT_TRUE(dialog->SelectUser(cloneName));
    EXPECT_TRUE(dialog->DeleteButton()->isEnabled());
    EXPECT_FALSE(dialog->ModifyButton()->isEnabled());
    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DeleteUserDlg&>(d).accept();
        return d.result();
    };
    m_host.logs.clear();
    dialog->OnDelete();
    EXPECT_EQ(m_host.logTitles.back(), "Delete User " + cloneName + " ");
    EXPECT_EQ(m_host.logs.at(0), (std::vector<std::string>{mac + ": SUCCESS.", ""}));
    EXPECT_EQ(Users(*dialog), std::vector<std::string>{"fwadmin"});
    EXPECT_FALSE(GetAsUser(cloneName, "authPriv", "fwadmin-auth-1", "fwadmin-priv-1"));

    // Switching SNMPv1/v2c off: a No to the question changes nothing.
    m_host.runDialog = [](QDialog& d) {
        dynamic_cast<CSnmpV3DisableUserDlg&>(d).accept();
        return d.result();
    };
    m_host.prompter.answer = CPrompter::kAnswerNo;
    m_host.logs.clear();
    dialog->OnDisableSnmpV1V2();
    EXPECT_TRUE(m_host.prompter.Asked("This operation is irreversible. Are you sure you want to disable SNMP v1/v2?"));
    EXPECT_TRUE(m_host.logs.empty());
    EXPECT_TRUE(GetWithCommunity());
    m_host.prompter.answer = CPrompter::kAnswerYes;
    dialog->OnDisableSnmpV1V2();
    EXPECT_EQ(m_host.logTitles.back(), "Disable SNMP v1//v2");
    EXPECT_EQ(m_host.logs.at(0), (std::vector<std::string>{mac + ": SUCCESS: SNMPv1 disabled",
                                                           mac + ": SUCCESS: SNMPv2 disabled", ""}));
    EXPECT_FALSE(GetWithCommunity());
    EXPECT_TRUE(GetAsUser("fwadmin", "authNoPriv", "fwadmin-auth-2", ""));

    dialog->show();
    QTest::qWait(30);
    SaveScreenshot(*dialog, FW_SCREENSHOT_DIR, "snmpv3_users");
}

TEST_F(SnmpV3UsersE2eTest, AUnitThatDoesNotAnswerClosesTheDialogWithItsReason)
{
    CUnitId dead;
    ASSERT_TRUE(m_client.doc.GetUnitCollection().FindUnitIdByMacAddress(World().DeadMac(), dead));
    VxCore::UnitCollectionEx_var units = m_client.doc.GetSession().GetUnitCollectionEx();
    CSnmpV3UsersDlg dialog(m_host, dead, &m_client.doc, m_client.doc.GetSession().GetSnmpQuery(),
                           VxCore::UnitCollection::_duplicate(units.in()));
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_EQ(m_host.prompter.texts,
              std::vector<std::string>{"Unable to refresh user list - GetSnmpUsmTable (Timeout)."});
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_EQ(m_host.dialogsRun, 0);
}

} // namespace
