// The group dialogs' writes with the server stopped: each button returns at
// once, the dialog is held behind a notice without Cancel while the GUI's
// timers run on, and the change is stored once the server answers again.
#include <csignal>
#include <memory>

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

QPushButton* OkOf(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

TEST(GroupWrites, WithTheServerStoppedAButtonReturnsAtOnceHoldsItsDialogAndTheChangeIsStored)
{
    Site();
    const struct Case {
        const char* name;
        // Opens the dialog, shown and ready for the click, and gives the button.
        std::function<std::unique_ptr<QDialog>(CGroupsFixture&, QPushButton*&)> open;
        const char* notice;
        std::function<bool(CClientDocument&)> stored;
        bool closes;  // the dialog closes, accepted, once the write ended
    } cases[] = {
        {"filter Delete",
         [](CGroupsFixture& f, QPushButton*& button) {
             AddFilter(f, "held delete");
             auto list = std::make_unique<CFiltersDlg>(f.doc, CManagementInput{}, f.prompter, f.runner.Runner());
             list->show();
             EXPECT_TRUE(list->SelectName("held delete"));
             f.prompter.answer = CPrompter::kAnswerYes;
             button = list->DeleteButton();
             return std::unique_ptr<QDialog>(std::move(list));
         },
         "Deleting filter 'held delete'\u2026", [](CClientDocument& d) { return !HasFilter(d, "held delete"); },
         false},
        {"filter OK",
         [](CGroupsFixture& f, QPushButton*& button) {
             AddFilter(f, "held filter");
             CFilterPropInput input;
             input.isNew = false;
             input.index = static_cast<int>(f.doc.GetFiltersManager().GetFilterCount()) - 1;
             f.doc.GetFiltersManager().GetFilterAt(input.index, input.filter);
             auto editor = std::make_unique<CFilterPropDlg>(f.doc, input, f.prompter);
             editor->show();
             editor->NameEdit()->setText("held filter renamed");
             button = OkOf(*editor);
             return std::unique_ptr<QDialog>(std::move(editor));
         },
         "Saving filter 'held filter renamed'\u2026",
         [](CClientDocument& d) { return HasFilter(d, "held filter renamed") && !HasFilter(d, "held filter"); }, true},
        {"hierarchy OK",
         [](CGroupsFixture& f, QPushButton*& button) {
             auto editor = std::make_unique<CHierarchyPropDlg>(f.doc, CHierarchyPropInput{}, f.prompter);
             editor->show();
             editor->NameEdit()->setText("held hierarchy");
             button = OkOf(*editor);
             return std::unique_ptr<QDialog>(std::move(editor));
         },
         "Saving hierarchy 'held hierarchy'\u2026",
         [](CClientDocument& d) {
             CHierarchy h;
             return d.doc.GetHierarchiesManager().FindHierarchy("held hierarchy", h) && h.GetName() == "held hierarchy";
         },
         true},
        {"virtual groups Apply",
         [](CGroupsFixture& f, QPushButton*& button) {
             auto dlg = std::make_unique<CVirtualGroupsDlg>(f.doc, IFleetViewHost::kLabelMac, f.prompter,
                                                            f.runner.Runner());
             dlg->show();
             f.runner.steps.push_back([](QDialog& d) {
                 dynamic_cast<CNamePropDlg&>(d).NameEdit()->setText("Held group");
                 ClickOk(d);
             });
             Click(dlg->NewGroupButton());
             button = dlg->ApplyButton();
             return std::unique_ptr<QDialog>(std::move(dlg));
         },
         "Saving the virtual groups\u2026", [](CClientDocument& d) { return HasGroup(d, "Held group"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGroupsFixture f;
        QPushButton* button = nullptr;
        const std::unique_ptr<QDialog> dialog = c.open(f, button);
        ASSERT_NE(button, nullptr);
        Settle();
        // A button of the test's own: what a click on the held dialog does.
        auto* probe = new QPushButton("probe", dialog.get());
        probe->move(0, 0);
        probe->show();
        int probed = 0;
        QObject::connect(probe, &QPushButton::pressed, [&probed] { ++probed; });
        CStoppedServerTicking server;
        ASSERT_TRUE(server.stopped);

        fwtest::QueueClick(*button);
        fwtest::FlushWindowSystemInput();
        ASSERT_GT(fwwait::Pending(), 0) << "the write was sent on the GUI thread";
        const int ticksAtReturn = server.ticks;
        QProgressDialog* notice = nullptr;
        ASSERT_TRUE(fwtest::ServeUntil([&] { return (notice = fwtest::ShownNotice()) != nullptr; }));
        EXPECT_EQ(notice->labelText().toStdString(), c.notice);
        EXPECT_EQ(notice->findChild<QPushButton*>(), nullptr) << "the write's notice offers a Cancel";
        EXPECT_TRUE(fwtest::ServeUntil([&] { return server.ticks >= ticksAtReturn + 5; })) << "the dialog froze";
        fwtest::QueueClick(*probe);
        fwtest::FlushWindowSystemInput();
        EXPECT_EQ(probed, 0) << "the held dialog took a click";
        EXPECT_GT(fwwait::Pending(), 0) << "the server answered while stopped";

        server.Resume();
        Settle();
        EXPECT_TRUE(f.prompter.texts.empty() || f.prompter.texts.back().rfind("Are you sure", 0) == 0)
            << f.prompter.texts.back();
        EXPECT_EQ(fwtest::ShownNotice(), nullptr);
        EXPECT_EQ(dialog->isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        }
        CClientDocument other;
        EXPECT_TRUE(c.stored(other));
    }
}

} // namespace
