// The line-side pages on the real server with the demo fleet: the Port
// page with its Codec Activation child and the Subscriber Services page,
// what they draw, and their Edit dialogs writing one unit, several, or
// nothing after Cancel. Only the cells the operator changed are written.
#include "tests/pages/PagesE2eFixture.h"

#include <functional>
#include <map>
#include <tuple>

#include <QGroupBox>

#include "client/pages/CodecActivationDlg.h"
#include "client/pages/CodecActivationTemplate.h"
#include "client/pages/CodecActivationView.h"
#include "client/pages/ServicesDlg.h"
#include "client/pages/ServicesTemplate.h"
#include "client/pages/ServicesView.h"
#include "client/pages/UnitPortDlg.h"
#include "client/pages/UnitPortTemplate.h"
#include "client/pages/UnitPortView.h"

using namespace fwpages;

namespace {

// Demo agent nodes: classic groups under .2, common ones under .1, gen5's
// under .3; member k of row I at NODE.1.1.k.I, of a scalar at NODE.k.0.
const std::string kClassic = ".1.3.6.1.4.1.4935.20.1.2.";
const std::string kCommon = ".1.3.6.1.4.1.4935.20.1.1.";
const std::string kGen5 = ".1.3.6.1.4.1.4935.20.1.3.";
// The row is counted from 0 as in the grids, while the agent counts from 1. Cell(kPort, 7, 0) thus
// yields the classic prefix followed by 9.1.1.7.1, and row 1 ends in .2.
std::string Cell(const std::string& node, int member, int row)
{
    return node + ".1.1." + std::to_string(member) + "." + std::to_string(row + 1);
}
// These strings are built from the prefixes above, which works because objects in one source file
// are initialised in the order they are written. Moving a prefix below its users would leave them
// with an unfinished string.
const std::string kPort = kClassic + "9";
const std::string kPortV2 = kCommon + "14";
// A scalar, so the full address including the closing .0 stands here and it is used without
// Cell(). The digit map below is written the same way.
const std::string kCountry = kCommon + "15.1.0";
const std::string kClassicG711 = kClassic + "96";
const std::string kGen5G711 = kGen5 + "24";
const std::string kG726 = kClassic + "19";
const std::string kG729 = kCommon + "13";
const std::string kConference = kClassic + "27";
const std::string kDigitMap = kClassic + "29.1.0";
const std::string kCommonGroup = kClassic + "30";

// For values the agent keeps as text, such as the offsets: compared as numbers, "-3.5" and "-3.50"
// are equal. A text that is no number makes std::stod throw, which fails the test.
double AgentNumber(const std::string& unit, const std::string& oid)
{
    return std::stod(AgentValue(unit, oid.c_str()));
}


// Per unit: "Success", "WARNING" or "ERROR" of each result line.
std::map<std::string, std::vector<std::string>> OutcomesByUnit(const CTestFleetViewHost& host)
{
    // The key is the text before the first " : " and the outcome is the first word after it. "X :
    // Success and more" adds "Success" to X, in the order of the log, so a test can compare both
    // the number and the kind of results.
    std::map<std::string, std::vector<std::string>> byUnit;
    for (const std::string& line : LogLines(host)) {
        const size_t colon = line.find(" : ");
        // Lines without the separator belong to no unit and are left out.
        if (colon == std::string::npos) {
            continue;
        }
        const std::string rest = line.substr(colon + 3);
        // If no space follows, find() returns npos and substr() takes the whole rest.
        byUnit[line.substr(0, colon)].push_back(rest.substr(0, rest.find(' ')));
    }
    return byUnit;
}

// Looks among the direct children by their label. The result is null when no label fits, and also
// when the tree entry found carries something other than a group item.
CGroupItem* Child(CGroupItem* parent, const std::string& label)
{
    QTreeWidgetItem* owner = parent->GetTreeItem();
    for (int i = 0; i < owner->childCount(); ++i) {
        if (owner->child(i)->text(0).toStdString() == label) {
            return dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(owner->child(i)));
        }
    }
    return nullptr;
}

CGroupItem* CodecItem(CPagesFixture& f, const std::string& unit)
{
    CGroupItem* port = f.GroupItem(unit, "Port");
    if (port == nullptr) {
        return nullptr;
    }
    // The children of Port are built when it is expanded, so without this step the search would
    // find nothing. A later expansion after a collapse replaces the child, which is why callers
    // fetch the item anew and do not keep it across one.
    f.tree->expandItem(port->GetTreeItem());
    return Child(port, "Codec Activation");
}

// An Edit whose dialog `change` alters and then cancels: nothing is
// written, no log opens and no progress shows.
template <class Dialog>
void EditThenCancel(CPagesFixture& f, CGroupItem* item, const std::function<void(Dialog&)>& change)
{
    // The script refers to this function's arguments and is good only until the function returns.
    // A later Edit has to set its own.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<Dialog*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d != nullptr) {
            d->show();
            change(*d);
            QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        }
        // The outcome is handed on as if the dialog had run modally and had been cancelled.
        return dialog.result();
    };
    // Earlier applies in the same test have left events and logs; without clearing them the two
    // checks at the end would fail on old entries.
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    // Waits for work on other threads. Checking right after the command would find empty lists
    // simply because nothing had come in yet.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());
}

// Covers the two items whose children depend on the unit. The indicator has to be forced because
// an item without children would otherwise offer nothing to expand, and the children do not exist
// until it is expanded.
TEST(LineItems, PortAndSubscriberServicesRebuildTheirChildrenAtEachExpansion)
{
    CPagesFixture f;
    CGroupItem* port = f.GroupItem("classic", "Port");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetItemKind(), 8);
    EXPECT_EQ(port->GetTreeItem()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // The gen5 type's descriptions held, as expanding its unit reads them.
    f.doc.GetAbstractionInfoCollection().LoadUnitType(f.UnitItem("gen5")->GetUnitId().m_unitType);
    for (const SGroupCreator& creator : GroupCreators()) {
        if (std::string(creator.label) == "Port") {
            // The flags tell which parts of the group this unit type has. They are read from the
            // type's descriptions, so those must be loaded before this comparison.
            EXPECT_EQ(GroupFlags(creator, f.doc, *f.UnitItem("gen5")),
                      (std::vector<bool>{false, false, true, true, true, false, false, true}));
        }
    }
    // Expansion creates the child, so the count is taken after it.
    f.tree->expandItem(port->GetTreeItem());
    ASSERT_EQ(port->GetTreeItem()->childCount(), 1);
    CGroupItem* codec = Child(port, "Codec Activation");
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->GetItemKind(), 20);
    EXPECT_EQ(codec->GetFlags(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(port->GetTreeItem()->isExpanded());
    // Collapsed and expanded again: a new child in place of the old one.
    f.tree->collapseItem(port->GetTreeItem());
    // `codec` must not be used from here on, because the child it points to is replaced. The count
    // of 1 below shows that the old child was removed and the new one not just added.
    f.tree->expandItem(port->GetTreeItem());
    ASSERT_EQ(port->GetTreeItem()->childCount(), 1);
    EXPECT_NE(Child(port, "Codec Activation"), nullptr);

    CGroupItem* services = f.GroupItem("classic", "Subscriber Services");
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->GetItemKind(), 13);
    EXPECT_EQ(services->GetTreeItem()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // Its children are the groups whose creators name it; twice the same.
    int due = 0;
    // The expected number comes from the same creator table that fills the tree, so adding a group
    // there does not break this test. An empty flag list means that the unit has nothing of that
    // group and gets no child.
    for (const SGroupCreator& creator : GroupCreators()) {
        if (creator.parent != nullptr && std::string(creator.parent) == "Subscriber Services" &&
            !GroupFlags(creator, f.doc, *services).empty()) {
            ++due;
        }
    }
    // The second round would find twice as many children if the old ones were kept.
    for (int expansion = 0; expansion < 2; ++expansion) {
        f.tree->collapseItem(services->GetTreeItem());
        f.tree->expandItem(services->GetTreeItem());
        EXPECT_EQ(services->GetTreeItem()->childCount(), due) << expansion;
    }
}

// The expected text is put together from the data collection with the same text functions, so the
// test is about which tables appear, their headings and the order of the cells rather than
// particular values.
TEST(PortPage, DrawsTheCountryAndEachPortTableOfTheUnit)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    struct Case {
        const char* unit;
        const char* screenshot;
    } cases[] = {{"classic", "pages_port_page"}, {"gen5", "pages_port_page_gen5"}};
    for (const Case& c : cases) {
        const CUnitId id = f.Unit(Mac(c.unit));
        const long type = id.m_unitType;
        CGroupItem* item = f.GroupItem(c.unit, "Port");
        ASSERT_NE(item, nullptr) << c.unit;
        // Selecting the item is what brings up its view and draws the page.
        f.tree->setCurrentItem(item->GetTreeItem());
        ASSERT_NE(dynamic_cast<CUnitPortView*>(f.views->GetCurrentView()), nullptr);
        std::vector<std::vector<std::string>> expected = {
            {"Port"}, {"Locale Port Configuration"}, {"Locale", data.GetPortLocale(id).GetCountryText(type)}};
        // The page numbers ports from 1 with a leading blank, so index 0 gives " 1-".
        const auto number = [](int i) { return " " + std::to_string(i + 1) + "-"; };
        // The first two tables depend on the item's flags and the third is expected for both
        // units. The order of these blocks is the order on the page.
        if (item->Flag(CUnitPortTemplate::kPort)) {
            expected.push_back({"Port Configuration"});
            expected.push_back({"Port #", "State", "Preferred Codec", "Use T38 on Fax", "Input Offset",
                                "Output Offset", "G.711/G.726 Silence Suppression"});
            for (int i = 0; i < data.GetPortCount(id); ++i) {
                const CPort p = data.GetPort(id, i);
                expected.push_back({number(i), p.GetCurrentStateText(type), p.GetVoicePreferredCodecText(type),
                                    p.GetT38FaxEnableText(type), p.GetInputOffsetText(true),
                                    p.GetOutputOffsetText(true), p.GetSilenceSuppressionText(type)});
            }
        }
        // Without T38 the table lacks the fax column, so both the heading and the rows have six
        // cells against seven above.
        if (item->Flag(CUnitPortTemplate::kPortWithoutT38)) {
            expected.push_back({"Port Configuration"});
            expected.push_back(
                {"Port #", "State", "Preferred Codec", "Input Offset", "Output Offset", "G.711 Silence Suppression"});
            for (int i = 0; i < data.GetPortWithoutT38Count(id); ++i) {
                const CPortWithoutT38 p = data.GetPortWithoutT38(id, i);
                expected.push_back({number(i), p.GetCurrentStateText(type), p.GetVoicePreferredCodecText(type),
                                    p.GetInputOffsetText(true), p.GetOutputOffsetText(true),
                                    p.GetSilenceSuppressionText(type)});
            }
        }
        expected.push_back({"Port Configuration"});
        expected.push_back({"Port #", "State", "Preferred Codec", "Use T38 on Fax", "Input Offset", "Output Offset",
                            "G.711 Silence Suppression"});
        // Stops here if the count is off, since the loop below reads exactly four rows.
        ASSERT_EQ(data.GetPort_v2Count(id), 4) << c.unit;
        for (int i = 0; i < 4; ++i) {
            const CPort_v2 p = data.GetPort_v2(id, i);
            expected.push_back({number(i), p.GetStateText(type), p.GetVoicePreferredCodecText(type),
                                p.GetT38FaxEnableText(), p.GetInputOffsetText(true), p.GetOutputOffsetText(true),
                                p.GetSilenceSuppressionText(type)});
        }
        EXPECT_EQ(f.PageLines(), NoBlanks(expected)) << c.unit;
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, c.screenshot);
    }
}

// One Edit mixes a list choice, two offsets, the country and a value that has no label. Besides
// the cells that must change, it checks one that must not.
TEST(PortEdit, WritesOnlyTheChangedCellsAndKeepsAValueWithoutLabelAfterARefusedOffset)
{
    CPagesFixture f;
    // Built before the agent is touched, so that it can put back the values from before the test.
    // It names each cell the test alters, including the one set directly below, with the agent's
    // type for it: the offsets are strings, the others integers.
    CAgentCellsRestore restore({{"classic", Cell(kPort, 7, 0), "i"},
                           {"classic", Cell(kPort, 3, 1), "i"},
                           {"classic", Cell(kPortV2, 4, 1), "s"},
                           {"classic", Cell(kPortV2, 5, 0), "s"},
                           {"classic", kCountry, "i"}});
    // A silence suppression of 9 has no label on the classic type.
    AgentSet("classic", Cell(kPort, 7, 0), "i", "9");
    const CUnitId classic = f.Unit(Mac("classic"));
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    // The agent was changed behind the client's back. Dropping what is held for the unit makes the
    // Edit read the 9 instead of an older value.
    data.InvalidateUnit(classic);
    // Picks a country other than the current one, so that the choice is a real change whatever an
    // earlier run left: 4 leads to France, written as 1, and anything else to the United Kingdom,
    // written as 4.
    const std::string country = AgentValue("classic", kCountry.c_str()) == "4" ? "France" : "UnitedKingdom";
    const std::string countryValue = country == "France" ? "1" : "4";

    CGroupItem* item = f.GroupItem("classic", "Port");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    bool refusedKeptOpen = false;
    std::string countryShown;
    // Called in place of the operator when the Edit opens its dialog. What is checked after the
    // dialog has gone is carried out in the variables above.
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CUnitPortDlg*>(&dialog);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) {
            // The cast gives this return the same type as result(), since a lambda without a
            // declared type needs one type for all its returns.
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        CGroupGrid* port = d->Grid(CUnitPortDlg::kPort);
        CGroupGrid* v2 = d->Grid(CUnitPortDlg::kPort_v2);
        EXPECT_NE(d->Grid(CUnitPortDlg::kPortWithoutT38), nullptr);
        if (port == nullptr || v2 == nullptr) {
            return static_cast<int>(QDialog::Rejected);
        }
        // Read before the new choice is made, to prove later that the choice was a change.
        countryShown = d->CountryCombo()->currentText().toStdString();
        EXPECT_EQ(port->Model().GetDataColumnCount(), 8);
        EXPECT_EQ(v2->Model().GetDataColumnCount(), 7);
        // The number without label stays visible as such. The cell is not edited, so the agent
        // must still hold 9 afterwards, even though other cells of the same table are written.
        EXPECT_EQ(port->Model().GetCellText(0, 7), "Unknown (9)");
        // Row 1 is port 2. The label G729 is turned into the classic type's number 4, which the
        // agent is asked for below.
        port->Model().CommitEdit(1, 3, "G729");
        v2->Model().CommitEdit(1, 4, "-3.5");
        d->CountryCombo()->setCurrentIndex(d->CountryCombo()->findText(QString::fromStdString(country)));
        // The grid takes the text as it is; it is OK that refuses it. The other edits have been
        // made by then and must survive the refusal.
        v2->Model().CommitEdit(0, 5, "abc");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_port_dialog");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        // Noted at once, because the corrected OK that follows does close the dialog.
        refusedKeptOpen = d->isVisible() && d->result() != QDialog::Accepted;
        v2->Model().CommitEdit(0, 5, "2.25");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_TRUE(refusedKeptOpen);
    // One message in all: the first OK raised it and the second went through without another.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"Please enter a number."});
    EXPECT_FALSE(countryShown.empty());
    EXPECT_NE(countryShown, country);

    EXPECT_EQ(AgentValue("classic", Cell(kPort, 7, 0).c_str()), "9");
    EXPECT_EQ(AgentValue("classic", Cell(kPort, 3, 1).c_str()), "4");
    EXPECT_DOUBLE_EQ(AgentNumber("classic", Cell(kPortV2, 4, 1)), -3.5);
    EXPECT_DOUBLE_EQ(AgentNumber("classic", Cell(kPortV2, 5, 0)), 2.25);
    EXPECT_EQ(AgentValue("classic", kCountry.c_str()), countryValue);
    // What the client holds for the unit agrees with the agent after the edit.
    EXPECT_EQ(data.GetPort(classic, 0).GetStruct().lSilenceSuppression, 9);
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Port");
    // The locale, then four rows of each port table.
    EXPECT_EQ(OutcomesByUnit(f.host)[Mac("classic")], std::vector<std::string>(13, "Success"));
    ASSERT_FALSE(f.recorder.Events().empty());
    // One step for the locale and four rows in each of three port tables: 1 + 3 * 4 = 13.
    // Unchanged rows count as steps too, so the total does not depend on how much was edited.
    EXPECT_EQ(f.recorder.Events().front(), "start 13");
}

// A combo box can show just its own entries, so a country number without a label needs an extra
// one. Falling back to the first entry would change the unit's country at the next OK.
TEST(PortEdit, ACountryWithoutLabelShowsItsNumberAndIsKept)
{
    CPagesFixture f;
    CAgentCellsRestore restore({{"classic", kCountry, "i"}, {"classic", Cell(kPortV2, 2, 3), "i"}});
    AgentSet("classic", kCountry, "i", "9");
    f.doc.GetAbstractionDataCollection().InvalidateUnit(f.Unit(Mac("classic")));
    CGroupItem* item = f.GroupItem("classic", "Port");
    ASSERT_NE(item, nullptr);
    int selected = 0;
    int entries = 0;
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CUnitPortDlg*>(&dialog);
        if (d == nullptr || d->Grid(CUnitPortDlg::kPort_v2) == nullptr) {
            ADD_FAILURE() << "no Port_v2 grid";
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        // Noted inside the script because the combo box is gone once the Edit has ended.
        selected = d->CountryCombo()->currentIndex();
        entries = d->CountryCombo()->count();
        // Another cell is changed so that OK has something to write; the country then has to come
        // through a real apply unharmed.
        d->Grid(CUnitPortDlg::kPort_v2)->Model().CommitEdit(3, 2, "G726");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    // Its own entry, "Unknown (9)", after the four labels.
    EXPECT_EQ(selected, 4);
    // Four labels and the extra entry make five, and the selected index 4 is that last one.
    EXPECT_EQ(entries, 5);
    EXPECT_EQ(AgentValue("classic", kCountry.c_str()), "9");
    EXPECT_EQ(AgentValue("classic", Cell(kPortV2, 2, 3).c_str()), "5");
}

TEST(PortEdit, ManyUnitsOfBothTypesAndAnOfflineOneThenCancelWritesNothing)
{
    CPagesFixture f;
    CAgentCellsRestore restore({{"classic", Cell(kPortV2, 1, 0), "i"}, {"gen5", Cell(kPortV2, 1, 0), "i"}});
    CGroupItem* item = f.GroupItem("classic", "Port");
    ASSERT_NE(item, nullptr);
    // Chosen from gen5's present state so that its value really changes: 1 leads to ShuttingDown,
    // written as 2, and anything else to Locked, written as 1.
    const std::string state = AgentValue("gen5", Cell(kPortV2, 1, 0).c_str()) == "1" ? "ShuttingDown" : "Locked";
    const std::string stateValue = state == "Locked" ? "1" : "2";
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CUnitPortDlg*>(&dialog);
        if (d == nullptr || d->Grid(CUnitPortDlg::kPort_v2) == nullptr) {
            ADD_FAILURE() << "no Port_v2 grid";
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        // The nested target dialog has its own script, which must be set before SetTargetUnits()
        // opens it. The edited unit is a target already, so adding two gives three.
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
        d->SetTargetUnits();
        // The choice of targets involves work in the background, which has to be finished before
        // the list is counted.
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_EQ(d->Targets().size(), 3u);
        d->Grid(CUnitPortDlg::kPort_v2)->Model().CommitEdit(0, 1, QString::fromStdString(state));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", Cell(kPortV2, 1, 0).c_str()), stateValue);
    EXPECT_EQ(AgentValue("gen5", Cell(kPortV2, 1, 0).c_str()), stateValue);
    // Not const, because looking up a unit with [] adds an empty entry when it has no lines.
    auto outcomes = OutcomesByUnit(f.host);
    EXPECT_EQ(outcomes[Mac("classic")], std::vector<std::string>(13, "Success"));
    // gen5 has the locale and Port_v2 only; the offline unit fails each write.
    const auto& gen5 = outcomes[Mac("gen5")];
    // The locale and four Port_v2 rows give 5. Successes are counted instead of comparing the
    // whole list, since lines of another kind may stand among them, and the list is printed if the
    // count is off.
    EXPECT_EQ(std::count(gen5.begin(), gen5.end(), "Success"), 5) << ::testing::PrintToString(gen5);
    for (const std::string& outcome : outcomes[Mac("dead")]) {
        EXPECT_EQ(outcome, "ERROR");
    }
    // The loop above passes on an empty list, so this makes sure that the offline unit was tried
    // and reported.
    EXPECT_FALSE(outcomes[Mac("dead")].empty());
    ASSERT_FALSE(f.recorder.Events().empty());
    // The 13 steps of the edited unit times three targets. The tables that gen5 lacks are part of
    // the count all the same, so the progress is planned from the edited unit and not from each
    // target.
    EXPECT_EQ(f.recorder.Events().front(), "start 39");

    EditThenCancel<CUnitPortDlg>(f, item, [](CUnitPortDlg& d) {
        ASSERT_NE(d.Grid(CUnitPortDlg::kPort_v2), nullptr);
        d.Grid(CUnitPortDlg::kPort_v2)->Model().CommitEdit(0, 1, "Unlocked");
    });
    // The cancelled edit chose Unlocked, which is neither of the two states used above, so a write
    // that slipped through would change this value.
    EXPECT_EQ(AgentValue("classic", Cell(kPortV2, 1, 0).c_str()), stateValue);
}

// The codecs come from several tables of different length that share one grid. Its row count
// follows the longest table, and its columns follow the tables the unit has.
TEST(CodecPage, DrawsOneRowPerPortAndLeavesTheCellsOfShorterTablesBlank)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    // classic: all four tables, G711 and G729 with two rows, the others four;
    // G.729 AB is the G.723/G.729 table's.
    const CUnitId classic = f.Unit(Mac("classic"));
    const long type = classic.m_unitType;
    CGroupItem* item = CodecItem(f, "classic");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CCodecActivationView*>(f.views->GetCurrentView()), nullptr);
    std::vector<std::vector<std::string>> expected = {
        {"Codec Activation"},
        {"Codec Activation"},
        {"Port #", "G.711 u-law (PCMU)", "G.711 a-law (PCMA)", "G.723.1", "G.729 AB", "G.726- 16kbps", "G.726- 24kbps",
         "G.726- 32kbps", "G.726- 40kbps"}};
    for (int r = 0; r < 4; ++r) {
        std::vector<std::string> line = {std::to_string(r + 1) + "-"};
        // G711 has two rows here. For ports 3 and 4 nothing is added to the expected line, so
        // their G.723.1 text follows directly on the port number.
        if (r < 2) {
            const CCodecActivationG711 g = data.GetCodecActivationG711(classic, r);
            line.push_back(g.GetPcmuText(type));
            line.push_back(g.GetPcmaText(type));
        }
        line.push_back(data.GetCodecActivationG723G729(classic, r).GetG723Text(type));
        line.push_back(data.GetCodecActivationG723G729(classic, r).GetG729Text(type));
        const CCodecActivationG726 g726 = data.GetCodecActivationG726(classic, r);
        for (const std::string& t : {g726.GetG726_16Text(type), g726.GetG726_24Text(type), g726.GetG726_32Text(type),
                                     g726.GetG726_40Text(type)}) {
            line.push_back(t);
        }
        expected.push_back(line);
    }
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_codec_page");

    // gen5: G711 and G729, two ports.
    const CUnitId gen5 = f.Unit(Mac("gen5"));
    // The second unit needs its own Port item expanded, which CodecItem does.
    item = CodecItem(f, "gen5");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    expected = {{"Codec Activation"},
                {"Codec Activation"},
                {"Port #", "G.711 u-law (PCMU)", "G.711 a-law (PCMA)", "G.729 AB"}};
    // Both tables of gen5 have two rows, so no cell is left blank. G.729 comes from its own table
    // here, not from the one it shares with G.723 on classic.
    for (int r = 0; r < 2; ++r) {
        const CCodecActivationG711 g = data.GetCodecActivationG711(gen5, r);
        expected.push_back({std::to_string(r + 1) + "-", g.GetPcmuText(gen5.m_unitType),
                            g.GetPcmaText(gen5.m_unitType),
                            data.GetCodecActivationG729(gen5, r).GetG729Text(gen5.m_unitType)});
    }
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_codec_page_gen5");
}

// The same label can stand for different numbers, depending on the unit type and on the member.
// The two edits below build on each other: the first leaves a Disable on gen5 that the second has
// to overwrite.
TEST(CodecEdit, EachMemberIsTranslatedWithItsOwnListAndOnlyShownRowsAreWritten)
{
    CPagesFixture f;
    CAgentCellsRestore restore({{"gen5", Cell(kGen5G711, 1, 0), "i"},
                           {"gen5", Cell(kGen5G711, 2, 0), "i"},
                           {"gen5", Cell(kGen5G711, 1, 1), "i"},
                           {"gen5", Cell(kGen5G711, 2, 1), "i"},
                           {"classic", Cell(kG726, 4, 2), "i"},
                           {"classic", Cell(kClassicG711, 2, 0), "i"}});
    // gen5 numbers PCMA 1 Enable, 2 Disable and knows only Enable for PCMU.
    CGroupItem* item = CodecItem(f, "gen5");
    ASSERT_NE(item, nullptr);
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CCodecActivationDlg*>(&dialog);
        if (d == nullptr || d->Grid() == nullptr) {
            ADD_FAILURE() << "no codec grid";
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        EXPECT_EQ(d->Grid()->Model().GetRowCount(), 2);
        EXPECT_EQ(d->Grid()->Model().GetDataColumnCount(), 4);
        // The choices of a cell come from the list of its own member. PCMU offers Enable alone,
        // while the PCMA column beside it also takes Disable.
        EXPECT_EQ(d->Grid()->Model().data(d->Grid()->Model().index(0, 1), CTableEditModel::kChoicesRole).toStringList(),
                  QStringList{"Enable"});
        d->Grid()->Model().CommitEdit(0, 1, "Enable");
        // Written as 2 by gen5's numbering of PCMA. A translation with PCMU's list would find no
        // Disable at all.
        d->Grid()->Model().CommitEdit(0, 2, "Disable");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_codec_dialog_gen5");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("gen5", Cell(kGen5G711, 1, 0).c_str()), "1");
    EXPECT_EQ(AgentValue("gen5", Cell(kGen5G711, 2, 0).c_str()), "2");
    // Two rows of G711 and two of G729 are written, which makes four results.
    EXPECT_EQ(OutcomesByUnit(f.host)[Mac("gen5")], std::vector<std::string>(4, "Success"));

    // classic to itself, gen5 and the offline unit: four rows shown, the
    // G711 table has two and writes two; G.729 AB is the G.723/G.729
    // table's column, and the G729 table is neither shown nor written.
    item = CodecItem(f, "classic");
    ASSERT_NE(item, nullptr);
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CCodecActivationDlg*>(&dialog);
        if (d == nullptr || d->Grid() == nullptr) {
            ADD_FAILURE() << "no codec grid";
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"gen5", "dead"}, {}); };
        d->SetTargetUnits();
        EXPECT_TRUE(Settle(f.Work()));
        CTableEditModel& grid = d->Grid()->Model();
        EXPECT_EQ(grid.GetRowCount(), 4);
        EXPECT_EQ(grid.GetDataColumnCount(), 9);
        // Row 2 is port 3, beyond the two rows of the G711 table, so the cell is blank.
        EXPECT_EQ(grid.GetCellText(2, 1), "");
        grid.CommitEdit(2, 1, "Enable"); // no G711 row 3: not written
        grid.CommitEdit(0, 2, "Enable");
        // Switches to the opposite of what is shown, so that the cell is a real change in each
        // run. Column 8 is the last G.726 rate, member 4 of that table.
        grid.CommitEdit(2, 8, grid.GetCellText(2, 8) == "Enable" ? "Disable" : "Enable");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_codec_dialog");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    // Read before the Edit starts. Classic uses 1 for Enable and 0 for Disable, so a present 1 is
    // expected to become 0, in step with the switch in the script.
    const std::string g726 = AgentValue("classic", Cell(kG726, 4, 2).c_str()) == "1" ? "0" : "1";
    // Drops the events and logs of the gen5 edit, so that the checks below see this apply alone.
    f.recorder.Clear();
    f.host.logs.clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", Cell(kClassicG711, 2, 0).c_str()), "1");
    EXPECT_EQ(AgentValue("classic", Cell(kG726, 4, 2).c_str()), g726);
    // classic's Enable (1) reaches gen5 by its label, over gen5's Disable (2).
    EXPECT_EQ(AgentValue("gen5", Cell(kGen5G711, 2, 0).c_str()), "1");
    auto outcomes = OutcomesByUnit(f.host);
    // Two rows of G711, four of G.723/G.729 and four of G.726 give 10. The value typed into the
    // missing third row adds no result.
    EXPECT_EQ(outcomes[Mac("classic")], std::vector<std::string>(10, "Success"));
    EXPECT_FALSE(outcomes[Mac("dead")].empty());
    for (const std::string& outcome : outcomes[Mac("dead")]) {
        EXPECT_EQ(outcome, "ERROR");
    }
    ASSERT_FALSE(f.recorder.Events().empty());
    // Ten steps for each of three targets, counted from the rows of the edited unit although gen5
    // has fewer.
    EXPECT_EQ(f.recorder.Events().front(), "start 30");

    EditThenCancel<CCodecActivationDlg>(f, item, [](CCodecActivationDlg& d) {
        ASSERT_NE(d.Grid(), nullptr);
        d.Grid()->Model().CommitEdit(0, 2, "Disable");
    });
    // The cancelled edit chose Disable for this cell, which would have made it 0.
    EXPECT_EQ(AgentValue("classic", Cell(kClassicG711, 2, 0).c_str()), "1");
}

// Each port has its own small table with one column per service. The services come from three
// different groups of the unit, so a line mixes cells of all three.
TEST(ServicesPage, DrawsTheCallWaitingDigitsAndEachPortsServices)
{
    CPagesFixture f;
    CAbstractionDataCollection& data = f.doc.GetAbstractionDataCollection();
    const CUnitId classic = f.Unit(Mac("classic"));
    const long type = classic.m_unitType;
    CGroupItem* item = f.GroupItem("classic", "Subscriber Services");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    ASSERT_NE(dynamic_cast<CServicesView*>(f.views->GetCurrentView()), nullptr);
    std::vector<std::vector<std::string>> expected = {
        {"Subscriber Services"},
        {"Call Waiting"},
        {"Digits to disable",
         CUnitData::GetTextOrEmpty(data.GetServiceCallWaitingDigitMap(classic).GetCancelDigitMapText())}};
    // Four blocks of four lines: the port's title, the headings, the activation and the status.
    for (int r = 0; r < 4; ++r) {
        const CServicesCommonGroup g = data.GetServicesCommonGroup(classic, r);
        const CServiceBlindTransfer b = data.GetServiceBlindTransfer(classic, r);
        const CServiceConference c = data.GetServiceConference(classic, r);
        expected.push_back({"Port " + std::to_string(r + 1)});
        expected.push_back({"Services", "Attended Transfer", "Blind Transfer", "Call Hold", "Call Waiting",
                            "Conference", "Second Call"});
        // The order has to match the headings: blind transfer and conference are taken from their
        // own groups and stand between the cells of the common one.
        expected.push_back({"Activation", g.GetAttendedTransferEnableText(type), b.GetEnableText(type),
                            g.GetCallHoldEnableText(type), g.GetCallWaitingEnableText(type), c.GetEnableText(type),
                            g.GetSecondCallEnableText(type)});
        expected.push_back({"Status", g.GetAttendedTransferStatusText(type), b.GetStatusText(type),
                            g.GetCallHoldStatusText(type), g.GetCallWaitingStatusText(type), c.GetStatusText(type),
                            g.GetSecondCallStatusText(type)});
    }
    EXPECT_EQ(f.PageLines(), NoBlanks(expected));
    SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, "pages_services_page");
    // gen5 has none of the group: no item.
    EXPECT_EQ(f.GroupItem("gen5", "Subscriber Services"), nullptr);
}

// Covers a text field and grid cells in one Edit, together with a conference value that has no
// label and has to stay as it is.
TEST(ServicesEdit, WritesTheDigitsAndChangedServicesKeepingAValueWithoutLabelAndCancelWritesNothing)
{
    CPagesFixture f;
    // Taken before the conference value is set to 5 below, so that the unit gets its former value
    // back at the end. The digits are a string, the others integers.
    CAgentCellsRestore restore({{"classic", kDigitMap, "s"},
                           {"classic", Cell(kCommonGroup, 5, 1), "i"},
                           {"classic", Cell(kConference, 1, 0), "i"}});
    AgentSet("classic", Cell(kConference, 1, 0), "i", "5");
    const CUnitId classic = f.Unit(Mac("classic"));
    // The 5 was set at the agent directly; without this the dialog could still show the value read
    // before.
    f.doc.GetAbstractionDataCollection().InvalidateUnit(classic);
    // The opposite of the present value: 1 leads to Disable, which is expected as 0 below, and
    // anything else to Enable, expected as 1.
    const std::string attended = AgentValue("classic", Cell(kCommonGroup, 5, 1).c_str()) == "1" ? "Disable" : "Enable";
    CGroupItem* item = f.GroupItem("classic", "Subscriber Services");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    f.script = [&](QDialog& dialog) {
        auto* d = dynamic_cast<CServicesDlg*>(&dialog);
        if (d == nullptr || d->Grid() == nullptr) {
            ADD_FAILURE() << "no services grid";
            return static_cast<int>(QDialog::Rejected);
        }
        d->show();
        CTableEditModel& grid = d->Grid()->Model();
        // The port column and six services.
        EXPECT_EQ(grid.GetDataColumnCount(), 7);
        EXPECT_EQ(grid.GetRowCount(), 4);
        // Services are counted from 0 and the port number takes the first column, so service 0 is
        // in column 1. Service 4 is the conference, the fifth heading of the page.
        EXPECT_EQ(d->ServiceColumn(0), 1);
        EXPECT_EQ(grid.GetCellText(0, d->ServiceColumn(4)), "Unknown (5)");
        grid.CommitEdit(1, d->ServiceColumn(0), QString::fromStdString(attended));
        Type(d->DigitMapEdit(), "*70#");
        SaveScreenshot(*d, FW_SCREENSHOT_DIR, "pages_services_dialog");
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        return d->result();
    };
    f.recorder.Clear();
    item->OnCommand(kCmdProperties);
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(AgentValue("classic", kDigitMap.c_str()), "*70#");
    EXPECT_EQ(AgentValue("classic", Cell(kCommonGroup, 5, 1).c_str()), attended == "Enable" ? "1" : "0");
    // The conference cell was not edited, so its 5 comes through although the other tables and the
    // digits were written in the same apply.
    EXPECT_EQ(AgentValue("classic", Cell(kConference, 1, 0).c_str()), "5");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Subscriber Services");
    EXPECT_EQ(OutcomesByUnit(f.host)[Mac("classic")], std::vector<std::string>(13, "Success"));
    ASSERT_FALSE(f.recorder.Events().empty());
    // One step for the digits and four rows in each of three groups: 1 + 3 * 4 = 13, the same as
    // the number of results above.
    EXPECT_EQ(f.recorder.Events().front(), "start 13");

    EditThenCancel<CServicesDlg>(f, item, [](CServicesDlg& d) { Type(d.DigitMapEdit(), "#99"); });
    // "#99" was typed and cancelled, so the digits of the edit before it are still in place.
    EXPECT_EQ(AgentValue("classic", kDigitMap.c_str()), "*70#");
}

} // namespace
