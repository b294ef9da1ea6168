// The filter list and the filter editor against the real server: AND/OR
// trees built in the editor, saved, read back, and the unit tree showing
// exactly the units that pass.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "client/shell/groups/FilterPropDlg.h"
#include "client/shell/groups/FiltersDlg.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// Selects an entry by its text. On a missing text the assert fails the test but leaves just this
// function, so the caller carries on with the old choice.
void Choose(QComboBox* list, const std::string& text)
{
    const int i = list->findText(ToQString(text));
    ASSERT_GE(i, 0) << text;
    list->setCurrentIndex(i);
}

// Fills the group controls; a value of a free-text group goes to the text box.
void Describe(CFilterPropDlg& e, const std::string& group, const std::string& op, const std::string& value)
{
    Choose(e.GroupList(), group);
    Choose(e.OperatorList(), op);
    // Looked at after the group is chosen, since the group decides which value control shows.
    // isVisibleTo also answers for an editor that is not on the screen itself, where isVisible
    // would be false.
    if (e.InstanceList()->isVisibleTo(&e)) {
        Choose(e.InstanceList(), value);
    } else {
        e.ValueEdit()->setText(ToQString(value));
    }
}

// Adds a condition at the caret. A leaf takes no children and becomes the caret once added, so a
// test that adds a sibling has to move the caret back to the parent node first.
void Leaf(CFilterPropDlg& e, const std::string& group, const std::string& op, const std::string& value)
{
    Describe(e, group, op, value);
    ASSERT_TRUE(e.AddButton()->isEnabled()) << group << " " << value;
    Click(e.Work(), e.AddButton());
}

// Makes the first node with that label the caret.
void Caret(CFilterPropDlg& e, const char* label)
{
    // The recursive flag is needed to reach nodes below the root; without it the search covers
    // just the top level.
    const auto found = e.Tree()->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << label;
    e.Tree()->setCurrentItem(found.front());
}

// Lists the labels depth first, each parent ahead of its children: an OR over two leaves gives
// "OR", the first leaf, the second leaf. The order of siblings can therefore be checked too.
std::vector<std::string> Labels(QTreeWidget* tree)
{
    std::vector<std::string> labels;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) labels.push_back((*it)->text(0).toStdString());
    return labels;
}

std::string ProductOf(CClientDocument& d, const std::string& mac)
{
    VxCore::ProductInfo product;
    EXPECT_TRUE(d.doc.GetUnitCollection().GetUnitProductInfo(d.Unit(mac), product));
    return std::string(product.strProductName);
}

// The paths expected of a tree without folders: the root, then the units in sorted order. For the
// units b and a the result is Fleetwarden, Fleetwarden/a, Fleetwarden/b. The list is taken by
// value, so sorting it leaves the caller's copy as it was.
std::vector<std::string> Units(std::vector<std::string> macs)
{
    std::vector<std::string> paths = {"Fleetwarden"};
    std::sort(macs.begin(), macs.end());
    for (const std::string& mac : macs) paths.push_back("Fleetwarden/" + mac);
    return paths;
}

// Each case is built by hand in the editor and saved from the list dialog, then checked twice: the
// stored condition must read the same in a second session, and the tree must show the expected
// units and no others.
TEST(Filters, TreesBuiltInTheEditorShowExactlyTheirUnits)
{
    Site();
    CGroupsFixture f;
    const std::string classicProduct = ProductOf(f, Mac("classic"));
    // The nested case tells the two units apart by product, so it would prove nothing if both had
    // the same one.
    ASSERT_NE(classicProduct, ProductOf(f, Mac("gen5")));
    struct Case {
        const char* name;
        std::function<void(CFilterPropDlg&)> build;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {"paris", [](CFilterPropDlg& e) { Leaf(e, "Site", "Is", "Paris"); }, {Mac("classic")}},
        {"paris or lyon",
         [](CFilterPropDlg& e) {
             // The new OR is the caret at once, so Paris goes under it. The caret then sits on the
             // Paris leaf and has to return to the OR before Lyon can be added beside it.
             Click(e.Work(), e.NewOrButton());
             Leaf(e, "Site", "Is", "Paris");
             Caret(e, "OR");
             Leaf(e, "Site", "Is", "Lyon");
         },
         {Mac("classic"), Mac("gen5")}},
        {"r1 and not paris",
         [](CFilterPropDlg& e) {
             Click(e.Work(), e.NewAndButton());
             Leaf(e, "Rack", "Is", "R1");
             Caret(e, "AND");
             Leaf(e, "Site", "Is Not", "Paris");
         },
         {Mac("gen5")}},
        {"nested",
         [&](CFilterPropDlg& e) {
             // Builds AND(OR(Paris, Lyon), unit type). The OR lands under the AND because that is
             // the caret when it is added. The OR lets classic and gen5 through, and the unit type
             // then leaves classic alone.
             Click(e.Work(), e.NewAndButton());
             Click(e.Work(), e.NewOrButton());
             Leaf(e, "Site", "Is", "Paris");
             Caret(e, "OR");
             Leaf(e, "Site", "Is", "Lyon");
             Caret(e, "AND");
             Leaf(e, "Unit type", "Is", classicProduct);
         },
         {Mac("classic")}},
        // A leaf described but never added becomes the root on OK.
        {"pending lyon", [](CFilterPropDlg& e) { Describe(e, "Site", "Is", "Lyon"); }, {Mac("gen5")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        // Queued before New is clicked, because that click opens the editor through the runner,
        // which plays the step.
        f.runner.steps.push_back([&](QDialog& d) {
            auto& editor = dynamic_cast<CFilterPropDlg&>(d);
            QTest::keyClicks(editor.NameEdit(), c.name);
            c.build(editor);
            if (std::string(c.name) == "nested") SaveScreenshot(editor, FW_SCREENSHOT_DIR, "groups_filter_properties");
            ClickOk(f.Work(), editor);
            // Read after OK, not before: in the pending case the described leaf joins the tree
            // during OK, and an earlier text would lack it.
            shown = editor.TextRepresentation()->toPlainText().toStdString();
        });
        f.prompter.texts.clear();
        CFiltersDlg list(f.doc, {""}, f.prompter, f.Work(), f.runner.Runner());
        Click(f.Work(), list.NewButton());
        // The streamed message is evaluated just on failure, so front() is not reached while the
        // list is empty.
        EXPECT_TRUE(f.prompter.texts.empty()) << f.prompter.texts.front();
        EXPECT_TRUE(list.SelectName(c.name));

        // Read back by another session: the same condition.
        CClientDocument other;
        CFilter stored;
        ASSERT_TRUE(other.doc.GetFiltersManager().FindFilter(c.name, stored));
        EXPECT_EQ(stored.GetDescription(&other.doc.GetGroupInfoCollection()), shown);
        EXPECT_EQ(f.Paths("", c.name), Units(c.units));
    }
    CFiltersDlg list(f.doc, {""}, f.prompter, f.Work(), f.runner.Runner());
    list.SelectName("nested");
    SaveScreenshot(list, FW_SCREENSHOT_DIR, "groups_filters");
}

// One editor is used throughout, and each step starts from the tree and caret the step before left
// behind, so the order of the steps matters.
TEST(Filters, NodeOperationsFollowTheCaret)
{
    Site();
    CGroupsFixture f;
    CFilterPropDlg e(f.doc, {}, f.prompter, f.Work());
    e.show();
    Leaf(e, "Site", "Is", "Paris");
    // A leaf takes no children, and with a caret on it only Modify shows.
    EXPECT_FALSE(e.AddButton()->isEnabled());
    EXPECT_FALSE(e.NewAndButton()->isEnabled());
    EXPECT_TRUE(e.ModifyButton()->isVisibleTo(&e));
    EXPECT_FALSE(e.AddButton()->isVisibleTo(&e));
    // Clicks the disabled button as well; the unchanged labels below show that nothing was added.
    Click(e.Work(), e.NewAndButton());
    EXPECT_EQ(Labels(e.Tree()), (std::vector<std::string>{"Site Is Paris"}));

    // Modify on the root leaf replaces the root.
    Describe(e, "Online status", "Is", "Offline");
    Click(e.Work(), e.ModifyButton());
    EXPECT_EQ(Labels(e.Tree()), (std::vector<std::string>{"Online status Is Offline"}));
    // Selecting it again loads "Offline" back into the controls.
    e.Tree()->setCurrentItem(nullptr);
    // The caret was cleared first because the tree signals a change of the current item; setting
    // the item that is already current would not load the controls.
    Caret(e, "Online status Is Offline");
    EXPECT_EQ(e.GroupList()->currentText().toStdString(), "Online status");
    EXPECT_EQ(e.InstanceList()->currentText().toStdString(), "Offline");

    // With a non-empty tree and no caret, the root is never replaced.
    e.Tree()->setCurrentItem(nullptr);
    Click(e.Work(), e.NewOrButton());
    EXPECT_EQ(Labels(e.Tree()), (std::vector<std::string>{"Online status Is Offline"}));

    // Modify under an OR keeps the leaf's place among its siblings.
    f.prompter.answer = CPrompter::kAnswerYes;
    Caret(e, "Online status Is Offline");
    Click(e.Work(), e.RemoveButton());
    EXPECT_EQ(f.prompter.texts.back(),
              "Are you sure you wish to delete condition 'Online status Is Offline' and any conditions under it?");
    EXPECT_TRUE(Labels(e.Tree()).empty());
    // With the last node gone the controls are cleared too: -1 is a combo box with no choice.
    EXPECT_EQ(e.GroupList()->currentIndex(), -1);
    Click(e.Work(), e.NewOrButton());
    Leaf(e, "Site", "Is", "Paris");
    Caret(e, "OR");
    Leaf(e, "Site", "Is", "Lyon");
    Caret(e, "OR");
    Leaf(e, "Rack", "Is", "R1");
    // Lyon is the middle one of three siblings, so a replacement put at the front or at the end
    // would show up in the order of the labels.
    Caret(e, "Site Is Lyon");
    Describe(e, "Site", "Is Not", "Lyon");
    Click(e.Work(), e.ModifyButton());
    EXPECT_EQ(Labels(e.Tree()), (std::vector<std::string>{"OR", "Site Is Paris", "Site Is Not Lyon", "Rack Is R1"}));
    Caret(e, "OR");
    Click(e.Work(), e.ToggleButton());
    EXPECT_EQ(Labels(e.Tree()).front(), "AND");

    // Removing a node takes its subtree.
    Caret(e, "AND");
    Click(e.Work(), e.RemoveButton());
    EXPECT_TRUE(Labels(e.Tree()).empty());
}

// Four ways for OK to be refused: no name, no condition, a condition on a deleted group, and a
// name the server already has. Each must give one message and leave the editor open.
TEST(Filters, EditorRefusesEmptyAndStaleConditionsAndServerRefusals)
{
    Site();
    CGroupsFixture f;
    std::string error;
    CGroupInfoCollection& info = f.doc.GetGroupInfoCollection();
    const long temp = info.AddVirtualGroup("Temporary", error);
    const long shelf = info.AddGroupInstance(temp, "Shelf", error);
    ASSERT_TRUE(temp >= 0 && shelf >= 0) << error;
    {
        // Puts the name on the server beforehand, so the last case fails on the name alone; its
        // condition is a valid one.
        CFilter taken;
        taken.SetName("taken filter");
        auto* leaf = new CStaticGroupCondition;
        leaf->Set(CStaticGroupCondition::kIs, CGroupInfoCollection::kSubnet, "x");
        taken.SetRootCondition(leaf);
        ASSERT_TRUE(f.doc.GetFiltersManager().AddFilter(taken, error)) << error;
    }
    struct Case {
        const char* name;
        std::function<void(CFilterPropDlg&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"", [](CFilterPropDlg& e) { Leaf(e, "Site", "Is", "Paris"); }, "Please enter a name"},
        {"no condition", [](CFilterPropDlg&) {}, "Please add at least one condition to the filter."},
        {"stale group",
         [&](CFilterPropDlg& e) {
             // The leaf is added while the group still exists and the group is deleted afterwards,
             // so the tree holds a condition that has gone stale by the time OK is clicked.
             Leaf(e, "Temporary", "Is", "Shelf");
             ASSERT_TRUE(info.DeleteVirtualGroup(temp, error)) << error;
         },
         "A condition on group 'Temporary' uses a group or an instance that no longer exists on the server."},
        {"taken filter", [](CFilterPropDlg& e) { Leaf(e, "Site", "Is", "Paris"); }, "Couldn't create new filter.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.prompter.texts.clear();
        CFilterPropDlg e(f.doc, {}, f.prompter, f.Work());
        e.show();
        e.NameEdit()->setText(c.name);
        c.build(e);
        ClickOk(f.Work(), e);
        EXPECT_TRUE(e.isVisible()) << "the editor closed on a refusal";
        ASSERT_EQ(f.prompter.texts.size(), 1u);
        // rfind from position 0 finds the text just at the very start, so this is a prefix check.
        // The refused name needs it, as further text may follow the line break.
        EXPECT_EQ(f.prompter.texts[0].rfind(c.message, 0), 0u) << f.prompter.texts[0];
    }
}

TEST(Filters, RenamingTheActiveFilterIsFollowedAndARefusedRenameIsShown)
{
    Site();
    CGroupsFixture f;
    std::string error;
    // Both filters have the same condition; the second is there to occupy the name that the first
    // rename asks for.
    for (const char* name : {"active one", "other one"}) {
        CFilter filter;
        filter.SetName(name);
        auto* leaf = new CVirtualGroupCondition;
        leaf->Set(CVirtualGroupCondition::kIs, Site().site, Site().lyon);
        filter.SetRootCondition(leaf);
        ASSERT_TRUE(f.doc.GetFiltersManager().AddFilter(filter, error)) << error;
    }
    // A rename onto a taken name is refused and the editor stays open.
    f.runner.steps.push_back([&](QDialog& d) {
        auto& e = dynamic_cast<CFilterPropDlg&>(d);
        EXPECT_EQ(e.windowTitle().toStdString(), "Edit Filter");
        EXPECT_EQ(Labels(e.Tree()), (std::vector<std::string>{"Site Is Lyon"}));
        e.NameEdit()->setText("other one");
        // The refused OK and the later good one happen in the same editor, which shows that a
        // refusal leaves it usable.
        ClickOk(f.Work(), e);
        EXPECT_TRUE(e.isVisible());
        e.NameEdit()->setText("renamed one");
        Caret(e, "Site Is Lyon");
        Describe(e, "Site", "Is", "Paris");
        // The switch to Paris is described but not confirmed with Modify. OK takes it into the
        // selected leaf, as the last check of this test shows by expecting the Paris unit.
        ClickOk(f.Work(), e);
    });
    CFiltersDlg list(f.doc, {"active one"}, f.prompter, f.Work(), f.runner.Runner());
    ASSERT_TRUE(list.SelectName("active one"));
    Click(f.Work(), list.EditButton());
    // One message for two OK clicks: the refused rename spoke, the accepted one did not.
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    EXPECT_EQ(f.prompter.texts[0].rfind("Couldn't rename filter 'active one' to 'other one'.\n", 0), 0u)
        << f.prompter.texts[0];
    EXPECT_TRUE(list.Result().changed);
    // The list was opened with "active one" as the active name, so its result has to carry the new
    // name for the caller to follow.
    EXPECT_EQ(list.Result().activeName, "renamed one");
    EXPECT_FALSE(list.SelectName("active one"));
    EXPECT_EQ(f.Paths("", "renamed one"), Units({Mac("classic")}));
}

} // namespace
