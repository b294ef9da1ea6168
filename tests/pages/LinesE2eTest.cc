// The line-side feature pages on the real server with the demo fleet: call
// forwarding, dial map, FXO gateway and telephony attributes. What each page
// draws, and their Edit dialogs writing the classic unit alone or with the
// offline one, keeping what the operator did not touch, refusing bad cells
// before anything is sent, and writing nothing after Cancel.
#include "tests/pages/PagesE2eFixture.h"

#include <functional>
#include <map>

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "client/controls/TableEditCtrl.h"
#include "client/pages/CallFwdDlg.h"
#include "client/pages/CallFwdTemplate.h"
#include "client/pages/DialMapDlg.h"
#include "client/pages/FxoGatewayDlg.h"
#include "client/pages/TelephonyAttributesDlg.h"
#include "client/pages/TelephonyAttributesTemplate.h"

using namespace fwpages;

namespace {

// The classic demo agent's nodes (under its subtree) of the groups here.
std::string Oid(int node, int member, int index)
{
    // A table cell is addressed by table node, then 1.1, then member (column) and index (row):
    // Oid(33, 4, 2) ends in "33.1.1.4.2". Indexes are the agent's own and start at 1, while the
    // client's rows start at 0. Row r is mostly index r + 1, but not in each table: the third hook
    // flash row and the third gateway category both live at index 5.
    return ".1.3.6.1.4.1.4935.20.1.2." + std::to_string(node) + ".1.1." + std::to_string(member) + "." +
           std::to_string(index);
}
std::string ScalarOid(int node, int member)
{
    // A value outside a table has no row index; by SNMP convention its single instance is ".0", so
    // ScalarOid(36, 1) ends in "36.1.0".
    return ".1.3.6.1.4.1.4935.20.1.2." + std::to_string(node) + "." + std::to_string(member) + ".0";
}
// Each call-forwarding table has its digit maps three nodes further on: no answer 33 and 36,
// unconditional 31 and 34, on busy 32 and 35. Only the first of these map nodes has a name here;
// the tests write the others as kUncondNode + 3 and kOnBusyNode + 3.
enum {
    kGeneralDialNode = 12, kGatewayPermissionNode = 13, kNetworkPermissionNode = 14, kDialMapV1Node = 15,
    kDialMapV2Node = 16, kDialMapRefusedNode = 17, kAutomaticCallNode = 20, kCallDirectionNode = 21,
    kHookFlashNode = 22, kUncondNode = 31, kOnBusyNode = 32, kNoAnswerNode = 33, kNoAnswerMapNode = 36,
};

// Takes the value as text from the agent's side, so a test can compare what arrived there with
// what the dialog showed. Numbers come as digits: a cell shown as "Inactive" is "0" here.
std::string Agent(const std::string& oid)
{
    return AgentValue("classic", oid.c_str());
}

// Puts the classic unit's rows of a table back as they were.
template <class Holder>
struct CKeepRows {
    // Position r holds the row numbered r. Tests also take a row from here as the start of a
    // modified one, which leaves the saved copy as it was.
    std::vector<Holder> rows;
    // Kept for the destructor, which calls it at the end of the test. Whatever it captures by
    // reference, the fixture above all, must be declared before this object so that it is
    // destroyed after it.
    std::function<bool(int, const Holder&, std::string&)> set;
    // The rows are read at construction, so the object must be made before the test's first write
    // to the table; made later, it would save and restore the changed values.
    CKeepRows(int count, const std::function<Holder(int)>& get,
              std::function<bool(int, const Holder&, std::string&)> setter)
        : set(std::move(setter))
    {
        for (int r = 0; r < count; ++r) {
            rows.push_back(get(r));
        }
    }
    // Runs on the early return of a failed ASSERT too, so a broken test still gives the shared
    // demo unit its rows back. EXPECT rather than ASSERT lets the remaining rows be restored after
    // one has failed.
    ~CKeepRows()
    {
        std::string line;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_TRUE(set(static_cast<int>(r), rows[r], line)) << line;
        }
    }
};

// Adds to the pages fixture what the line-side tests share: the classic unit's id, direct access
// to the data layer, the search for nested items and the running of one Edit from command to last
// write.
struct CLinesFixture : CPagesFixture {
    // Initialised by the base class's Unit(), which works because bases are constructed before
    // members.
    CUnitId classic = Unit(Mac("classic"));
    CAbstractionDataCollection& data = doc.GetAbstractionDataCollection();

    // An item below the classic unit: a unit-level group, or a
    // call-forwarding one (below Subscriber Services once it is expanded).
    CGroupItem* Item(const std::string& label)
    {
        // The unit's direct children are tried first, so Subscriber Services is looked up and
        // expanded only for a label that is not among them. A null result means that neither level
        // has the label, and callers assert on it before use.
        if (CGroupItem* item = GroupItem("classic", label)) {
            return item;
        }
        CGroupItem* services = GroupItem("classic", "Subscriber Services");
        if (services == nullptr) {
            return nullptr;
        }
        QTreeWidgetItem* owner = services->GetTreeItem();
        // The children are searched right after this call, without serving events in between, so
        // the group's items have to be in place when it returns.
        tree->expandItem(owner);
        for (int i = 0; i < owner->childCount(); ++i) {
            // The whole text of the first column must match, as "Call Forwarding On Busy" and
            // "Call Forwarding On No Answer" share a long beginning.
            if (owner->child(i)->text(0).toStdString() == label) {
                return dynamic_cast<CGroupItem*>(CLeftView::TemplateOf(owner->child(i)));
            }
        }
        return nullptr;
    }
    // Runs Edit with `edit` as the operator; its answer closes the dialog.
    template <class Dialog>
    void RunEdit(CGroupItem* item, const std::function<void(Dialog&)>& edit)
    {
        // Stands in for the dialog's own event loop. It captures `edit` by reference, and callers
        // pass a lambda whose std::function lasts only for the RunEdit call, so the dialog has to
        // be run before this method returns.
        script = [&](QDialog& dialog) {
            auto* d = dynamic_cast<Dialog*>(&dialog);
            EXPECT_NE(d, nullptr);
            // EXPECT does not leave the function, so a dialog of another class is turned away here
            // as if cancelled, and the test goes on to fail in its checks instead of using a null
            // pointer.
            if (d == nullptr) {
                return static_cast<int>(QDialog::Rejected);
            }
            // Must come before the edit: the tests tell a refused OK from an accepted one by
            // whether the dialog is still visible.
            d->show();
            edit(*d);
            // Set by the click on OK or Cancel inside `edit`. An edit that returns early, as after
            // a failed ASSERT in its lambda, leaves QDialog's initial result, 0, which is
            // Rejected.
            return d->result();
        };
        // Cleared for each Edit, so that the first recorded event and the number of logs belong to
        // this one. The prompter's texts are not cleared here and add up over the Edits of a
        // fixture.
        recorder.Clear();
        host.logs.clear();
        item->OnCommand(kCmdProperties);
        // The command may go on in the background after OnCommand returns. Waiting here lets
        // callers check the agent, the logs and the recorder straight after RunEdit.
        EXPECT_TRUE(Settle(Work()));
    }
};

// The click may be refused, by a cell that does not hold a valid value for instance, and then the
// dialog stays open. Callers that expect this check isVisible() afterwards.
void Ok(CGroupDialog& dialog)
{
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
}

// Escape in the cell editor a refusal opened: it ends the cell edit, not
// the dialog.
void EscapeEditor(CGroupDialog& dialog, CTableEditCtrl& grid)
{
    // An ASSERT in a helper returns from the helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(grid.IsEditing());
    QLineEdit* editor = nullptr;
    // Line edits that are not visible are passed over, and of several visible ones the last is
    // taken. With none visible the pointer stays null and the next ASSERT reports it.
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>()) {
        editor = e->isVisible() ? e : editor;
    }
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(grid.IsEditing());
    // Checked because Escape reaching the dialog itself would reject it, and the cells committed
    // after this would go nowhere.
    EXPECT_TRUE(dialog.isVisible());
}

// A click on a check box's indicator (a wide box's middle may lie past its text).
void Tick(QCheckBox* box)
{
    // Without a position QTest clicks the widget's middle. The point is 8 pixels from the left
    // edge at half height. Each call toggles the box, so a second one takes the tick away again.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Checks both sides of the rule that makes the groups: the classic unit has each group with its
// kind and all its parts, the fifth-generation unit has none of them.
TEST(LinesItems, TheClassicUnitGetsTheLineSideGroupsAndTheFifthGenerationNone)
{
    CLinesFixture f;
    const auto has = [&](const std::string& unit, const char* label) {
        const std::vector<std::string> labels = f.ChildLabels(unit);
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    };
    struct Case {
        const char* label;
        int kind;
        bool classic;
        bool gen5;
    } cases[] = {
        {"DialMap", 6, true, false},
        {"Gateway", 7, true, false}, // the classic unit signals with SIP
        {"Telephony Attributes", 17, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has("classic", c.label), c.classic) << c.label;
        EXPECT_EQ(has("gen5", c.label), c.gen5) << c.label;
        CGroupItem* item = f.GroupItem("classic", c.label);
        ASSERT_NE(item, nullptr) << c.label;
        EXPECT_EQ(item->GetItemKind(), c.kind) << c.label;
        // One flag for each part of the group the unit has; all three are set here. The test of a
        // unit type with part of a group makes items with some of them off.
        EXPECT_EQ(item->GetFlags(), (std::vector<bool>{true, true, true})) << c.label;
    }
    const struct {
        const char* label;
        int kind;
    } forwarding[] = {
        {"Call Forwarding Unconditional", 14}, {"Call Forwarding On Busy", 15}, {"Call Forwarding On No Answer", 16}};
    for (const auto& c : forwarding) {
        CGroupItem* item = f.Item(c.label);
        ASSERT_NE(item, nullptr) << c.label;
        EXPECT_EQ(item->GetItemKind(), c.kind) << c.label;
        // Two parts: the port settings first, then the digit maps.
        EXPECT_EQ(item->GetFlags(), (std::vector<bool>{true, true})) << c.label;
    }
    // With no item on the fifth-generation unit to look at, the creators' rule is asked directly.
    // An empty flag list is its way of saying that the group does not apply.
    for (const SGroupCreator& creator : CallForwardingCreators()) {
        EXPECT_TRUE(GroupFlags(creator, f.doc, *f.UnitItem("gen5")).empty()) << creator.label;
    }
}

// The expected lines are built from the data layer's own text getters, while titles, headings and
// their order are written out. So the test checks how a page lays out the values and does not
// depend on the demo unit's particular settings.
TEST(LinesPages, EachPageDrawsTheUnitsValues)
{
    CLinesFixture f;
    // Several label texts depend on the unit type, so the getters below are given the one the page
    // belongs to.
    const long type = f.classic.m_unitType;
    CAbstractionDataCollection& d = f.data;
    const CUnitId& u = f.classic;
    using Lines = std::vector<std::vector<std::string>>;

    // Call forwarding On No Answer.
    Lines noAnswer = {{"Call Forwarding On No Answer"}, {"General"}};
    const auto map = d.GetServiceCallFwdOnNoAnswerDigitMap(u);
    noAnswer.push_back({"Digits to enable", map.GetEnableDigitMapText()});
    noAnswer.push_back({"Digits to disable", map.GetDisableDigitMapText()});
    noAnswer.push_back({"Call Forwarding On No Answer Settings"});
    noAnswer.push_back({"Port #", "Allow Call Forward digits", "Service Status", "Timeout(ms)", "Forwarding Address"});
    for (int r = 0; r < d.GetServiceCallFwdOnNoAnswerCount(u); ++r) {
        const auto row = d.GetServiceCallFwdOnNoAnswer(u, r);
        // Ports are drawn from 1 with a dash: row 0 starts with "1-".
        noAnswer.push_back({std::to_string(r + 1) + "-", row.GetEnableText(type), row.GetActivationText(type),
                            row.GetTimeOutText(), row.GetFwdAddressText()});
    }
    // Six lines before the ports (title, "General", two digit lines, settings title, column
    // headings) and one for each of the four ports.
    ASSERT_EQ(noAnswer.size(), 10u);

    // Telephony attributes: four ports, hook flash on three of them.
    Lines telephony = {{"Telephony Attributes"},
                       {"Telephony Attributes"},
                       {"Port #", "Call direction", "Automatic call", "Automatic call address", "Hook flash processing"}};
    // The loop below relies on this count: with four hook flash rows the expected line of port 4
    // would lack a text.
    ASSERT_EQ(d.GetTelephonyAttributeHookFlashCount(u), 3);
    for (int r = 0; r < 4; ++r) {
        const auto a = d.GetTelephonyAttributeAutomaticCall(u, r);
        std::vector<std::string> row{std::to_string(r + 1) + "-",
                                     d.GetTelephonyAttributeCallDirection(u, r).GetRestrictionText(type),
                                     a.GetEnableText(type), a.GetAddressText()};
        // Port 4 has no hook flash row, so its line ends after the automatic call address, one
        // text shorter than the three above it.
        if (r < 3) {
            row.push_back(d.GetTelephonyAttributeHookFlash(u, r).GetProcessingText(type));
        }
        telephony.push_back(row);
    }

    // FXO gateway: three of five categories, so none is drawn.
    Lines gateway = {{"Fxo Gateway"}, {"Network Permissions"}, {"Port #", "Mode", "Network phone number"}};
    for (int r = 0; r < d.GetFxoNetworkPermissionCount(u); ++r) {
        const auto p = d.GetFxoNetworkPermission(u, r);
        gateway.push_back({std::to_string(r + 1) + "-", p.GetPermissionModeText(), p.GetRedirectToAddressText()});
    }
    gateway.push_back({"Gateway Permissions"});
    gateway.push_back({"General Dial Prefix", d.GetFxoGatewayGeneralDial(u).GetPrefixText()});
    // Pins the condition for the lines above: the categories are expected to be missing from the
    // page just because the unit has three of them.
    ASSERT_EQ(d.GetFxoGatewayPermissionCount(u), 3);

    // Dial map: both versions and the refused rules.
    Lines dialMap = {{"DialMap"}, {"Allowed"}, {"Status", "Validity", "Dial Map", "Prefix", "Remove Count"}};
    for (int r = 0; r < d.GetDialMapRule_v2Count(u); ++r) {
        const auto rule = d.GetDialMapRule_v2(u, r);
        dialMap.push_back({rule.GetEnableText(), rule.GetIsValidText(), rule.GetDialMapText(),
                           rule.GetPrefixDigitText(type), rule.GetRemDigitCountText()});
    }
    dialMap.push_back({"Allowed"});
    dialMap.push_back({"Status", "Validity", "Dial Map", "Prefix", "Remove Count", "Suffix To Remove"});
    // Version 1 rules have a sixth column, the suffix to remove, and their prefix text does not
    // depend on the unit type, unlike that of version 2.
    for (int r = 0; r < d.GetDialMapRuleCount(u); ++r) {
        const auto rule = d.GetDialMapRule(u, r);
        dialMap.push_back({rule.GetEnableText(), rule.GetIsValidText(), rule.GetDialMapText(),
                           rule.GetPrefixDigitText(), rule.GetRemDigitCountText(), rule.GetSuffixToRemoveText()});
    }
    dialMap.push_back({"Refused"});
    dialMap.push_back({"Status", "Validity", "Dial Map"});
    for (int r = 0; r < d.GetDialMapRuleRefusedCount(u); ++r) {
        const auto rule = d.GetDialMapRuleRefused(u, r);
        dialMap.push_back({rule.GetEnableText(), rule.GetIsValidText(), rule.GetDialMapText()});
    }

    const struct {
        const char* label;
        Lines lines;
        const char* screenshot;
    } cases[] = {
        {"Call Forwarding On No Answer", noAnswer, "pages_callfwd_noanswer_page"},
        {"Telephony Attributes", telephony, "pages_telephony_page"},
        {"Gateway", gateway, "pages_fxo_gateway_page"},
        {"DialMap", dialMap, "pages_dialmap_page"},
    };
    for (const auto& c : cases) {
        CGroupItem* item = f.Item(c.label);
        ASSERT_NE(item, nullptr) << c.label;
        // Selecting the item is what brings up its page; PageLines() then reads the lines of the
        // page shown.
        f.tree->setCurrentItem(item->GetTreeItem());
        EXPECT_EQ(f.PageLines(), NoBlanks(c.lines)) << c.label;
        SaveScreenshot(f.frame, FW_SCREENSHOT_DIR, c.screenshot);
    }
    // The twins: their own titles and headings, no time-out column.
    for (const char* label : {"Call Forwarding Unconditional", "Call Forwarding On Busy"}) {
        CGroupItem* item = f.Item(label);
        ASSERT_NE(item, nullptr) << label;
        f.tree->setCurrentItem(item->GetTreeItem());
        const Lines lines = f.PageLines();
        ASSERT_GE(lines.size(), 6u) << label;
        EXPECT_EQ(lines[0], NoBlanks(Lines{{label}})[0]);
        EXPECT_EQ(lines[4], NoBlanks(Lines{{std::string(label) + " Settings"}})[0]);
        EXPECT_EQ(lines[5], NoBlanks(Lines{{"Port #", "Allow Call Forward digits", "Service Status",
                                             "Forwarding Address"}})[0]);
        // The same six lines and four ports as On No Answer; only the time-out column is missing,
        // which changes the texts in a line and not the number of lines.
        EXPECT_EQ(lines.size(), 10u) << label;
    }
}

// One Edit with a refused value, changes to three ports and to one digit map, and a port left
// alone whose value has no label. The last must survive the trip through its cell text, since the
// whole row goes back to the unit.
TEST(CallFwdEdit, WritesTheChangedCellsAndKeepsAValueWithoutALabel)
{
    CLinesFixture f;
    // Saved before port 1 is given its value without a label, so the original row comes back at
    // the end.
    CKeepRows<CServiceCallFwdOnNoAnswer> keepRows(
        4, [&](int r) { return f.data.GetServiceCallFwdOnNoAnswer(f.classic, r); },
        [&](int r, const CServiceCallFwdOnNoAnswer& v, std::string& l) {
            return f.data.SetServiceCallFwdOnNoAnswer(f.classic, r, v, l);
        });
    // The digit maps are single values outside the rows CKeepRows handles, so they are kept here
    // and written back by hand at the end.
    const CServiceCallFwdOnNoAnswerDigitMap keptMap = f.data.GetServiceCallFwdOnNoAnswerDigitMap(f.classic);
    // Port 1 allows forwarding digits with a value the unit type has no label for.
    CServiceCallFwdOnNoAnswer unlabelled = keepRows.rows[0];
    unlabelled.GetStruct().lEnable = 7;
    std::string line;
    ASSERT_TRUE(f.data.SetServiceCallFwdOnNoAnswer(f.classic, 0, unlabelled, line)) << line;

    CGroupItem* item = f.Item("Call Forwarding On No Answer");
    ASSERT_NE(item, nullptr);
    f.tree->setCurrentItem(item->GetTreeItem());
    std::vector<std::string> refusals;
    f.RunEdit<CServiceCallFwdNoAnswerDlg>(item, [&](CServiceCallFwdNoAnswerDlg& d) {
        CTableEditCtrl& grid = *d.Grid();
        EXPECT_EQ(grid.Model().GetRowCount(), 4);
        EXPECT_EQ(grid.Model().GetCellText(0, 1).toStdString(), "Unknown (7)");
        EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "Srvice Status");
        EXPECT_EQ(d.EnableDigitsEdit()->text().toStdString(), keptMap.GetEnableDigitMapText());
        // Beyond the member's 32 bits, then not a number: the dialog stays.
        for (const char* bad : {"2147483648", "15s"}) {
            grid.Model().CommitEdit(1, 3, bad);
            Ok(d);
            EXPECT_TRUE(d.isVisible()) << bad;
        }
        // Copied while the dialog is still open, so that the list holds what the two refused
        // clicks said and nothing a later step might add.
        refusals = f.prompter.texts;
        // A refused OK leaves the cell's editor open. It is closed first, so that the good value
        // committed next is not met by the bad text still in the editor.
        EscapeEditor(d, grid);
        grid.Model().CommitEdit(1, 3, "1500");
        grid.Model().CommitEdit(2, 4, "sip:operator@192.0.2.50");
        grid.Model().CommitEdit(3, 2, "Inactive");
        Type(d.EnableDigitsEdit(), "*72");
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_callfwd_noanswer_dialog");
        Ok(d);
    });
    EXPECT_EQ(refusals, (std::vector<std::string>{"Please enter an integer.", "Please enter an integer."}));
    EXPECT_EQ(Agent(Oid(kNoAnswerNode, 1, 1)), "7"); // untouched, never -1
    // Grid row 1 is agent index 2, and member 4 is the time-out.
    EXPECT_EQ(Agent(Oid(kNoAnswerNode, 4, 2)), "1500");
    EXPECT_EQ(Agent(Oid(kNoAnswerNode, 3, 3)), "sip:operator@192.0.2.50");
    EXPECT_EQ(Agent(Oid(kNoAnswerNode, 2, 4)), "0");
    EXPECT_EQ(Agent(ScalarOid(kNoAnswerMapNode, 1)), "*72");
    EXPECT_EQ(Agent(ScalarOid(kNoAnswerMapNode, 2)), keptMap.GetDisableDigitMapText());
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Call Forwarding On No Answer");
    // Five writes: the four port rows, changed or not, and the digit maps as one.
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(5, "Success"));
    EXPECT_EQ(f.recorder.Events().front(), "start 5");
    EXPECT_TRUE(f.data.SetServiceCallFwdOnNoAnswerDigitMap(f.classic, keptMap, line)) << line;
}

// The exclusion counts only with more than one target, so the test ticks the box with one target,
// adds a second and looks at the settings before and after.
TEST(CallFwdEdit, ExcludedFromSeveralTargetsOnlyTheDigitMapsAreWritten)
{
    CLinesFixture f;
    const CServiceCallFwdUnconditionalDigitMap keptMap = f.data.GetServiceCallFwdUnconditionalDigitMap(f.classic);
    const std::string address = Agent(Oid(kUncondNode, 3, 1));
    CGroupItem* item = f.Item("Call Forwarding Unconditional");
    ASSERT_NE(item, nullptr);
    std::vector<CUnitId> candidates;
    f.RunEdit<CServiceCallFwdUncondDlg>(item, [&](CServiceCallFwdUncondDlg& d) {
        EXPECT_FALSE(d.ExcludeCheck()->isChecked());
        Tick(d.ExcludeCheck());
        EXPECT_TRUE(d.SettingsBox()->isEnabled()); // one target: still written
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        QTest::mouseClick(d.TargetButton(), Qt::LeftButton);
        // The choice of targets goes on in the background; the candidate list and the state of the
        // settings box are read only once it is over.
        EXPECT_TRUE(Settle(f.Work()));
        candidates = d.Candidates();
        EXPECT_FALSE(d.SettingsBox()->isEnabled());
        // The commit goes to the model directly and so gets past the disabled box. This puts a
        // changed value in the grid, which the checks below expect never to reach the unit.
        d.Grid()->Model().CommitEdit(0, 3, "sip:never@192.0.2.1");
        Type(d.DisableDigitsEdit(), "*73");
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_callfwd_uncond_dialog_excluded");
        Ok(d);
    });
    // Only units with call forwarding are offered: not the fifth generation.
    for (const CUnitId& c : candidates) {
        EXPECT_NE(c.m_macAddress, Mac("gen5"));
    }
    EXPECT_EQ(Agent(Oid(kUncondNode, 3, 1)), address);
    EXPECT_EQ(Agent(ScalarOid(kUncondNode + 3, 2)), "*73");
    auto results = ResultsByUnit(f.host);
    EXPECT_EQ(results[Mac("classic")], std::vector<std::string>{"Success"});
    EXPECT_EQ(results[Mac("dead")], std::vector<std::string>{"ERROR"});
    // Two units with one write each, the digit maps. The four port rows are left out for both, and
    // the unit that fails still counts in the total.
    EXPECT_EQ(f.recorder.Events().front(), "start 2");

    // The box stays ticked for the next dialog of this group only.
    bool ticked = false;
    f.RunEdit<CServiceCallFwdUncondDlg>(item, [&](CServiceCallFwdUncondDlg& d) {
        ticked = d.ExcludeCheck()->isChecked();
        // Takes the tick away before Cancel. The memory is checked to be off below, which shows
        // that the box is remembered when clicked and not only after OK.
        Tick(d.ExcludeCheck());
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(ticked);
    // Each group's dialog class has its own memory. It is reached without a dialog object and
    // outlives the fixture, so a test has to leave it off for those that follow.
    EXPECT_FALSE(CServiceCallFwdOnBusyDlg::ExclusionMemory());
    EXPECT_FALSE(CServiceCallFwdUncondDlg::ExclusionMemory());
    std::string line;
    EXPECT_TRUE(f.data.SetServiceCallFwdUnconditionalDigitMap(f.classic, keptMap, line)) << line;
}

TEST(LinesEdit, CancelWritesNothing)
{
    CLinesFixture f;
    // The last column of each dialog's first grid (the digit map of the
    // dial map's), changed to a text it would write, then Cancel.
    const struct {
        const char* label;
        int column;
        const char* text;
        // The agent's cell behind row 0 of the column above, read before and after the Edit. Each
        // entry must name the same cell twice, once as the grid sees it and once as the agent
        // does; otherwise the check passes without proving anything.
        std::string oid;
    } cases[] = {
        {"Call Forwarding On Busy", 3, "sip:cancelled@192.0.2.9", Oid(kOnBusyNode, 3, 1)},
        {"Telephony Attributes", 4, "Signaled", Oid(kHookFlashNode, 1, 1)},
        {"Gateway", CFxoGatewayDlg::kAddress, "192.0.2.9", Oid(kNetworkPermissionNode, 3, 1)},
        {"DialMap", CDialMapDlg::kDialMap, "(9xx)", Oid(kDialMapV2Node, 2, 1)},
    };
    for (const auto& c : cases) {
        CGroupItem* item = f.Item(c.label);
        ASSERT_NE(item, nullptr) << c.label;
        const std::string before = Agent(c.oid);
        f.RunEdit<CGroupDialog>(item, [&](CGroupDialog& d) {
            auto* grid = d.findChild<CTableEditCtrl*>();
            // Returns from the lambda only. No button is pressed then, and the Edit ends as
            // rejected.
            ASSERT_NE(grid, nullptr) << c.label;
            grid->Model().CommitEdit(0, c.column, c.text);
            QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        });
        // Three views of the same rule: the value at the agent is unchanged, no result was logged
        // and no progress was started. The last two would show a write that happened to send the
        // old value.
        EXPECT_EQ(Agent(c.oid), before) << c.label;
        EXPECT_TRUE(f.host.logs.empty()) << c.label;
        EXPECT_TRUE(f.recorder.Events().empty()) << c.label;
    }
}

// The grid joins three tables of different length, four rows each for call direction and automatic
// call and three for hook flash. The test checks that each write goes to its own table's rows,
// first for one target, then with the automatic call excluded for two.
TEST(TelephonyEdit, WritesOnlyTheRowsEachTableHasAndExcludesTheAutomaticCall)
{
    CLinesFixture f;
    CKeepRows<CTelephonyAttributeHookFlash> keepHook(
        3, [&](int r) { return f.data.GetTelephonyAttributeHookFlash(f.classic, r); },
        [&](int r, const CTelephonyAttributeHookFlash& v, std::string& l) {
            return f.data.SetTelephonyAttributeHookFlash(f.classic, r, v, l);
        });
    CKeepRows<CTelephonyAttributeCallDirection> keepDirection(
        4, [&](int r) { return f.data.GetTelephonyAttributeCallDirection(f.classic, r); },
        [&](int r, const CTelephonyAttributeCallDirection& v, std::string& l) {
            return f.data.SetTelephonyAttributeCallDirection(f.classic, r, v, l);
        });
    // The automatic-call table has no CKeepRows; this one address is put back by hand before the
    // second Edit.
    const std::string address = Agent(Oid(kAutomaticCallNode, 2, 4));
    CGroupItem* item = f.Item("Telephony Attributes");
    ASSERT_NE(item, nullptr);
    f.RunEdit<CTelephonyAttributesDlg>(item, [&](CTelephonyAttributesDlg& d) {
        CTableEditCtrl& grid = *d.Grid();
        EXPECT_EQ(grid.Model().GetRowCount(), 4);
        // The port number and the four attributes: call direction, automatic call, its address and
        // hook flash.
        EXPECT_EQ(grid.Model().GetDataColumnCount(), 5);
        EXPECT_TRUE(grid.Model().GetCellText(3, d.HookFlashColumn()).isEmpty());
        grid.Model().CommitEdit(2, d.HookFlashColumn(), "Signaled");
        grid.Model().CommitEdit(3, d.CallDirectionColumn(), "OutgoingOnly");
        grid.Model().CommitEdit(3, d.AddressColumn(), "192.0.2.240");
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_telephony_dialog");
        Ok(d);
    });
    EXPECT_EQ(Agent(Oid(kHookFlashNode, 1, 5)), "1"); // the third row lives at index 5
    EXPECT_EQ(Agent(Oid(kCallDirectionNode, 1, 4)), "2");
    EXPECT_EQ(Agent(Oid(kAutomaticCallNode, 2, 4)), "192.0.2.240");
    // 4 call directions + 4 automatic calls + 3 hook flash rows, since each row is written whether
    // it changed or not.
    EXPECT_EQ(f.recorder.Events().front(), "start 11");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Telephony Attributes");

    // Excluded, with the offline unit as a second target: the automatic-call
    // columns are read-only and the table goes to no unit.
    std::string line;
    // Reads the row as the first Edit left it and changes only the address back. A CORBA string
    // member takes ownership of a char* given to it, hence the copy made with string_dup.
    CTelephonyAttributeAutomaticCall old = f.data.GetTelephonyAttributeAutomaticCall(f.classic, 3);
    old.GetStruct().strAddress = CORBA::string_dup(address.c_str());
    ASSERT_TRUE(f.data.SetTelephonyAttributeAutomaticCall(f.classic, 3, old, line)) << line;
    f.RunEdit<CTelephonyAttributesDlg>(item, [&](CTelephonyAttributesDlg& d) {
        Tick(d.ExcludeCheck());
        f.targetsScript = [](QDialog& targets) { return ChooseTargets(targets, {"dead"}, {}); };
        QTest::mouseClick(d.TargetButton(), Qt::LeftButton);
        EXPECT_TRUE(Settle(f.Work()));
        EXPECT_TRUE(d.Grid()->Model().IsColumnReadOnly(d.AutomaticCallColumn()));
        EXPECT_TRUE(d.Grid()->Model().IsColumnReadOnly(d.AddressColumn()));
        EXPECT_FALSE(d.Grid()->Model().IsColumnReadOnly(d.HookFlashColumn()));
        Ok(d);
    });
    EXPECT_EQ(f.recorder.Events().front(), "start 14"); // 2 x (4 + 3)
    EXPECT_EQ(ResultsByUnit(f.host)[Mac("classic")], std::vector<std::string>(7, "Success"));
    EXPECT_EQ(Agent(Oid(kAutomaticCallNode, 2, 4)), address);
    // The second Edit ended with the box ticked, and the memory is shared by later dialogs of this
    // class in the same process.
    CTelephonyAttributesDlg::ExclusionMemory() = false;
}

// The dialog shows one category's prefix and numbers at a time. The test types into two
// categories, switching between them, to see that each keeps its own text and that both are
// written.
TEST(FxoGatewayEdit, OffersOnlyTheCategoriesTheUnitHasAndKeepsEachCategorysText)
{
    CLinesFixture f;
    CKeepRows<CFxoGatewayPermission> keepGateway(
        3, [&](int r) { return f.data.GetFxoGatewayPermission(f.classic, r); },
        [&](int r, const CFxoGatewayPermission& v, std::string& l) {
            return f.data.SetFxoGatewayPermission(f.classic, r, v, l);
        });
    CKeepRows<CFxoNetworkPermission> keepNetwork(
        2, [&](int r) { return f.data.GetFxoNetworkPermission(f.classic, r); },
        [&](int r, const CFxoNetworkPermission& v, std::string& l) {
            return f.data.SetFxoNetworkPermission(f.classic, r, v, l);
        });
    // Index 5 is the third of the unit's categories, the one chosen below as combo entry 2.
    const std::string allowed2 = Agent(Oid(kGatewayPermissionNode, 2, 5));
    CGroupItem* item = f.Item("Gateway");
    ASSERT_NE(item, nullptr);
    f.RunEdit<CFxoGatewayDlg>(item, [&](CFxoGatewayDlg& d) {
        EXPECT_EQ(d.CategoryCombo()->count(), 3);
        EXPECT_EQ(d.Grid()->Model().GetRowCount(), 2);
        Type(d.DialPrefixEdit(), "8");
        d.CategoryCombo()->setCurrentIndex(2);
        EXPECT_EQ(d.AllowedNumbersEdit()->toPlainText().toStdString(), allowed2);
        Type(d.DialPrefixEdit(), "77");
        // Leaving the category must store "77" for it, and coming back to the first must show its
        // "8" again and not the text last typed.
        d.CategoryCombo()->setCurrentIndex(0);
        EXPECT_EQ(d.DialPrefixEdit()->text(), "8");
        d.Grid()->Model().CommitEdit(1, CFxoGatewayDlg::kMode, "PSTN <= Network");
        d.Grid()->Model().CommitEdit(1, CFxoGatewayDlg::kIncoming, "IP dial tone");
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_fxo_gateway_dialog");
        Ok(d);
    });
    EXPECT_EQ(Agent(Oid(kGatewayPermissionNode, 1, 1)), "8");
    EXPECT_EQ(Agent(Oid(kGatewayPermissionNode, 1, 5)), "77");
    EXPECT_EQ(Agent(Oid(kGatewayPermissionNode, 2, 5)), allowed2);
    EXPECT_EQ(Agent(Oid(kNetworkPermissionNode, 1, 2)), "0");
    EXPECT_EQ(Agent(Oid(kNetworkPermissionNode, 2, 2)), "0");
    // Row 0 was not touched, so the mode saved before the Edit is expected at index 1.
    EXPECT_EQ(Agent(Oid(kNetworkPermissionNode, 1, 1)), std::to_string(keepNetwork.rows[0].GetStruct().lPermissionMode));
    // Three category rows, two network permission rows and the general dial prefix.
    EXPECT_EQ(f.recorder.Events().front(), "start 6");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "Fxo Gateway");
}

// Follows the dialog through both of its grids: the validity worked out from the map's text, the
// remove count refused before the write, and rules with prefix and count switched on or off by
// their cell text.
TEST(DialMapEdit, ValidityFollowsTheSyntaxAndABadRemoveCountIsRefusedBeforeAnythingIsSent)
{
    CLinesFixture f;
    // Covers the version 2 rules only. The refused rule changed below is restored separately, and
    // the version 1 rules are expected to come back unchanged.
    CKeepRows<CDialMapRule_v2> keep(
        3, [&](int r) { return f.data.GetDialMapRule_v2(f.classic, r); },
        [&](int r, const CDialMapRule_v2& v, std::string& l) { return f.data.SetDialMapRule_v2(f.classic, r, v, l); });
    // Rule 2's prefix has a value the unit type has no label for.
    CDialMapRule_v2 unlabelled = keep.rows[1];
    unlabelled.GetStruct().bPrefixEnable = true;
    unlabelled.GetStruct().lPrefixDigit = 71;
    std::string line;
    ASSERT_TRUE(f.data.SetDialMapRule_v2(f.classic, 1, unlabelled, line)) << line;
    const std::string v1Map = Agent(Oid(kDialMapV1Node, 2, 1));

    CGroupItem* item = f.Item("DialMap");
    ASSERT_NE(item, nullptr);
    std::vector<std::string> refusals;
    bool keptOpen = false;
    int logsAtRefusal = -1;
    f.RunEdit<CDialMapDlg>(item, [&](CDialMapDlg& d) {
        CTableEditCtrl& grid = *d.AllowedGrid();
        EXPECT_EQ(grid.Model().GetDataColumnCount(), 5); // version 2 shown
        EXPECT_TRUE(d.RefusedButton()->isEnabled());
        EXPECT_EQ(d.RefusedGrid()->Model().GetRowCount(), 2);
        const struct {
            const char* map;
            const char* validity;
        } maps[] = {{"(1xx", "Invalid"}, {"", "Invalid"}, {"(0T|00T|[1-7]xxx|9011x.T)", "Valid"},
                    {"(9xxxxxxx)", "Valid"}};
        // Each text replaces the one before in the same cell, so the last entry of the list, a
        // valid one, is what OK writes and what the agent is checked for. Keep a valid map at the
        // end.
        for (const auto& m : maps) {
            grid.Model().CommitEdit(0, CDialMapDlg::kDialMap, m.map);
            // The validity cell follows the commit at once, without an OK in between.
            EXPECT_EQ(grid.Model().GetCellText(0, CDialMapDlg::kValidity).toStdString(), m.validity) << m.map;
        }
        // The first two are refused as not being positive integers. The third is one above
        // 2147483647, the largest signed 32-bit value, and gets the message that names the range.
        for (const char* bad : {"-1", "three", "2147483648"}) {
            grid.Model().CommitEdit(2, CDialMapDlg::kRemoveCount, bad);
            Ok(d);
        }
        keptOpen = d.isVisible();
        // Taken before the accepted OK, which adds a log of its own; a count made after the Edit
        // could not tell whether a refused click had sent something.
        logsAtRefusal = static_cast<int>(f.host.logs.size());
        refusals = f.prompter.texts;
        EscapeEditor(d, grid);
        // The blanks around the number are accepted and do not reach the agent, which is checked
        // for a plain "3".
        grid.Model().CommitEdit(2, CDialMapDlg::kRemoveCount, " 3 ");
        grid.Model().CommitEdit(2, CDialMapDlg::kPrefix, "<none>");
        grid.Model().CommitEdit(0, CDialMapDlg::kStatus, "Disabled");
        QTest::mouseClick(d.RefusedButton(), Qt::LeftButton);
        EXPECT_TRUE(d.RefusedGrid()->isVisible());
        // Changed while the other grid is hidden, then left again before OK: the edit must be
        // written although its grid is not the one in view.
        d.RefusedGrid()->Model().CommitEdit(1, CDialMapDlg::kDialMap, "(*xx)");
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_dialmap_dialog_refused");
        QTest::mouseClick(d.AllowedButton(), Qt::LeftButton);
        SaveScreenshot(d, FW_SCREENSHOT_DIR, "pages_dialmap_dialog");
        Ok(d);
    });
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(logsAtRefusal, 0);
    EXPECT_EQ(refusals, (std::vector<std::string>{"Please enter a positive integer.", "Please enter a positive integer.",
                                                  "Please enter an integer between 0 and 2147483647."}));
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 2, 1)), "(9xxxxxxx)");
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 1, 1)), "0");
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 4, 3)), "1"); // removal on, count 3
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 5, 3)), "3");
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 6, 3)), "0"); // "<none>": prefix off
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 6, 2)), "1"); // untouched, kept on
    EXPECT_EQ(Agent(Oid(kDialMapV2Node, 7, 2)), "71");
    // The second refused rule, grid row 1, is at index 4.
    EXPECT_EQ(Agent(Oid(kDialMapRefusedNode, 2, 4)), "(*xx)");
    EXPECT_EQ(Agent(Oid(kDialMapV1Node, 2, 1)), v1Map); // sent back as read
    // The three version 2 rules and the two refused ones make five; the other three are the
    // version 1 rules.
    EXPECT_EQ(f.recorder.Events().front(), "start 8");
    ASSERT_EQ(f.host.logs.size(), 1u);
    EXPECT_EQ(f.host.logs[0].first, "DialMap");
    CDialMapRuleRefused refused = f.data.GetDialMapRuleRefused(f.classic, 1);
    // The demo agent's starting text for this rule, written out because it was not read before the
    // Edit. Changing the demo data means changing it here too.
    refused.GetStruct().strDialMap = CORBA::string_dup("classic DialMap 1");
    EXPECT_TRUE(f.data.SetDialMapRuleRefused(f.classic, 1, refused, line)) << line;
}

// The demo fleet's own classic item has all parts, so items with some parts off are made by hand
// and put below the unit. Dialog, writes and page must all follow the item's flags and not what
// the unit could give.
TEST(LinesEdit, AUnitTypeWithPartOfAGroupShowsAndWritesOnlyThatPart)
{
    CLinesFixture f;
    const CServiceCallFwdOnBusyDigitMap keptMap = f.data.GetServiceCallFwdOnBusyDigitMap(f.classic);
    const std::string address = Agent(Oid(kOnBusyNode, 3, 1));
    CUnitTemplate* unit = f.UnitItem("classic");
    f.ChildLabels("classic");
    // Items as a type with only the digit maps, or only hook flash, gets them.
    auto* mapOnly = new CServiceCallFwdOnBusyTemplate(f.classic, {false, true});
    // The third flag is hook flash, the same order as the full list of three checked on the unit's
    // own item.
    auto* hookOnly = new CTelephonyAttributesTemplate(f.classic, {false, false, true});
    f.tree->InsertTemplateItem(mapOnly, unit->GetTreeItem(), true);
    f.tree->InsertTemplateItem(hookOnly, unit->GetTreeItem(), true);

    f.RunEdit<CServiceCallFwdOnBusyDlg>(mapOnly, [&](CServiceCallFwdOnBusyDlg& d) {
        EXPECT_FALSE(d.SettingsBox()->isEnabled());
        EXPECT_EQ(d.Grid()->Model().GetDataColumnCount(), 0);
        Type(d.EnableDigitsEdit(), "*90");
        Ok(d);
    });
    // The digit maps alone. With the port settings on, four rows would be added.
    EXPECT_EQ(f.recorder.Events().front(), "start 1");
    EXPECT_EQ(Agent(ScalarOid(kOnBusyNode + 3, 1)), "*90");
    EXPECT_EQ(Agent(Oid(kOnBusyNode, 3, 1)), address);
    f.tree->setCurrentItem(mapOnly->GetTreeItem());
    const auto busyLines = f.PageLines();
    ASSERT_EQ(busyLines.size(), 4u); // title, "General" and its two rows
    EXPECT_EQ(busyLines[1], std::vector<std::string>{"General"});

    f.RunEdit<CTelephonyAttributesDlg>(hookOnly, [&](CTelephonyAttributesDlg& d) {
        CTableEditCtrl& grid = *d.Grid();
        ASSERT_EQ(grid.Model().GetDataColumnCount(), 2);
        EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Hook flash processing");
        // Three rows, not the four of the full dialog, since the tables with a fourth port are not
        // part of this item.
        EXPECT_EQ(grid.Model().GetRowCount(), 3);
        Tick(d.ExcludeCheck()); // no automatic-call columns: only remembered
        EXPECT_TRUE(CTelephonyAttributesDlg::ExclusionMemory());
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    // The tick was remembered even though the dialog was cancelled, so it has to be taken back
    // here.
    CTelephonyAttributesDlg::ExclusionMemory() = false;
    EXPECT_TRUE(f.host.logs.empty());
    f.tree->setCurrentItem(hookOnly->GetTreeItem());
    const auto hookLines = f.PageLines();
    // Title, section title, column headings and the three hook flash rows.
    ASSERT_EQ(hookLines.size(), 6u);
    EXPECT_EQ(hookLines[2], NoBlanks(std::vector<std::vector<std::string>>{{"Port #", "Hook flash processing"}})[0]);
    std::string line;
    EXPECT_TRUE(f.data.SetServiceCallFwdOnBusyDigitMap(f.classic, keptMap, line)) << line;
}

TEST(CallFwdEdit, DigitMapsThatCouldNotBeReadAreNeverEditedOrWritten)
{
    // The dead unit's digit maps come back unread: their placeholder text
    // must never reach a unit as a digit map.
    CLinesFixture f;
    CUnitTemplate* dead = f.UnitItem("dead");
    ASSERT_NE(dead, nullptr);
    // Both flags are set, so it is the failed read that must stop the Edit and not a missing part.
    auto* item = new CServiceCallFwdNoAnswerTemplate(f.Unit(Mac("dead")), {true, true});
    f.tree->InsertTemplateItem(item, dead->GetTreeItem(), true);
    f.dialogsRun = 0;
    f.recorder.Clear();
    // Called directly instead of through RunEdit, since no dialog is expected and there is nothing
    // for a script to do.
    item->OnCommand(kCmdProperties);
    // The message comes only when the read has failed, so the Edit is waited for before the
    // checks.
    EXPECT_TRUE(Settle(f.Work()));
    EXPECT_EQ(f.dialogsRun, 0);
    // Exactly one message, naming the group and the unit: the operator is told why no dialog came
    // up.
    EXPECT_EQ(f.prompter.texts, std::vector<std::string>{"The Call Forwarding On No Answer settings of unit " +
                                                         Mac("dead") + " could not be read; they cannot be edited."});
    EXPECT_TRUE(f.host.logs.empty());
    EXPECT_TRUE(f.recorder.Events().empty());
}

} // namespace
