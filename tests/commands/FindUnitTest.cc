// The find-unit dialog on the demo fleet: patterns and fields, rows in and
// out of the tree's view, going to a unit, the recent searches.
#include <gtest/gtest.h>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "client/controls/ListCtrlEx.h"
#include "client/session/GroupCollection.h"
#include "client/session/GroupInfoCollection.h"
#include "client/session/UnitCollection.h"
#include "client/shell/commands/FindUnitDlg.h"
#include "tests/commands/CommandsFixture.h"
#include "tests/e2e/ServerStopped.h"
#include "common/qt/DialogRunner.h"

namespace {

std::string Classic()
{
    return World().Mac("classic");
}

std::string Gen5()
{
    return World().Mac("gen5");
}

std::string Dead()
{
    return World().DeadMac();
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

struct CFindFixture : CTreeFixture {
    std::vector<QString> recent;
    std::unique_ptr<CFindUnitDlg> dialog;

    explicit CFindFixture(const QString& vendorPrefix = QString())
    {
        FindUnitProcessState() = CFindUnitState();
        Open(vendorPrefix);
    }
    void Open(const QString& vendorPrefix = QString())
    {
        CRecentSearches searches;
        searches.get = [this] { return recent; };
        searches.add = [this](const QString& text) {
            recent.erase(std::remove(recent.begin(), recent.end(), text), recent.end());
            recent.insert(recent.begin(), text);
        };
        dialog = std::make_unique<CFindUnitDlg>(*tree, searches, vendorPrefix);
        dialog->show();
    }
    // Types the pattern into the search field and clicks Find.
    std::vector<std::string> Find(int field, const std::string& pattern)
    {
        QTest::mouseClick(dialog->FieldButton(field), Qt::LeftButton);
        dialog->SearchBox()->lineEdit()->clear();
        QTest::keyClicks(dialog->SearchBox()->lineEdit(), QString::fromStdString(pattern));
        EXPECT_TRUE(dialog->FindButton()->isEnabled());
        QTest::mouseClick(dialog->FindButton(), Qt::LeftButton);
        EXPECT_TRUE(fwtest::ServeUntil([this] { return Work().Pending() == 0; }));
        return Rows();
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        CListCtrlEx* list = dialog->ResultList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows.push_back((list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1)).toStdString());
        }
        return rows;
    }
    void SelectRow(int row) { dialog->ResultList()->setCurrentItem(dialog->ResultList()->topLevelItem(row)); }
};

TEST(FindUnit, PatternsAndFieldsAgainstTheDemoFleet)
{
    CFindFixture f;
    const std::string classicIp = World().Unit("classic").Address();
    const std::string gen5Ip = World().Unit("gen5").Address();
    std::vector<std::string> all = {Classic() + "|In view", Gen5() + "|In view", Dead() + "|In view"};
    std::sort(all.begin(), all.end());
    struct Case {
        int field;
        std::string pattern;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {CUnitCollection::kFieldMac, Lower(Classic()), {Classic() + "|In view"}},
        {CUnitCollection::kFieldMac, "*", all},
        {CUnitCollection::kFieldMac, Lower(Classic().substr(0, 11)) + "*|" + Gen5().substr(0, 11) + "*",
         [&] {
             std::vector<std::string> two = {Classic() + "|In view", Gen5() + "|In view"};
             std::sort(two.begin(), two.end());
             return two;
         }()},
        // Without a star the whole text must match.
        {CUnitCollection::kFieldMac, Classic().substr(0, 11), {"No unit found|"}},
        {CUnitCollection::kFieldIp, classicIp, {classicIp + "|In view"}},
        {CUnitCollection::kFieldIp, gen5Ip + "|" + classicIp,
         classicIp < gen5Ip ? std::vector<std::string>{classicIp + "|In view", gen5Ip + "|In view"}
                            : std::vector<std::string>{gen5Ip + "|In view", classicIp + "|In view"}},
        {CUnitCollection::kFieldIp, "10.*", {"No unit found|"}},
        {CUnitCollection::kFieldFriendlyName, "CLASSIC", {"classic|In view"}},
        {CUnitCollection::kFieldFriendlyName, "g*|d*", {"dead|In view", "gen5|In view"}},
        {CUnitCollection::kFieldFriendlyName, "class", {"No unit found|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.pattern);
        EXPECT_EQ(f.Find(c.field, c.pattern), c.rows);
        EXPECT_FALSE(f.dialog->IsCompact());
        EXPECT_FALSE(f.dialog->GoToButton()->isEnabled());
    }
    // Every search went to the front of the recent list, without repeats.
    EXPECT_EQ(f.recent.front().toStdString(), "class");
    EXPECT_EQ(f.dialog->SearchBox()->count(), static_cast<int>(f.recent.size()));
    EXPECT_EQ(f.recent.size(), cases.size());

    // A match of "sysName" lists the unit under its sysName title.
    f.Find(CUnitCollection::kFieldSysName, "*");
    EXPECT_EQ(f.dialog->ResultList()->headerItem()->text(0).toStdString(), "sysName");
    f.Find(CUnitCollection::kFieldFriendlyName, "*");
    SaveScreenshot(*f.dialog, FW_SCREENSHOT_DIR, "find_unit_dialog");
}

TEST(FindUnit, OpeningFieldChoiceAndTextLimit)
{
    CFindFixture f("02005E");
    // The first opening: MAC address with the vendor prefix.
    EXPECT_TRUE(f.dialog->FieldButton(CUnitCollection::kFieldMac)->isChecked());
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "02005E*");
    EXPECT_TRUE(f.dialog->IsCompact());
    EXPECT_TRUE(f.dialog->FindButton()->isEnabled());

    // Another field empties the text, and Find waits for one.
    QTest::mouseClick(f.dialog->FieldButton(CUnitCollection::kFieldIp), Qt::LeftButton);
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "");
    EXPECT_FALSE(f.dialog->FindButton()->isEnabled());
    QTest::keyClicks(f.dialog->SearchBox()->lineEdit(), "127.0.0.255.12345");
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "127.0.0.255.12345");

    // A MAC pattern stops at 12 characters.
    QTest::mouseClick(f.dialog->FieldButton(CUnitCollection::kFieldMac), Qt::LeftButton);
    f.dialog->SearchBox()->lineEdit()->clear();
    QTest::keyClicks(f.dialog->SearchBox()->lineEdit(), "02005EA1B2C3D4E5");
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "02005EA1B2C3");

    // New Search: compact again with the field's starting text.
    f.Find(CUnitCollection::kFieldFriendlyName, "gen5");
    QTest::mouseClick(f.dialog->NewSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(f.dialog->IsCompact());
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "");

    // The next opening restores the field and the text.
    f.dialog->SearchBox()->setEditText("ge*");
    QTest::mouseClick(f.dialog->CloseButton(), Qt::LeftButton);
    f.Open("02005E");
    EXPECT_TRUE(f.dialog->FieldButton(CUnitCollection::kFieldFriendlyName)->isChecked());
    EXPECT_EQ(f.dialog->SearchBox()->currentText().toStdString(), "ge*");
}

// A record not read yet is read from the server: with the server stopped,
// Find returns at once with that read under way, the list keeps painting,
// and Cancel is one line with no box.
TEST(FindUnit, AFindThatMustAskTheServerReturnsAtOnceAndItsCancelIsOneLine)
{
    CFindFixture f;
    CUnitId unread;
    ASSERT_TRUE(f.doc.GetUnitCollection().AddOrUpdateUnit("02005EA1FFFF", CUnitInfo(), unread));
    std::vector<std::string> log;
    std::optional<fwwait::CLineFunction> lineSink;
    lineSink.emplace(f.Work(), [&log](const QString& line, fwwait::ELine) { log.push_back(line.toStdString()); });
    QTest::mouseClick(f.dialog->FieldButton(CUnitCollection::kFieldFriendlyName), Qt::LeftButton);
    QTest::keyClicks(f.dialog->SearchBox()->lineEdit(), "*");
    {
        CServerStopped server(World().ServerPid());
        ASSERT_TRUE(server.stopped);
        QTest::mouseClick(f.dialog->FindButton(), Qt::LeftButton);
        EXPECT_EQ(f.Work().Pending(), 1) << "Find waited, or started no read";
        {
            const fwtest::CNoticeCanceller cancel("Finding units");
            ASSERT_TRUE(fwtest::ServeUntil([&f] { return f.Work().Pending() == 0; }));
        }
        EXPECT_TRUE(f.dialog->isVisible());
        EXPECT_EQ(f.Rows(), std::vector<std::string>{});
    }
    EXPECT_TRUE(f.Work().Workers().WaitForWorkers());
    QCoreApplication::processEvents();
    lineSink.reset();
    EXPECT_EQ(log, std::vector<std::string>{"Finding units: cancelled."});
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{});
}

TEST(FindUnit, NotInViewAndGoingToAUnit)
{
    std::string error;
    long site = -1;
    long here = -1;
    {
        CClientDocument d;
        site = d.doc.GetGroupInfoCollection().AddVirtualGroup("Find site", error);
        here = d.doc.GetGroupInfoCollection().AddGroupInstance(site, "Here", error);
        ASSERT_TRUE(site >= 0 && here >= 0) << error;
        ASSERT_TRUE(d.doc.GetGroupCollection().LinkUnitToVirtualGroup(d.Unit(Classic()), site, here, error)) << error;
    }
    CFindFixture f;
    f.ShowOnly(site, here);
    const int classic = f.Unit(Classic()).m_unitNumber;
    const int gen5 = f.Unit(Gen5()).m_unitNumber;

    f.Find(CUnitCollection::kFieldFriendlyName, "classic|gen5");
    ASSERT_EQ(f.Rows(), (std::vector<std::string>{"classic|In view", "gen5|Not in view"}));
    // A unit the filter hides cannot be gone to, even with automatic selection.
    f.dialog->AutoSelectBox()->click();
    EXPECT_TRUE(FindUnitProcessState().autoSelect);
    f.SelectRow(1);
    EXPECT_FALSE(f.dialog->GoToButton()->isEnabled());
    EXPECT_NE(f.SelectedUnit(), gen5);
    // The one in view: selected in the tree at once, then gone to.
    f.SelectRow(0);
    EXPECT_TRUE(f.dialog->GoToButton()->isEnabled());
    EXPECT_EQ(f.SelectedUnit(), classic);
    f.tree->setCurrentItem(f.tree->topLevelItem(0));
    QTest::mouseClick(f.dialog->GoToButton(), Qt::LeftButton);
    EXPECT_EQ(f.SelectedUnit(), classic);
    EXPECT_EQ(f.dialog->result(), QDialog::Accepted);

    // No match: a single row that cannot be gone to.
    f.Open();
    f.Find(CUnitCollection::kFieldFriendlyName, "nobody");
    f.SelectRow(0);
    EXPECT_FALSE(f.dialog->GoToButton()->isEnabled());
}

// Find Unit opens compact and grows with its list after Find. On a short
// screen it stays on the screen as it grows: Close and the list's end in
// sight, as the shell opens it (the dialog runner's rule).
TEST(FindUnit, AfterFindOnAShortScreenCloseAndTheListStayOnIt)
{
    CTreeFixture f;
    FindUnitProcessState() = CFindUnitState();
    QScreen& screen = *QGuiApplication::primaryScreen();
    const fwtest::CScreenSize small(screen, QRect(0, 0, 1024, 480));
    const QRect room = screen.availableGeometry();
    ASSERT_EQ(room.size(), QSize(1024, 480));
    QPointer<CFindUnitDlg> dialog = new CFindUnitDlg(*f.tree, CRecentSearches{}, QString());
    fwdialog::Open(dialog, nullptr);
    ASSERT_TRUE(fwtest::ServeUntil([&] { return dialog->isVisible(); }));
    ASSERT_TRUE(dialog->IsCompact());
    const int openedAt = dialog->frameGeometry().top();
    // Every MAC address, as it opens without a vendor prefix.
    ASSERT_EQ(dialog->SearchBox()->currentText().toStdString(), "*");
    ASSERT_TRUE(dialog->FindButton()->isEnabled());
    fwtest::QueueClick(*dialog->FindButton());
    fwtest::FlushWindowSystemInput();
    const auto onScreen = [&room](const QWidget& widget) {
        return room.contains(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
    };
    ASSERT_TRUE(fwtest::ServeUntil([&] {
        return !dialog->IsCompact() && f.Work().Pending() == 0 && dialog->ResultList()->topLevelItemCount() > 0 &&
               onScreen(*dialog->CloseButton());
    })) << dialog->frameGeometry().top()
        << "+" << dialog->frameGeometry().height();
    // Where it opened, the grown dialog would reach below the screen.
    EXPECT_GT(openedAt + dialog->frameGeometry().height(), room.bottom() + 1);
    EXPECT_TRUE(room.contains(dialog->frameGeometry()));
    EXPECT_TRUE(onScreen(*dialog->ResultList()));
    EXPECT_FALSE(dialog->CloseButton()->visibleRegion().isEmpty());
    // The short screen as the operator sees it.
    screen.grabWindow(0, room.x(), room.y(), room.width(), room.height()).save(QString(FW_SCREENSHOT_DIR) + "/find_unit_grown_on_short_screen.png");
    fwtest::QueueClick(*dialog->CloseButton());
    fwtest::FlushWindowSystemInput();
    EXPECT_TRUE(fwtest::ServeUntil([&] { return dialog.isNull(); }));
}

}  // namespace
