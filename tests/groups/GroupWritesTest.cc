// The group dialogs' writes with the server stopped: each button returns at
// once and the dialog is held behind its notice while the GUI's timers run
// on. Waited for, the change is stored once the server answers again;
// cancelled, the dialog closes with the group dialogs it was opened from,
// another group write is refused while this one goes on, and its outcome is
// logged when it ends.
#include <algorithm>
#include <optional>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>

#include "client/shell/groups/FilterPropDlg.h"
#include "client/shell/groups/FiltersDlg.h"
#include "client/shell/groups/HierarchyPropDlg.h"
#include "client/shell/groups/NamePropDlgs.h"
#include "client/shell/groups/VirtualGroupsDlg.h"
#include "tests/fixtures/process/ChildProcess.h"
#include "tests/groups/GroupsWorld.h"

namespace {

// Puts a filter with one subnet condition on the server while it still runs. The ASSERT only
// leaves this helper, so after a failure the caller runs on and fails later.
void AddFilter(CClientDocument& d, const std::string& name)
{
    CFilter filter;
    filter.SetName(name);
    auto* leaf = new CStaticGroupCondition;
    leaf->Set(CStaticGroupCondition::kIs, CGroupInfoCollection::kSubnet, "x");
    filter.SetRootCondition(leaf);
    std::string error;
    ASSERT_TRUE(d.doc.GetFiltersManager().AddFilter(filter, error)) << error;
}

// Only the look-up's result counts; the filter it fills in is dropped.
bool HasFilter(CClientDocument& d, const std::string& name)
{
    CFilter filter;
    return d.doc.GetFiltersManager().FindFilter(name, filter);
}

bool HasGroup(CClientDocument& d, const std::string& name)
{
    CGroupInfoCollection& info = d.doc.GetGroupInfoCollection();
    for (long id : info.GetVirtualGroupIds()) {
        if (info.GetVirtualGroupName(id) == name) return true;
    }
    return false;
}

// The dialog must hold a QDialogButtonBox with an Ok button, as the found box is used without a
// null check.
QPushButton* OkOf(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// One group dialog write. `open` runs while the server still answers, so it may save what the
// write needs; the click on `button` is left to the test.
struct Case {
    std::string name;
    // Opens the dialog, shown and ready for the click, and gives the button
    // (on the dialog the write holds, the returned one or its child).
    std::function<std::unique_ptr<QDialog>(CGroupsFixture&, QPushButton*&)> open;
    // Compared whole with the notice's label. It must end in the ellipsis, because the cancelled
    // pass cuts that off to build the expected log lines.
    std::string notice;
    // Asked on a document opened after the write has ended, so it tells what the server holds and
    // not what the dialog's document remembers.
    std::function<bool(CClientDocument&)> stored;
    bool closes;  // the held dialog closes, accepted, once the write ended
};

// `tag` ends every name the cases give, so that each pass has its own.
std::vector<Case> Cases(const std::string& tag)
{
    // The lambdas copy these names, so they stay valid after the function returns. Without the
    // tag, "Held group" stored by the first pass would satisfy the second pass's check whatever
    // its own write did; that pass looks for "Held group 2".
    const std::string deleted = "held delete" + tag, filter = "held filter" + tag,
                      renamed = "held filter renamed" + tag, hierarchy = "held hierarchy" + tag,
                      group = "Held group" + tag;
    return {
        {"filter Delete",
         [=](CGroupsFixture& f, QPushButton*& button) {
             AddFilter(f, deleted);
             auto list =
                 std::make_unique<CFiltersDlg>(f.doc, CManagementInput{}, f.prompter, f.Work(), f.runner.Runner());
             list->show();
             EXPECT_TRUE(list->SelectName(deleted));
             // Delete asks first. Without a Yes the click would end at the question and no write
             // would be sent.
             f.prompter.answer = CPrompter::kAnswerYes;
             button = list->DeleteButton();
             return std::unique_ptr<QDialog>(std::move(list));
         },
         "Deleting filter '" + deleted + "'\u2026", [=](CClientDocument& d) { return !HasFilter(d, deleted); }, false},
        {"filter OK",
         [=](CGroupsFixture& f, QPushButton*& button) {
             AddFilter(f, filter);
             CFilterPropInput input;
             input.isNew = false;
             // Takes the filter just added to be the last one: with 3 filters held, the index is
             // 2.
             input.index = static_cast<int>(f.doc.GetFiltersManager().GetFilterCount()) - 1;
             f.doc.GetFiltersManager().GetFilterAt(input.index, input.item);
             // Opened from the filters list, which a cancel closes too.
             auto list =
                 std::make_unique<CFiltersDlg>(f.doc, CManagementInput{}, f.prompter, f.Work(), f.runner.Runner());
             list->show();
             // The list is the editor's parent and owns it, so returning the list alone keeps both
             // alive. The button then sits in the editor while the returned dialog is the list.
             auto* editor = new CFilterPropDlg(f.doc, input, f.prompter, f.Work(), list.get());
             editor->show();
             editor->NameEdit()->setText(QString::fromStdString(renamed));
             button = OkOf(*editor);
             return std::unique_ptr<QDialog>(std::move(list));
         },
         "Saving filter '" + renamed + "'\u2026",
         [=](CClientDocument& d) { return HasFilter(d, renamed) && !HasFilter(d, filter); }, true},
        {"hierarchy OK",
         [=](CGroupsFixture& f, QPushButton*& button) {
             auto editor = std::make_unique<CHierarchyPropDlg>(f.doc, CHierarchyPropInput{}, f.prompter, f.Work());
             editor->show();
             editor->NameEdit()->setText(QString::fromStdString(hierarchy));
             button = OkOf(*editor);
             return std::unique_ptr<QDialog>(std::move(editor));
         },
         "Saving hierarchy '" + hierarchy + "'\u2026",
         [=](CClientDocument& d) {
             CHierarchy h;
             // The name is compared as well, so a find that hands back some other hierarchy does
             // not pass.
             return d.doc.GetHierarchiesManager().FindHierarchy(hierarchy, h) && h.GetName() == hierarchy;
         },
         true},
        {"virtual groups Apply",
         [=](CGroupsFixture& f, QPushButton*& button) {
             auto dlg = std::make_unique<CVirtualGroupsDlg>(f.doc, IFleetViewHost::kLabelMac, f.prompter, f.Work(),
                                                            f.runner.Runner());
             dlg->show();
             // Queued before the click on New Group, whose nested name dialog takes this step.
             // That group is entered with the server running; only the later Apply is clicked with
             // it stopped.
             f.runner.steps.push_back([=, &f](QDialog& d) {
                 dynamic_cast<CNamePropDlg&>(d).NameEdit()->setText(QString::fromStdString(group));
                 ClickOk(f.Work(), d);
             });
             Click(f.Work(), dlg->NewGroupButton());
             button = dlg->ApplyButton();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         "Saving the virtual groups\u2026", [=](CClientDocument& d) { return HasGroup(d, group); }, false},
    };
}

TEST(GroupWrites, WithTheServerStoppedAButtonReturnsAtOnceHoldsItsDialogAndTheChangeIsStoredOrItsOutcomeLogged)
{
    // Creates the shared virtual groups now, since doing so needs a server that answers.
    Site();
    std::vector<std::string> said;
    // Declared after `said`, so it is destroyed first, also when an ASSERT leaves the test early:
    // the sink never outlives the vector it writes to.
    std::optional<fwwait::CLineFunction> lineSink;
    const auto saying = [&said](const std::string& line) {
        return std::find(said.begin(), said.end(), line) != said.end();
    };
    for (const bool cancel : {false, true}) {
        for (const Case& c : Cases(cancel ? " 2" : "")) {
            SCOPED_TRACE(c.name + (cancel ? ", cancelled" : ", waited for"));
            said.clear();
            // Declared before the dialog, so the dialog is destroyed first, while the document,
            // prompter and work owner it was given still exist.
            CGroupsFixture f;
            lineSink.emplace(f.Work(),
                             [&said](const QString& line, fwwait::ELine) { said.push_back(line.toStdString()); });
            QPushButton* button = nullptr;
            const std::unique_ptr<QDialog> dialog = c.open(f, button);
            ASSERT_NE(button, nullptr);
            // Waits begun by opening the dialog must end before the server stops; otherwise they
            // would hang too and be counted as the clicked write below.
            Settle(f.Work());
            // The editor for "filter OK", whose returned dialog is the list; in the other cases it
            // is the returned dialog itself.
            QDialog* held = qobject_cast<QDialog*>(button->window());
            ASSERT_NE(held, nullptr);
            // A button of the test's own: what a click on the held dialog does.
            auto* probe = new QPushButton("probe", held);
            probe->move(0, 0);
            probe->show();
            int probed = 0;
            QObject::connect(probe, &QPushButton::pressed, [&probed] { ++probed; });
            CStoppedServerTicking server;
            ASSERT_TRUE(server.stopped);

            fwtest::QueueClick(*button);
            fwtest::FlushWindowSystemInput();
            // A write still pending after the click was handled is being waited for in the
            // background. Sent on the GUI thread, it would have kept the click from returning.
            ASSERT_GT(f.Work().Pending(), 0) << "the write was sent on the GUI thread";
            const int ticksAtReturn = server.ticks;
            QProgressDialog* notice = nullptr;
            ASSERT_TRUE(fwtest::ServeUntil([&] { return (notice = fwtest::ShownNotice()) != nullptr; }));
            EXPECT_EQ(notice->labelText().toStdString(), c.notice);
            // Counts from the return of the click: with 12 ticks then, it waits for 17. The timer
            // fires every 10 ms, and only if the event loop runs.
            EXPECT_TRUE(fwtest::ServeUntil([&] { return server.ticks >= ticksAtReturn + 5; })) << "the dialog froze";
            fwtest::QueueClick(*probe);
            fwtest::FlushWindowSystemInput();
            EXPECT_EQ(probed, 0) << "the held dialog took a click";
            // Still pending, so the checks above all ran while the write was waiting.
            EXPECT_GT(f.Work().Pending(), 0) << "the server answered while stopped";

            if (cancel) {
                QPushButton* cancelButton = notice->findChild<QPushButton*>();
                ASSERT_NE(cancelButton, nullptr) << "the write's notice offers no Cancel";
                fwtest::QueueClick(*cancelButton);
                fwtest::FlushWindowSystemInput();
                // Waits on the outer dialog, not the held one: for "filter OK" the list must close
                // along with its editor.
                ASSERT_TRUE(fwtest::ServeUntil([&] { return !dialog->isVisible(); }))
                    << "a dialog a cancelled write may still change stayed open";
                EXPECT_EQ(held->result(), QDialog::Rejected);
                EXPECT_EQ(fwtest::ShownNotice(), nullptr);
                // size() counts bytes, and the ellipsis takes three in UTF-8: "Saving the virtual
                // groups" with it is 28 bytes, of which 25 are kept.
                const std::string what = c.notice.substr(0, c.notice.size() - 3);  // less the ellipsis
                EXPECT_TRUE(saying(what + ": cancel asked; the write goes on, its outcome will be logged."));
                // Another group dialog's write, while this one goes on.
                CCorbaExceptionSafeDialog other;
                std::string refusal;
                bool sent = false;
                SendFromDialog(
                    f.Work(), other, "Another change\u2026",
                    [&sent] {
                        sent = true;
                        return std::string();
                    },
                    [&refusal](const std::string& r) { refusal = r; });
                // Checked without serving events in between, so the refusal has to arrive before
                // SendFromDialog returns.
                EXPECT_EQ(refusal, GroupsWriteUnderWayText().toStdString());
                server.Resume();
                // The dialog is gone by now, so the logged line is what tells how the write ended.
                EXPECT_TRUE(fwtest::ServeUntil([&] { return saying(what + ": done."); })) << "no outcome logged";
                EXPECT_FALSE(f.Work().WriteUnderWay(kGroupsWrite));
                // Checked only after the first write has ended, which also shows that the refused
                // one was not kept back to be sent later.
                EXPECT_FALSE(sent);
            } else {
                server.Resume();
                // Also runs the write's continuation, which closes the dialog in the cases that
                // close.
                Settle(f.Work());
                EXPECT_EQ(fwtest::ShownNotice(), nullptr);
                EXPECT_EQ(held->isVisible(), !c.closes);
                if (c.closes) {
                    EXPECT_EQ(held->result(), QDialog::Accepted);
                }
            }
            // The last prompt may only be the delete question; an error shown after the write
            // fails here. The message is built only on failure, when the list cannot be empty, so
            // back() is valid.
            EXPECT_TRUE(f.prompter.texts.empty() || f.prompter.texts.back().rfind("Are you sure", 0) == 0)
                << f.prompter.texts.back();
            // Checked in both passes: a cancelled write is stored as well, since Cancel gives up
            // the waiting and not the change.
            CClientDocument stored;
            EXPECT_TRUE(c.stored(stored));
        }
    }
    lineSink.reset();
}

} // namespace
