// The hierarchy list, its editor and the copy prompt against the real
// server; the unit tree follows the saved levels.
#include <QLineEdit>

#include "client/shell/groups/CopyDlg.h"
#include "client/shell/groups/HierarchiesDlg.h"
#include "client/shell/groups/HierarchyPropDlg.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// The order of `levels` is the order of the tree's levels, the first directly below the root. An
// empty vector makes a hierarchy without levels.
void AddHierarchy(CClientDocument& d, const std::string& name, const std::vector<long>& levels)
{
    CHierarchy h;
    h.SetName(name);
    for (long level : levels) h.AddGroup(level);
    std::string error;
    ASSERT_TRUE(d.doc.GetHierarchiesManager().AddHierarchy(h, error)) << error;
}

// The look-up's result is dropped. Callers compare with lists that are not empty, so a hierarchy
// that is missing shows up as a mismatch there.
std::vector<long> Levels(CClientDocument& d, const std::string& name)
{
    CHierarchy h;
    d.doc.GetHierarchiesManager().FindHierarchy(name, h);
    return h.GetGroupIds();
}

TEST(Hierarchies, NewHierarchyBuiltInTheEditorLaysOutTheTree)
{
    const CSite& site = Site();
    CGroupsFixture f;
    // Queued before New is clicked, because the editor opens and ends inside that click. The
    // runner reports a dialog that finds no step as a failure.
    f.runner.steps.push_back([&](QDialog& d) {
        auto& editor = dynamic_cast<CHierarchyPropDlg&>(d);
        EXPECT_EQ(editor.windowTitle().toStdString(), "New Hierarchy");
        // Available groups sorted, nothing selected yet.
        const std::vector<std::string> all = Texts(editor.AvailableList());
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_EQ(std::count(all.begin(), all.end(), "Site"), 1);
        QTest::keyClicks(editor.NameEdit(), "rack then site");
        // Added in the opposite order to the name, so that the move buttons have to produce the
        // final order.
        Pick(editor.AvailableList(), "Site");
        Click(f.Work(), editor.AddButton());
        Pick(editor.AvailableList(), "Rack");
        Click(f.Work(), editor.AddButton());
        // A group is in one list only; the levels keep their order.
        EXPECT_EQ(Texts(editor.SelectedList()), (std::vector<std::string>{"Site", "Rack"}));
        EXPECT_TRUE(editor.AvailableList()->findItems("Site", Qt::MatchExactly).isEmpty());
        // Down on the last level changes nothing; up moves it first.
        Click(f.Work(), editor.DownButton());
        EXPECT_EQ(Texts(editor.SelectedList()), (std::vector<std::string>{"Site", "Rack"}));
        Click(f.Work(), editor.UpButton());
        // The first Up has already turned Site, Rack into Rack, Site. This one acts on the top
        // level and must leave it there.
        Click(f.Work(), editor.UpButton());
        EXPECT_EQ(Texts(editor.SelectedList()), (std::vector<std::string>{"Rack", "Site"}));
        SaveScreenshot(editor, FW_SCREENSHOT_DIR, "groups_hierarchy_properties");
        ClickOk(f.Work(), editor);
    });
    CHierarchiesDlg list(f.doc, {""}, f.prompter, f.Work(), f.runner.Runner());
    list.show();
    EXPECT_FALSE(list.EditButton()->isEnabled());
    // Returns only after the editor's step has run and its save has ended, so the results can be
    // checked right away.
    Click(f.Work(), list.NewButton());
    EXPECT_TRUE(f.prompter.texts.empty()) << f.prompter.texts.front();
    ASSERT_TRUE(list.SelectName("rack then site"));
    EXPECT_TRUE(list.EditButton()->isEnabled());
    SaveScreenshot(list, FW_SCREENSHOT_DIR, "groups_hierarchies");

    // What the server holds, read by another document.
    CClientDocument other;
    // Rack comes first, as the Up button left it; the server must keep the order and not just the
    // set of groups.
    EXPECT_EQ(Levels(other, "rack then site"), (std::vector<long>{site.rack, site.site}));
    // Rack is the first level, so both live units fall under R1; Site then parts them, gen5 to
    // Lyon and classic to Paris. The dead unit is in neither group and gets <Unknown> on both
    // levels.
    EXPECT_EQ(f.Paths("rack then site", ""),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/R1", "Fleetwarden/R1/Lyon",
                                        "Fleetwarden/R1/Lyon/" + Mac("gen5"), "Fleetwarden/R1/Paris",
                                        "Fleetwarden/R1/Paris/" + Mac("classic"), "Fleetwarden/<Unknown>",
                                        "Fleetwarden/<Unknown>/<Unknown>",
                                        "Fleetwarden/<Unknown>/<Unknown>/" + Mac("dead")}));
}

// The list is opened with "site first" as the active hierarchy, so renaming it in the editor must
// show in the list's result as well as on the server.
TEST(Hierarchies, EditingTheActiveOneReordersTheTreeAndFollowsTheRename)
{
    const CSite& site = Site();
    CGroupsFixture f;
    AddHierarchy(f, "site first", {site.site, site.rack});
    f.runner.steps.push_back([&](QDialog& d) {
        auto& editor = dynamic_cast<CHierarchyPropDlg&>(d);
        EXPECT_EQ(editor.windowTitle().toStdString(), "Edit Hierarchy");
        EXPECT_EQ(Texts(editor.SelectedList()), (std::vector<std::string>{"Site", "Rack"}));
        Pick(editor.SelectedList(), "Site");
        Click(f.Work(), editor.RemoveButton());
        // The removed level comes back to the available list, selected.
        ASSERT_NE(editor.AvailableList()->currentItem(), nullptr);
        EXPECT_EQ(editor.AvailableList()->currentItem()->text().toStdString(), "Site");
        // setText replaces the old name; typed keys would be added to the text already there.
        editor.NameEdit()->setText("rack only");
        ClickOk(f.Work(), editor);
    });
    CHierarchiesDlg list(f.doc, {"site first"}, f.prompter, f.Work(), f.runner.Runner());
    ASSERT_TRUE(list.SelectName("site first"));
    Click(f.Work(), list.EditButton());
    EXPECT_TRUE(list.Result().changed);
    // The caller passed in the old name, which no longer exists, so the result has to carry the
    // new one.
    EXPECT_EQ(list.Result().activeName, "rack only");
    EXPECT_FALSE(list.SelectName("site first"));

    CClientDocument other;
    EXPECT_EQ(Levels(other, "rack only"), (std::vector<long>{site.rack}));
    // With Site removed there is one level: classic and gen5 now share R1, and the dead unit has a
    // single <Unknown> above it.
    EXPECT_EQ(f.Paths("rack only", ""),
              (std::vector<std::string>{"Fleetwarden", "Fleetwarden/R1", "Fleetwarden/R1/" + Mac("classic"),
                                        "Fleetwarden/R1/" + Mac("gen5"), "Fleetwarden/<Unknown>",
                                        "Fleetwarden/<Unknown>/" + Mac("dead")}));
}

// Copies twice from one list: first with an empty name that is then corrected, later under a name
// already taken.
TEST(Hierarchies, CopyPromptProposesANameAndRefusesAnEmptyOne)
{
    const CSite& site = Site();
    CGroupsFixture f;
    AddHierarchy(f, "to copy", {site.site});
    f.runner.steps.push_back([&](QDialog& d) {
        auto& copy = dynamic_cast<CCopyDlg&>(d);
        EXPECT_EQ(copy.windowTitle().toStdString(), "Copy Hierarchy 'to copy'");
        EXPECT_EQ(copy.NameEdit()->text().toStdString(), "Copy of to copy");
        SaveScreenshot(copy, FW_SCREENSHOT_DIR, "groups_copy_prompt");
        copy.NameEdit()->clear();
        ClickOk(f.Work(), copy);
        // Has to be checked inside the step, since the runner rejects a dialog that is still
        // visible once its step returns.
        EXPECT_TRUE(copy.isVisible()) << "an empty name closed the prompt";
        QTest::keyClicks(copy.NameEdit(), "copied");
        ClickOk(f.Work(), copy);
    });
    CHierarchiesDlg list(f.doc, {""}, f.prompter, f.Work(), f.runner.Runner());
    ASSERT_TRUE(list.SelectName("to copy"));
    Click(f.Work(), list.CopyButton());
    // Exactly one message: the empty name was refused once, and the copy that followed raised
    // nothing.
    EXPECT_EQ(f.prompter.texts, (std::vector<std::string>{"Please enter a name"}));
    EXPECT_EQ(f.prompter.captions, (std::vector<std::string>{"Invalid name"}));
    CClientDocument other;
    EXPECT_EQ(Levels(other, "copied"), (std::vector<long>{site.site}));
    // The source must keep its levels; a copy that renamed it instead would fail here.
    EXPECT_EQ(Levels(other, "to copy"), (std::vector<long>{site.site}));

    // A copy under a name the server holds already is refused and shown.
    f.runner.steps.push_back([&](QDialog& d) {
        dynamic_cast<CCopyDlg&>(d).NameEdit()->setText("copied");
        ClickOk(f.Work(), d);
    });
    // Drops the earlier message about the empty name, so the count below is that of this copy
    // alone.
    f.prompter.texts.clear();
    ASSERT_TRUE(list.SelectName("to copy"));
    Click(f.Work(), list.CopyButton());
    ASSERT_EQ(f.prompter.texts.size(), 1u);
    // Only the start is compared, by searching at position 0; what follows the line break is left
    // open.
    EXPECT_EQ(f.prompter.texts[0].rfind("Couldn't create new hierarchy.\n", 0), 0u) << f.prompter.texts[0];
}

// Answers No for one hierarchy and Yes for the active one, then compares the list, its result and
// the server's names after each.
TEST(Hierarchies, DeletingAsksAndFlagsTheActiveOne)
{
    CGroupsFixture f;
    AddHierarchy(f, "short lived", {-13});
    AddHierarchy(f, "kept", {-13});
    struct Case {
        const char* name;
        CPrompter::EAnswer answer;
        bool gone;
        bool changed;
    };
    const Case cases[] = {
        {"kept", CPrompter::kAnswerNo, false, false},
        {"short lived", CPrompter::kAnswerYes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that `changed` starts afresh. "short lived" is the active
        // hierarchy in both.
        CHierarchiesDlg list(f.doc, {"short lived"}, f.prompter, f.Work(), f.runner.Runner());
        f.prompter.texts.clear();
        // Set before the click, because the question is asked and answered while the click is
        // handled.
        f.prompter.answer = c.answer;
        ASSERT_TRUE(list.SelectName(c.name));
        Click(f.Work(), list.DeleteButton());
        EXPECT_EQ(f.prompter.texts, (std::vector<std::string>{std::string("Are you sure you wish to delete hierarchy '") +
                                                              c.name + "'?"}));
        EXPECT_EQ(f.prompter.captions.back(), "Confirm hierarchy deletion");
        // SelectName fails for a name the list does not have, so it tells here whether the entry
        // is gone.
        EXPECT_EQ(list.SelectName(c.name), !c.gone);
        EXPECT_EQ(list.Result().changed, c.changed);
        CClientDocument other;
        std::vector<std::string> names;
        other.doc.GetHierarchiesManager().GetHierarchyNames(names);
        // Compares the exact count, so a kept hierarchy listed twice fails as well as one that is
        // missing.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.gone ? 0 : 1);
    }
}

// A level whose group was deleted must be reported and left out of the editor, yet stay on the
// server as long as nobody presses OK.
TEST(Hierarchies, StaleLevelsWarnOnceEachAndCancelKeepsTheServerCopy)
{
    CGroupsFixture f;
    std::string error;
    CGroupInfoCollection& info = f.doc.GetGroupInfoCollection();
    const long gone = info.AddVirtualGroup("Gone soon", error);
    ASSERT_GE(gone, 0) << error;
    // Saved while the group still exists and deleted from under the hierarchy afterwards, which
    // leaves an ID that was valid once and no longer is.
    AddHierarchy(f, "stale", {gone, -10});
    ASSERT_TRUE(info.DeleteVirtualGroup(gone, error)) << error;

    f.runner.steps.push_back([&](QDialog& d) {
        auto& editor = dynamic_cast<CHierarchyPropDlg&>(d);
        // The deleted group is already left out, and only the level for -10 remains, shown as
        // "Unit type".
        EXPECT_EQ(Texts(editor.SelectedList()), (std::vector<std::string>{"Unit type"}));
        d.reject();
    });
    CHierarchiesDlg list(f.doc, {""}, f.prompter, f.Work(), f.runner.Runner());
    ASSERT_TRUE(list.SelectName("stale"));
    Click(f.Work(), list.EditButton());
    // The fixture is new, so these are all the messages so far: one for the deleted group and none
    // for the valid level.
    EXPECT_EQ(f.prompter.texts, (std::vector<std::string>{"Hierarchy 'stale' contains group ID '" + std::to_string(gone) +
                                                          "', which is not valid on the server.\nThis group ID will "
                                                          "be removed from the hierarchy."}));
    EXPECT_EQ(f.prompter.captions, (std::vector<std::string>{"Invalid group ID encountered"}));
    CClientDocument other;
    // The deleted group's ID is still stored: the warning speaks of removal, but after a cancel
    // nothing was written.
    EXPECT_EQ(Levels(other, "stale"), (std::vector<long>{gone, -10}));
}

// The empty name and the taken one must each give one message and leave the editor open, so that
// the user can correct the entry.
TEST(Hierarchies, EditorRefusesAnEmptyNameAndAServerRefusal)
{
    CGroupsFixture f;
    AddHierarchy(f, "taken", {});
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"", "Please enter a name"},
        {"taken", "Couldn't create new hierarchy.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.prompter.texts.clear();
        // Opened directly, without the list or the scripted runner. The empty input makes it an
        // editor for a new hierarchy, so the name "taken" clashes with the stored one.
        CHierarchyPropDlg editor(f.doc, {}, f.prompter, f.Work());
        editor.show();
        editor.NameEdit()->setText(c.name);
        ClickOk(f.Work(), editor);
        // ClickOk has waited for the server's answer, so a dialog that closes only when the
        // refusal arrives is caught too.
        EXPECT_TRUE(editor.isVisible()) << "the editor closed on a refusal";
        ASSERT_EQ(f.prompter.texts.size(), 1u);
        EXPECT_EQ(f.prompter.texts[0].rfind(c.message, 0), 0u) << f.prompter.texts[0];
    }
}

} // namespace
